// The attribute tool, run as a program.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "storage/Node.h"

// Drives the attribute tool as a child process and checks its exit status and standard output.
// Tool spawns it, drains its output and returns both in a Result. The first test takes attributes
// through writing, listing, reading and removal, comparing two with what BNode and getxattr see;
// the second pairs bad calls with their exit status.
extern char** environ;

namespace {

// An exit of -1 means the pipe or spawn failed or a signal ended the child, so it matches no
// expected status.
struct Result {
  int exit = -1;
  std::string out;
};

Result Tool(std::vector<std::string> args) {
  args.insert(args.begin(), MOBEK_ATTR_TOOL);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  Result result;
  if (pipe(pipeFds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, MOBEK_ATTR_TOOL, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before the loop, or read would never see the end of the
  // output and would hang.
  close(pipeFds[1]);
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    // Draining comes before waitpid, since a child with more output than the pipe holds would
    // block while the parent waited.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
      result.out.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipeFds[0]);
  return result;
}

TEST(AttrToolTest, WriteListReadRemoveRoundTrip) {
  TempDir dir;
  const std::string file = dir.Write("msg");
  struct Case {
    const char* name;
    const char* type;
    const char* value;
    const char* listed;  // type code and size as listed
  };
  // Sizes count stored bytes: text/Fido-msg is 13 characters plus a null, 14; sixteen hex digits
  // make 8 bytes.
  const std::vector<Case> cases = {
      {"BEOS:TYPE", "MIME", "text/Fido-msg", "MIME\t14"},
      {"Fido:From", "string", "Joe Bloggs", "CSTR\t11"},
      {"Fido:FromF", "RAWT", "0200590102000900", "RAWT\t8"},
      {"Fido:Flags", "SHRT", "-3", "SHRT\t2"},
      {"Fido:Count", "int32", "70000", "LONG\t4"},
  };
  for (const Case& c : cases)
    ASSERT_EQ(0, Tool({"write", file, c.name, c.type, c.value}).exit) << c.name;

  const Result list = Tool({"list", file});
  ASSERT_EQ(0, list.exit);
  for (const Case& c : cases) {
    EXPECT_NE(std::string::npos, list.out.find(std::string(c.listed) + "\t" + c.name + "\n"))
        << list.out;
    const Result read = Tool({"read", file, c.name});
    EXPECT_EQ(0, read.exit) << c.name;
    EXPECT_EQ(std::string(c.value) + "\n", read.out) << c.name;
  }
  // What the tool wrote is what the kit reads.
  BNode node(file.c_str());
  int16 flags = 0;
  EXPECT_EQ(2, node.ReadAttr("Fido:Flags", 'SHRT', 0, &flags, 2));
  EXPECT_EQ(-3, flags);
  char type[32] = {};
  // The extended attribute holds the type without its null, hence 13.
  EXPECT_EQ(13, getxattr(file.c_str(), "user.mime_type", type, sizeof type));

  EXPECT_EQ(0, Tool({"remove", file, "Fido:From"}).exit);
  // Removing an attribute already gone still succeeds, while reading it gives 1.
  EXPECT_EQ(0, Tool({"remove", file, "Fido:From"}).exit);
  EXPECT_EQ(1, Tool({"read", file, "Fido:From"}).exit);
}

TEST(AttrToolTest, RefusesWhatItCannotDo) {
  TempDir dir;
  const std::string file = dir.Write("msg");
  struct Case {
    std::vector<std::string> args;
    int exit;
  };
  // Status 2 is for malformed calls, such as 70000 for a 16-bit SHRT or the odd digit count of
  // abc; status 1 is for well-formed calls on something absent.
  const std::vector<Case> cases = {
      {{}, 2},
      {{"list"}, 2},
      {{"frobnicate", file}, 2},
      {{"write", file, "a", "SHRT"}, 2},
      {{"write", file, "a", "SHRT", "70000"}, 2},
      {{"write", file, "a", "SHRT", "12x"}, 2},
      {{"write", file, "a", "RAWT", "abc"}, 2},
      {{"write", file, "a", "TOOLONG", "1"}, 2},
      {{"read", file, "missing"}, 1},
      {{"list", dir / "no-such-file"}, 1},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    EXPECT_EQ(c.exit, Tool(c.args).exit) << joined;
  }
}

}  // namespace
