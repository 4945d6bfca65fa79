// The desktop entries that the setup tool writes: checked with the desktop's own tools, which
// read them as a desktop would (validation, and starting the program that Exec names).

#include "setup/DesktopFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "app/ChildProcess.h"

namespace {

// Runs a program without a shell, its complaints shown in the test's output; its exit status,
// or -1 when it could not start.
int RunProgram(const std::vector<std::string>& argv) {
  ChildRun run;
  run.argv = argv;
  run.captureOutput = true;
  ChildResult result;
  const status_t status = RunChildProcess(run, &result);
  std::fputs(result.output.c_str(), stdout);
  return status == B_OK ? result.exitStatus : -1;
}

bool HaveProgram(const char* name) {
  return RunProgram({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}) == 0;
}

std::string ExecLineOf(const std::string& entry) {
  std::string::size_type at = entry.find("\nExec=");
  if (at == std::string::npos) return "";
  at += 6;
  return entry.substr(at, entry.find('\n', at) - at);
}

struct ExecCase {
  const char* name;
  const char* program;
  const char* exec;  // what the Exec key holds for it
};

const ExecCase EXEC_CASES[] = {
    {"plain", "/home/u/.local/share/Mobek/Mobek", "/home/u/.local/share/Mobek/Mobek"},
    {"space", "/home/u/my mail/Mobek", "\"/home/u/my mail/Mobek\""},
    {"dollar", "/m/$HOME/Mobek", "\"/m/\\\\$HOME/Mobek\""},
    {"quote", "/m/a\"b/Mobek", "\"/m/a\\\\\"b/Mobek\""},
    {"backslash", "/m/a\\b/Mobek", "\"/m/a\\\\\\\\b/Mobek\""},
    {"backtick", "/m/a`b/Mobek", "\"/m/a\\\\`b/Mobek\""},
    {"single_quote", "/m/it's/Mobek", "\"/m/it's/Mobek\""},
    {"percent", "/m/100%/Mobek", "/m/100%%/Mobek"},
    {"semicolon_and_hash", "/m/a;b#c/Mobek", "\"/m/a;b#c/Mobek\""},
};

}  // namespace

TEST(DesktopExecProgram, QuotesAndEscapesWhatADesktopWouldReadOtherwise) {
  for (const ExecCase& c : EXEC_CASES) {
    std::string exec;
    ASSERT_EQ(DesktopExecProgram(c.program, &exec), B_OK) << c.name;
    EXPECT_EQ(exec, c.exec) << c.name;
  }
}

TEST(DesktopExecProgram, RefusesPathsNoEntryCanCarry) {
  const char* refused[] = {"", "/m/line\nbreak/Mobek", "/m/tab\there", "/m/\x7f"};
  for (const char* program : refused) {
    std::string exec = "untouched";
    EXPECT_EQ(DesktopExecProgram(program, &exec), B_BAD_VALUE) << program;
  }
  std::string exec;
  EXPECT_EQ(DesktopExecProgram(nullptr, &exec), B_BAD_VALUE);
}

TEST(FillDesktopEntry, ReplacesThePlaceholderOnlyAndKeepsFieldCodes) {
  std::string entry;
  ASSERT_EQ(FillDesktopEntry("[Desktop Entry]\nExec=@PROGRAM@ %F\nName=x\n", "/a b/Mobek", &entry),
            B_OK);
  EXPECT_EQ(entry, "[Desktop Entry]\nExec=\"/a b/Mobek\" %F\nName=x\n");
  EXPECT_EQ(FillDesktopEntry("[Desktop Entry]\nExec=x\n", "/a/Mobek", &entry), B_BAD_DATA);
}

TEST(InstallDesktopEntries, WritesValidEntriesForBothProgramsWithTheirFullPaths) {
  TempDir programs;
  TempDir data;
  std::string programDir = programs.Path("my mail");
  ASSERT_TRUE(std::filesystem::create_directory(programDir));
  ASSERT_EQ(InstallDesktopEntries(programDir.c_str(), data.Path().c_str()), B_OK);

  struct Expected {
    const char* id;
    const char* exec;
    const char* mimeTypes;  // null: no MimeType key
  } expected[] = {
      {READER_DESKTOP_ID, "\"/my mail/Mobek\" %F", "MimeType=text/Fido-msg;"},
      {SETUP_DESKTOP_ID, "\"/my mail/SetupMobek\"", nullptr},
  };
  bool validate = HaveProgram("desktop-file-validate");
  for (const Expected& e : expected) {
    std::string file = data.Path("applications/") + e.id;
    std::string entry = ReadTextFile(file);
    ASSERT_FALSE(entry.empty()) << file;
    std::string exec = e.exec;
    exec.insert(1, programs.Path());
    EXPECT_EQ(ExecLineOf(entry), exec) << e.id;
    EXPECT_EQ(entry.find("@PROGRAM@"), std::string::npos) << e.id;
    if (e.mimeTypes != nullptr) {
      EXPECT_NE(entry.find(e.mimeTypes), std::string::npos) << e.id;
    }
    if (validate) {
      EXPECT_EQ(RunProgram({"desktop-file-validate", file}), 0) << e.id;
    }
  }
  // Nothing half-written is left beside the entries.
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(data.Path("applications"))) {
    EXPECT_EQ(item.path().filename().string().find(".new"), std::string::npos) << item.path();
    ++files;
  }
  EXPECT_EQ(files, 2);
}

TEST(InstallDesktopEntries, ReplacesAnEarlierEntryWhole) {
  TempDir programs;
  TempDir data;
  std::string old = std::string(1 << 16, 'x');  // longer than any entry: no tail may survive
  std::filesystem::create_directories(data.Path("applications"));
  std::ofstream(data.Path("applications/") + READER_DESKTOP_ID) << old;
  ASSERT_EQ(InstallDesktopEntries(programs.Path().c_str(), data.Path().c_str()), B_OK);
  std::string entry = ReadTextFile(data.Path("applications/") + READER_DESKTOP_ID);
  EXPECT_EQ(entry.find('x' + std::string(20, 'x')), std::string::npos);
  EXPECT_EQ(ExecLineOf(entry), programs.Path("Mobek") + " %F");
}

TEST(InstallDesktopEntries, ReportsADataDirectoryThatCannotHoldThem) {
  TempDir data;
  // A plain file where the applications folder should be.
  std::ofstream(data.Path("applications")) << "not a folder";
  EXPECT_NE(InstallDesktopEntries("/opt/mobek", data.Path().c_str()), B_OK);
  EXPECT_EQ(ReadTextFile(data.Path("applications")), "not a folder");
}

// The desktop starts the program that the entry names, even from a folder whose name holds the
// characters the Exec key must quote. (GLib cannot find programs under a name holding "%", so
// that case is left to the string checks above.)
TEST(InstallDesktopEntries, TheDesktopStartsTheProgramTheEntryNames) {
  if (!HaveProgram("gio")) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  const char* folders[] = {"plain",       "with space", "dollar$HOME", "quote\"d",
                           "back\\slash", "tick`s",     "it's"};
  for (const char* folder : folders) {
    TempDir programs;
    TempDir data;
    std::string programDir = programs.Path(folder);
    ASSERT_TRUE(std::filesystem::create_directory(programDir));
    std::string fifo = programs.Path("started");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The stand-in reader tells through the fifo the path it was started as.
    std::string reader = programDir + "/Mobek";
    std::ofstream(reader) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << fifo << "'\n";
    ASSERT_EQ(chmod(reader.c_str(), 0755), 0);
    ASSERT_EQ(InstallDesktopEntries(programDir.c_str(), data.Path().c_str()), B_OK);

    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string entry = data.Path("applications/") + READER_DESKTOP_ID;
    ASSERT_EQ(RunProgram({"gio", "launch", entry}), 0) << folder;
    struct pollfd wait = {fd, POLLIN, 0};
    std::string started;
    while (poll(&wait, 1, 10000) > 0) {
      char buffer[4096];
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      started.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    EXPECT_EQ(started, reader) << folder;
  }
}
