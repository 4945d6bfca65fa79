#pragma once
// A throw-away crashmail installation in a fresh temporary directory, as crashmail's own test
// suite uses: a prefs file with MSG (one file per message) areas, crashwrite to make packets,
// the tosser run, and a reader for the .msg files it leaves. Everything lives below Root() and
// is removed by the destructor.

#include <string>
#include <vector>

// Runs `argv` without a shell in `workingDir`, standard output and error appended to
// `outputFile`; returns the exit status, or -1 when the program could not be started.
int RunProgram(const std::vector<std::string>& argv, const std::string& workingDir,
               const std::string& outputFile);

// True when crashmail and crashwrite are on the search path.
bool CrashmailInstalled();

// One stored message of a MSG area: the 190-byte header and the text behind it.
struct MsgFile {
  std::string fileName;
  std::string fromName, toName, subject, date;
  int origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  int attributes = 0;
  std::string text;  // up to the NUL, CR line ends as stored
};

// The node's AreaFix robot: the point's AreaFix password, the further echoes the point may
// subscribe to (offered, not linked), and a feed whose echomail the node passes on.
struct NodeAreaFix {
  std::string password;
  std::vector<std::string> offered;
  std::string feed;  // "2:500/1.0": a node listed for every area, whose packets are tossed
};

class CrashmailSandbox {
 public:
  // The tosser's own address, and the point whose packets it accepts (with `password`).
  static constexpr const char* kBossAddr = "2:500/17.0";
  static constexpr const char* kPointAddr = "2:500/17.3";

  CrashmailSandbox();
  ~CrashmailSandbox();
  CrashmailSandbox(const CrashmailSandbox&) = delete;
  CrashmailSandbox& operator=(const CrashmailSandbox&) = delete;

  // Writes the prefs: a netmail area, a BAD area and one MSG area per echo area name, each
  // linked to the point. Packets from the point must carry `password` (checked by the tosser).
  bool Configure(const std::vector<std::string>& echoAreas, const std::string& password,
                 const NodeAreaFix* areafix = nullptr);
  std::string Outbound() const { return root_ + "/out"; }  // Binkley style, as binkd reads it

  const std::string& Root() const { return root_; }
  std::string Inbound() const { return root_ + "/in"; }      // the tosser reads here
  std::string WriteDir() const { return root_ + "/write"; }  // crashwrite writes here
  std::string AreaDir(const std::string& area) const { return root_ + "/msg/" + area; }

  // crashwrite DIR <WriteDir()> <args...>; returns its exit status.
  int Crashwrite(const std::vector<std::string>& args);
  // The packets crashwrite left in WriteDir(), by full path.
  std::vector<std::string> WrittenPackets() const;
  // crashmail SETTINGS <prefs> TOSS; returns its exit status.
  int Toss();
  // Tosses what crashwrite left in WriteDir() as the node's own mail (no packet password asked),
  // so the echoes go on to the point as from its uplink; returns the exit status.
  int TossWritten();
  // The packets crashmail wrote for the point, by full path, and removes them from its list.
  std::vector<std::string> TakePacketsForPoint();
  std::string Log() const;  // the tosser's log file and the programs' output

  // The messages of a MSG area in the order of their numbers.
  std::vector<MsgFile> ReadArea(const std::string& area) const;

 private:
  std::string root_;
};

// Parses one .msg file; false when it is shorter than its header.
bool ReadMsgFile(const std::string& path, MsgFile* message);
// Removes a directory tree (used for sandboxes and fresh per-iteration directories).
void RemoveTree(const std::string& path);
// A fresh directory below $TMPDIR (or /tmp) named after `prefix`; "" on failure.
std::string MakeTempDir(const char* prefix);
