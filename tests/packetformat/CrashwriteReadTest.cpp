// Packets made by crashwrite, Debian's packet writer of the crashmail tosser, read by our reader:
// an implementation of the format that is not ours checks the offsets and text conventions.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/ChildProcess.h"
#include "packets/CharSet.h"
#include "packets/MessageText.h"
#include "packets/PacketDate.h"
#include "packets/PacketReader.h"
#include "tests/charsets/TempDir.h"

namespace {

bool OnPath(const char* program) {
  const char* path = getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

// Runs crashwrite without a shell, its output discarded; returns its exit status.
int Crashwrite(const std::vector<std::string>& args) {
  ChildRun run;
  run.argv = {"crashwrite"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.captureOutput = true;
  run.timeLimit = 60 * 1000000LL;  // a tool that hangs fails the case instead of holding it
  ChildResult result;
  return RunChildProcess(run, &result) == B_OK ? result.exitStatus : -1;
}

// The single packet crashwrite left in `dir`.
std::string OnlyPacket(const TempDir& dir) {
  std::string found;
  DIR* d = opendir(dir.Path().c_str());
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    if (IsPacketFileName(e->d_name)) found = e->d_name;
  }
  closedir(d);
  return found.empty() ? found : dir.Read(found);
}

struct WriteCase {
  const char* name;
  std::vector<std::string> args;  // beyond DIR and TEXT
  const char* packetAddress;
  const char* password;
  const char* area;                                          // empty: netmail
  std::vector<std::pair<std::string, std::string>> kludges;  // in order, prefix of the value
};

TEST(CrashwriteReadTest, PacketsOfAnotherWriterReadFieldByField) {
  if (!OnPath("crashwrite")) GTEST_SKIP() << "crashwrite is not installed";
  TempDir tables;
  ASSERT_TRUE(tables.Ok());
  ASSERT_TRUE(tables.Write("LATIN-1", "=E9 U+00E9\n"));
  CharSet::SetCharSetDirectoryForTesting(tables.Path().c_str());
  CharSet latin1;
  ASSERT_EQ(latin1.SetTo("LATIN-1"), B_OK);

  const std::vector<WriteCase> cases = {
      {"netmail from a point",
       {"FROMADDR", "2:500/17.3", "TOADDR", "2:500/17.0", "PKTFROMADDR", "2:500/17.3", "PKTTOADDR",
        "2:500/17.0", "PASSWORD", "secret12345"},
       "2:500/17.0",
       "secret12",
       "",
       {{"FMPT", "3"}, {"INTL", "2:500/17 2:500/17"}, {"MSGID", "2:500/17.3 "}}},
      {"netmail to a point",
       {"FROMADDR", "2:500/17.0", "TOADDR", "2:500/17.3", "PKTFROMADDR", "2:500/17.0", "PKTTOADDR",
        "2:500/17.3", "PASSWORD", "pw"},
       "2:500/17.3",
       "pw",
       "",
       {{"TOPT", "3"}, {"INTL", "2:500/17 2:500/17"}, {"MSGID", "2:500/17.0 "}}},
      {"echomail",
       {"FROMADDR", "2:500/17.3", "TOADDR", "2:500/17.0", "PKTFROMADDR", "2:500/17.3", "PKTTOADDR",
        "2:500/17.0", "AREA", "FIDO.TEST", "ORIGIN", "Test point"},
       "2:500/17.0",
       "",
       "FIDO.TEST",
       {{"MSGID", "2:500/17.3 "}}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_TRUE(dir.Write("text", "Hello caf\xE9\nSecond line\n"));
    std::vector<std::string> args = {"DIR",      dir.Path(),    "TEXT",   dir.File("text"),
                                     "FROMNAME", "Point User",  "TONAME", "Boss Name",
                                     "SUBJECT",  "Test subject"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(Crashwrite(args), 0);
    const std::string bytes = OnlyPacket(dir);
    ASSERT_GT(bytes.size(), kMinPacketSize);

    PacketReader reader;
    ASSERT_EQ(reader.SetTo(bytes.data(), bytes.size()), B_OK);
    EXPECT_STREQ(reader.Header().PacketAddress().ToText().c_str(), c.packetAddress);
    EXPECT_EQ(reader.Header().Password(), c.password);
    PackedMessage m;
    ASSERT_EQ(reader.NextMessage(&m), B_OK);
    EXPECT_EQ(m.toName, "Boss Name");
    EXPECT_EQ(m.fromName, "Point User");
    EXPECT_EQ(m.subject, "Test subject");
    PacketDateQuality quality;
    EXPECT_NE(PacketDateToTime(m.date, &quality), 0);
    EXPECT_EQ(quality, PacketDateQuality::kGood) << m.date;

    std::string_view area;
    std::string_view text;
    EXPECT_EQ(ReadAreaLine(m.text, &area, &text), c.area[0] != '\0');
    EXPECT_EQ(area, c.area);
    KludgeScanner scanner(text);
    Kludge k;
    std::vector<std::pair<std::string, std::string>> kludges;
    while (scanner.Next(&k)) kludges.emplace_back(k.name, k.value);
    ASSERT_GE(kludges.size(), c.kludges.size());
    for (size_t i = 0; i < c.kludges.size(); i++) {
      EXPECT_EQ(kludges[i].first, c.kludges[i].first) << i;
      EXPECT_EQ(kludges[i].second.substr(0, c.kludges[i].second.size()), c.kludges[i].second) << i;
    }
    const std::string utf8 = latin1.ToUtf8(text);
    EXPECT_NE(utf8.find("Hello caf\xC3\xA9\rSecond line\r"), std::string::npos) << utf8;
    EXPECT_EQ(reader.NextMessage(&m), B_ENTRY_NOT_FOUND);
  }
  CharSet::SetCharSetDirectoryForTesting(nullptr);
}

}  // namespace
