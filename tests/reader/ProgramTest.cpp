// The real Mobek program, started as a process of its own in a program folder of its own (its
// settings file, the character set tables, a mail directory with an area and a message), with
// its own home and runtime directories so that neither parallel tests nor the user's own reader
// ever meet it. A second start hands its file to the running one; a termination signal quits
// as "Quit" does; the next start restores the windows.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ReaderFixture.h"
#include "app/Application.h"
#include "storage/Directory.h"
#include "store/FidoMessage.h"
#include "store/MailCatalog.h"
#ifdef MOBEK_HAVE_SETUP
#include "setup/DesktopFiles.h"
#include "setup/SetupAppl.h"
#include "storage/MimeType.h"
#include "store/AttrNames.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStepMs = 10;

// Looks again every few milliseconds until the condition holds or the time is up.
bool Eventually(const std::function<bool()>& condition, int timeoutMs = kStartTimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
  return true;
}

class Program {
 public:
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::string& output) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int error =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) pid_ = -1;
    return error == 0;
  }

  // The exit status once the program ended; nothing while it runs.
  std::optional<int> Ended() {
    if (pid_ <= 0) return exitStatus_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
  }
  bool WaitForEnd(int* status, int timeoutMs = kStartTimeoutMs) {
    if (!Eventually([this] { return Ended().has_value(); }, timeoutMs)) return false;
    *status = *exitStatus_;
    return true;
  }
  bool Signal(int signal) const { return pid_ > 0 && ::kill(pid_, signal) == 0; }

 private:
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
};

}  // namespace

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<ReaderTempDir>();
    for (const char* dir :
         {"program/Areas/FIDO.TEST", "program/Inbound", "program/Outbound", "home", "runtime"})
      fs::create_directories(root_->Path(dir));
    fs::permissions(root_->Path("runtime"), fs::perms::owner_all);
    program_ = root_->Path("program/Mobek");
    // The program finds its folder (settings, tables) from its own file, so it lies there.
    std::error_code linked;
    fs::create_hard_link(MOBEK_PROGRAM, program_, linked);
    if (linked) fs::copy_file(MOBEK_PROGRAM, program_);
    fs::create_directories(root_->Path("program/CharSets"));
    for (const auto& table : fs::directory_iterator(MOBEK_CHARSETS))
      if (table.path().filename() != "CMakeLists.txt")
        fs::copy_file(table.path(),
                      root_->Path("program/CharSets") + "/" + table.path().filename().string());

    BMessage settings;
    settings.AddString(ORIGIN, "Point of Test");
    settings.AddString(AREADIR, root_->Path("program/Areas").c_str());
    settings.AddString(INBOUND, root_->Path("program/Inbound").c_str());
    settings.AddString(OUTBOUND, root_->Path("program/Outbound").c_str());
    settings.AddString(PASSWORD, "secret");
    ASSERT_EQ(SaveSettings(root_->Path("program").c_str(), settings), B_OK);
    message_ = SaveMessage();
  }

  std::string SaveMessage() {
    BDirectory areas(root_->Path("program/Areas").c_str());
    BDirectory* saved = MailDir;
    MailDir = &areas;
    FidoMessage msg;
    std::strcpy(msg.area, "FIDO.TEST");
    std::strcpy(msg.from, "Anna Sender");
    std::strcpy(msg.to, "Boris Point");
    std::strcpy(msg.subject, "Read me");
    msg.fromAddr = "2:5020/1.0";
    msg.toAddr = "2:5020/1.7";
    msg.written = 1700000000;
    msg.flags = MSGF_NEW;
    const char body[] = "Hello from the other side.\n";
    EXPECT_EQ(msg.SetBody(body, sizeof body - 1), B_OK);
    EXPECT_EQ(msg.Save(), B_OK);
    MailDir = saved;
    return root_->Path("program/Areas/FIDO.TEST/") + msg.msgId;
  }

  bool MessageIsNew() const {
    FidoMessage msg;
    BEntry entry(message_.c_str());
    entry_ref ref;
    if (entry.GetRef(&ref) != B_OK || msg.LoadHeader(ref) != B_OK) return true;
    return (msg.flags & MSGF_NEW) != 0;
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env = {
        "HOME=" + root_->Path("home"),
        "XDG_RUNTIME_DIR=" + root_->Path("runtime"),
        "XDG_CONFIG_HOME=" + root_->Path("home/.config"),
        "XDG_DATA_HOME=" + root_->Path("home/.local/share"),
        "XDG_CACHE_HOME=" + root_->Path("home/.cache"),
        "QT_QPA_PLATFORM=offscreen",
    };
    for (const char* passed : {"PATH", "LANG", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(passed)) env.push_back(std::string(passed) + "=" + value);
    return env;
  }

  // The process that runs this test's program file (started by someone else), or -1.
  pid_t RunningReader() const {
    for (const auto& process : fs::directory_iterator("/proc")) {
      const std::string name = process.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code error;
      if (fs::read_symlink(process.path() / "exe", error) == program_) return std::stoi(name);
    }
    return -1;
  }

  // The socket on which the running reader takes the files of later starts.
  std::string LaunchSocket() const {
    return root_->Path("runtime") + "/application-x-Varnok-Mobek-" + std::to_string(getuid());
  }
  bool Serving() const {
    struct stat st;
    return ::stat(LaunchSocket().c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }

  // Starts the reader and waits until it serves later starts (its loop runs then).
  void StartReader(Program* reader, const std::vector<std::string>& arguments = {}) {
    ASSERT_TRUE(reader->Start(program_, arguments, Environment(), Output()));
    ASSERT_TRUE(Eventually([&] { return Serving() || reader->Ended().has_value(); }))
        << ReadFileBytes(Output());
    ASSERT_FALSE(reader->Ended().has_value()) << ReadFileBytes(Output());
  }

  // Asks the reader to end as a desktop session does, and waits for it.
  void StopReader(Program* reader) {
    ASSERT_TRUE(reader->Signal(SIGTERM));
    int status = -1;
    ASSERT_TRUE(reader->WaitForEnd(&status)) << ReadFileBytes(Output());
    EXPECT_EQ(status, 0) << ReadFileBytes(Output());
  }

  // A second start with a file: it hands the file over and ends at once.
  void HandOver(const std::string& file) {
    Program second;
    ASSERT_TRUE(second.Start(program_, {file}, Environment(), Output()));
    int status = -1;
    ASSERT_TRUE(second.WaitForEnd(&status)) << ReadFileBytes(Output());
    EXPECT_EQ(status, 0) << ReadFileBytes(Output());
  }

  BMessage Settings() const {
    BMessage settings;
    EXPECT_EQ(LoadSettings(root_->Path("program").c_str(), &settings), B_OK);
    return settings;
  }
  ino_t SettingsInode() const {
    struct stat st;
    return ::stat(root_->Path("program/Mobek Settings").c_str(), &st) == 0 ? st.st_ino : 0;
  }
  std::string Output() const { return root_->Path("output.txt"); }

  std::unique_ptr<ReaderTempDir> root_;
  std::string program_;
  std::string message_;
};

TEST_F(ProgramTest, ASecondStartHandsItsFileToTheRunningReaderAndASignalQuitsItCleanly) {
  Program reader;
  StartReader(&reader);
  const ino_t written = SettingsInode();
  HandOver(message_);
  EXPECT_FALSE(reader.Ended().has_value()) << "the running reader ended on the second start";
  // The start that handed its file over wrote nothing.
  EXPECT_EQ(SettingsInode(), written);
  StopReader(&reader);

  // The quit wrote the settings file anew (a new file renamed into place), whole and
  // owner-only, keys and all.
  EXPECT_NE(SettingsInode(), written);
  struct stat st;
  ASSERT_EQ(::stat(root_->Path("program/Mobek Settings").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const BMessage settings = Settings();
  EXPECT_STREQ(settings.GetString(ORIGIN, ""), "Point of Test");
  EXPECT_STREQ(settings.GetString(PASSWORD, ""), "secret");
  EXPECT_STREQ(settings.GetString(AREADIR, ""), root_->Path("program/Areas").c_str());

  // And it starts again on that file.
  Program again;
  StartReader(&again);
  StopReader(&again);
}

TEST_F(ProgramTest, AMessageReadInOneRunIsShownAgainInTheNext) {
  Program reader;
  StartReader(&reader);
  HandOver(message_);
  // Showing a message clears its new flag, so the reader has read it when the flag is gone.
  ASSERT_TRUE(Eventually([this] { return !MessageIsNew(); })) << ReadFileBytes(Output());
  StopReader(&reader);

  const BMessage first = Settings();
  ASSERT_EQ(CountValues(first, MSGWIN_REF), 1);
  ASSERT_EQ(CountValues(first, MSGWIN_RECT), 1);
  entry_ref ref;
  ASSERT_EQ(first.FindRef(MSGWIN_REF, 0, &ref), B_OK);
  EXPECT_EQ(ref.Path(), message_);

  // The next start brings the window back with that message; quitting at once writes the same
  // entry again, not a second one.
  Program again;
  StartReader(&again);
  StopReader(&again);
  const BMessage second = Settings();
  ASSERT_EQ(CountValues(second, MSGWIN_REF), 1);
  ASSERT_EQ(second.FindRef(MSGWIN_REF, 0, &ref), B_OK);
  EXPECT_EQ(ref.Path(), message_);
  BRect before, after;
  ASSERT_EQ(first.FindRect(MSGWIN_RECT, 0, &before), B_OK);
  ASSERT_EQ(second.FindRect(MSGWIN_RECT, 0, &after), B_OK);
  EXPECT_EQ(after, before);
}

// The reader restores a list of an area whose one message is addressed to the point, so its row
// is drawn in bold; once the reader has settled it sleeps: its CPU time over a few seconds stays
// at what the clock's resolution can show.
TEST_F(ProgramTest, AnIdleReaderShowingABoldRowUsesNoCpu) {
  // The message is to "Boris Point", the point's own name: the list draws its row in bold.
  BMessage settings = Settings();
  settings.AddString(DEFAULT_YOURNAME, "Boris Point");
  BEntry area(root_->Path("program/Areas/FIDO.TEST").c_str());
  entry_ref areaRef;
  ASSERT_EQ(area.GetRef(&areaRef), B_OK);
  settings.AddRef(AREAWIN_REF, &areaRef);
  settings.AddRect(AREAWIN_RECT, BRect(20, 360, 620, 560));
  settings.AddInt32(AREAWIN_POS, -1);
  ASSERT_EQ(SaveSettings(root_->Path("program").c_str(), settings), B_OK);
  Program reader;
  StartReader(&reader);
  const pid_t pid = RunningReader();
  ASSERT_GT(pid, 0);
  // User and system time of the process, in seconds.
  auto cpuSeconds = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {
      if (i >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  };
  // Settled: reading the area and drawing its windows is done when a quarter second passes
  // with no more than a tick of work.
  ASSERT_TRUE(Eventually([&] {
    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return cpuSeconds() - before <= 0.011;
  })) << "the reader never settles";
  const double before = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double used = cpuSeconds() - before;
  EXPECT_LT(used, 0.05) << "CPU seconds in 3 seconds of idling";
  StopReader(&reader);
  // It did show the list: the window is archived again.
  EXPECT_EQ(CountValues(Settings(), AREAWIN_REF), 1);
}

TEST_F(ProgramTest, ASecondSignalEndsAReaderWhoseQuitWaitsInAnAlert) {
  // Without settings the reader says there is no mail directory, and waits for "OK".
  fs::remove(root_->Path("program/Mobek Settings"));
  Program reader;
  StartReader(&reader);
  // Signals sent close together arrive as one, so this goes on until one is the second.
  ASSERT_TRUE(Eventually([&] {
    reader.Signal(SIGTERM);
    return reader.Ended().has_value();
  })) << ReadFileBytes(Output());
  EXPECT_EQ(reader.Ended(), 128 + SIGTERM) << ReadFileBytes(Output());
  EXPECT_FALSE(fs::exists(root_->Path("program/Mobek Settings")));
}

// An X server of the test's own (Xvfb) on a display no other server holds, ended with the test.
class XServer {
 public:
  ~XServer() {
    // Asked to end, the server takes its socket and lock file along.
    int status = 0;
    if (server_.Signal(SIGTERM)) server_.WaitForEnd(&status, 5000);
  }
  // The server picks a display no other holds and writes its number (-displayfd) into
  // `output`, a file of its own.
  bool Start(const std::string& output) {
    if (!server_.Start("/usr/bin/Xvfb",
                       {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                       {"PATH=/usr/bin:/bin"}, output))
      return false;
    // Its warnings share the file: the number is the line of digits alone.
    const bool told = Eventually([&] {
      std::istringstream lines(ReadFileBytes(output));
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
          display_ = ":" + line;
          return true;
        }
      }
      return server_.Ended().has_value();
    });
    return told && !display_.empty() && !server_.Ended().has_value();
  }
  const std::string& Display() const { return display_; }

 private:
  Program server_;
  std::string display_;
};

// Runs xdotool on the display; whether it succeeded, and what it printed (its window ids).
bool XdoTool(const std::string& display, const std::vector<std::string>& arguments,
             std::string* output = nullptr) {
  std::string command = "DISPLAY=" + display + " xdotool";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string printed;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) printed += buffer;
  if (output != nullptr) *output = printed;
  return ::pclose(pipe) == 0;
}

// Grabs an X window into a PNG.
bool XGrab(const std::string& display, const std::string& window, const std::string& png) {
  const std::string command =
      "DISPLAY=" + display + " import -window " + window + " '" + png + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Whether anything darker than the background is drawn in the rectangle ("WxH+X+Y") of a PNG.
bool HasInk(const std::string& png, const std::string& region) {
  const std::string command = "convert '" + png + "' -crop " + region +
                              " -colorspace gray -format '%[fx:minima]' info: 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[64] = "";
  const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
  ::pclose(pipe);
  return read && std::strtod(buffer, nullptr) < 0.5;
}

// Where the area window draws row `row` and its count columns (the list below the menu bar, the
// counts at its right edge, AreaItem; rows of DejaVu Sans at 11 px are 13 pixels tall).
int RowY(int row) {
  return 19 + 6 + row * 13;
}
std::string NewColumn(int row) {
  return "40x11+" + std::to_string(386 - 6 - 40) + "+" + std::to_string(RowY(row) - 5);
}
std::string TotalColumn(int row) {
  return "30x11+" + std::to_string(386 - 70 - 30) + "+" + std::to_string(RowY(row) - 5);
}

// The first window shown under that title, once there is one.
std::string FindXWindow(const std::string& display, const std::string& title) {
  std::string found;
  Eventually([&] {
    return XdoTool(display, {"search", "--onlyvisible", "--name", "^" + title + "$"}, &found) &&
           !found.empty();
  });
  return found.substr(0, found.find('\n'));
}

// Start on a desktop (an X server, no file manager): the area window shows the counts, Enter
// on an area opens its list, and "Next new" reads on from that area into the next one with
// new mail.
TEST_F(ProgramTest, OnADesktopTheAreaWindowShowsCountsEnterOpensTheListAndNextNewWalksOn) {
  if (std::system("command -v xdotool > /dev/null 2>&1") != 0 || !fs::exists("/usr/bin/Xvfb"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  XServer x;
  ASSERT_TRUE(x.Start(root_->Path("xvfb.txt"))) << ReadFileBytes(root_->Path("xvfb.txt"));
  // Areas A (one new), B (read only) and C (one new) beside the fixture's FIDO.TEST.
  auto save = [this](const char* area, const char* subject, uint16 flags) {
    fs::create_directories(root_->Path("program/Areas/") + area);
    BDirectory areas(root_->Path("program/Areas").c_str());
    BDirectory* saved = MailDir;
    MailDir = &areas;
    FidoMessage msg;
    std::strcpy(msg.area, area);
    std::strcpy(msg.from, "Anna Sender");
    std::strcpy(msg.subject, subject);
    msg.fromAddr = "2:5020/1.0";
    msg.written = 1700000000;
    msg.flags = flags;
    EXPECT_EQ(msg.SetBody("text\n", 5), B_OK);
    EXPECT_EQ(msg.Save(), B_OK);
    MailCatalog::Flush();
    MailDir = saved;
    return root_->Path("program/Areas/") + area + "/" + msg.msgId;
  };
  const std::string aNew = save("A.ECHO", "First in A", MSGF_NEW);
  save("B.ECHO", "Read in B", 0);
  const std::string cNew = save("C.ECHO", "First in C", MSGF_NEW);
  auto isNew = [](const std::string& path) {
    FidoMessage msg;
    BEntry entry(path.c_str());
    entry_ref ref;
    return entry.GetRef(&ref) == B_OK && msg.LoadHeader(ref) == B_OK && (msg.flags & MSGF_NEW);
  };

  std::vector<std::string> environment = Environment();
  for (std::string& entry : environment) {
    if (entry == "QT_QPA_PLATFORM=offscreen") entry = "QT_QPA_PLATFORM=xcb";
    // X's keyboard library reads a counted name with strndup, which ASan's strict string
    // checks take for an overflow of the unterminated buffer; every other check stays on.
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) entry += ":strict_string_checks=0";
  }
  environment.push_back("DISPLAY=" + x.Display());
  Program reader;
  ASSERT_TRUE(reader.Start(program_, {}, environment, Output()));
  ASSERT_TRUE(Eventually([&] { return Serving() || reader.Ended().has_value(); }))
      << ReadFileBytes(Output());
  const std::string display = x.Display();
  const std::string message = FindXWindow(display, "Mobek message window");
  ASSERT_FALSE(message.empty()) << ReadFileBytes(Output());
  // Window, "Area-settings…": with the keyboard from the menu bar.
  ASSERT_TRUE(XdoTool(display, {"windowfocus", "--sync", message}));
  ASSERT_TRUE(XdoTool(display, {"key", "--delay", "200", "alt", "Right", "Right", "Down", "Down",
                                "Down", "Down", "Return"}));
  const std::string areas = FindXWindow(display, "Mobek areas");
  ASSERT_FALSE(areas.empty()) << ReadFileBytes(Output());
  // The rows A, B, C, FIDO.TEST: A and C say "1 new" at the right, B says nothing there.
  const std::string shot = root_->Path("areas.png");
  ASSERT_TRUE(Eventually([&] {
    return XGrab(display, areas, shot) && HasInk(shot, NewColumn(0)) && HasInk(shot, NewColumn(2));
  })) << "no counts drawn";
  EXPECT_FALSE(HasInk(shot, NewColumn(1)));
  EXPECT_TRUE(HasInk(shot, TotalColumn(1)));

  // Enter on area A opens its list; a click on its message shows it.
  ASSERT_TRUE(XdoTool(
      display, {"mousemove", "--window", areas, "40", std::to_string(RowY(0)), "click", "1"}));
  ASSERT_TRUE(XdoTool(display, {"key", "Return"}));
  const std::string listA = FindXWindow(display, "A.ECHO");
  ASSERT_FALSE(listA.empty()) << ReadFileBytes(Output());
  ASSERT_TRUE(Eventually([&] {
    XdoTool(display, {"mousemove", "--window", listA, "60", "45", "click", "1"});
    return !isNew(aNew);
  })) << ReadFileBytes(Output());

  // "Next new message" in the message window: on into C, past B, which has none.
  ASSERT_TRUE(XdoTool(display, {"windowfocus", "--sync", message}));
  ASSERT_TRUE(XdoTool(display, {"key", "ctrl+alt+period"}));
  EXPECT_FALSE(FindXWindow(display, "C.ECHO").empty()) << ReadFileBytes(Output());
  EXPECT_TRUE(Eventually([&] { return !isNew(cNew); })) << ReadFileBytes(Output());
  std::string listB;
  EXPECT_FALSE(XdoTool(display, {"search", "--onlyvisible", "--name", "^B.ECHO$"}, &listB));
  StopReader(&reader);
}

#ifdef MOBEK_HAVE_SETUP
TEST_F(ProgramTest, AMessageFileOpenedThroughTheReadersDesktopEntryIsShownByTheRunningReader) {
  if (std::system("command -v gio > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  // The entry as the setup tool's save writes it.
  const std::string data = root_->Path("home/.local/share");
  ASSERT_EQ(InstallDesktopEntries(root_->Path("program").c_str(), data.c_str()), B_OK);
  Program reader;
  StartReader(&reader);
  Program desktop;
  ASSERT_TRUE(desktop.Start("/usr/bin/gio",
                            {"launch", data + "/applications/" + READER_DESKTOP_ID, message_},
                            Environment(), Output()));
  int status = -1;
  ASSERT_TRUE(desktop.WaitForEnd(&status)) << ReadFileBytes(Output());
  EXPECT_EQ(status, 0) << ReadFileBytes(Output());
  EXPECT_TRUE(Eventually([this] { return !MessageIsNew(); })) << ReadFileBytes(Output());
  StopReader(&reader);
  const BMessage settings = Settings();
  ASSERT_EQ(CountValues(settings, MSGWIN_REF), 1);
  entry_ref ref;
  ASSERT_EQ(settings.FindRef(MSGWIN_REF, 0, &ref), B_OK);
  EXPECT_EQ(ref.Path(), message_);
}

// A double-click in a file manager: `gio open` finds the message file's type by the rules the
// setup tool registers, and its default application, the reader. Without a reader running it
// starts one with the file; a running one is handed the file. Either shows the message.
TEST_F(ProgramTest, AMessageFileOpenedFromTheFileManagerIsShownByTheReader) {
  if (std::system("command -v gio > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  const std::string data = root_->Path("home/.local/share");
  ASSERT_EQ(InstallDesktopEntries(root_->Path("program").c_str(), data.c_str()), B_OK);
  BMimeType::SetDataDirectoryForTesting(data.c_str());
  BMimeType::SetConfigDirectoryForTesting(root_->Path("home/.config").c_str());
  BMimeType type(FIDO_MSG_TYPE);
  const bool registered = type.Install() == B_OK &&
                          type.SetPreferredApp(READER_SIGNATURE) == B_OK &&
                          SetMessageFileRules(&type) == B_OK;
  BMimeType::SetDataDirectoryForTesting(nullptr);
  BMimeType::SetConfigDirectoryForTesting(nullptr);
  ASSERT_TRUE(registered);
  auto doubleClick = [this](const std::string& file) {
    Program desktop;
    ASSERT_TRUE(desktop.Start("/usr/bin/gio", {"open", file}, Environment(), Output()));
    int status = -1;
    ASSERT_TRUE(desktop.WaitForEnd(&status)) << ReadFileBytes(Output());
    EXPECT_EQ(status, 0) << ReadFileBytes(Output());
  };

  // No reader runs: the desktop starts one, which is no child of ours; it is found by its
  // program file, which lies in this test's own folder (and ended, should the test fail).
  struct AtEnd {
    std::function<void()> run;
    ~AtEnd() { run(); }
  } endStarted{[this] {
    if (const pid_t pid = RunningReader(); pid > 0) ::kill(pid, SIGKILL);
  }};
  doubleClick(message_);
  EXPECT_TRUE(Eventually([this] { return !MessageIsNew(); })) << ReadFileBytes(Output());
  const pid_t started = RunningReader();
  ASSERT_GT(started, 0) << ReadFileBytes(Output());
  ASSERT_EQ(::kill(started, SIGTERM), 0);
  ASSERT_TRUE(Eventually([this] { return RunningReader() <= 0; })) << ReadFileBytes(Output());

  // A reader runs: the new start hands the file over.
  message_ = SaveMessage();
  Program reader;
  StartReader(&reader);
  doubleClick(message_);
  EXPECT_TRUE(Eventually([this] { return !MessageIsNew(); })) << ReadFileBytes(Output());
  StopReader(&reader);
}
#endif
