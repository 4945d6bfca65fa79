// The shared File and Window entries: what they hold, and that from every kind of window they
// reach the application once (Export starts one export, About shows the one About box, Close
// of the last window quits, Quit quits at once).

#include <functional>

#include "ReaderFixture.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/SeparatorItem.h"
#include "lists/AreaWin.h"
#include "maint/MaintWin.h"
#include "shell/ApplicationLink.h"
#include "shell/SharedMenus.h"
#include "subs/SubscriptionsWin.h"
#include "testing/ControlDriver.h"

namespace {

// A window that carries the shared entries and passes on what it does not handle, as every
// window of the reader does; it stands for the application's side of the seam.
// A window of the reader's kind beside the four: it tells the application that it opened and
// closed, as every reader window does, since the application ends the run by that count.
class SharedMenuWin : public BWindow {
 public:
  SharedMenuWin()
      : BWindow(BRect(50, 50, 350, 250), "Shared menus", B_TITLED_WINDOW, 0),
        link_(this, WindowKind::kMaintenance) {
    link_.Opened();
    BMenuBar* bar = new BMenuBar(BRect(0, 0, 300, 20), "menu bar");
    BMenu* file = new BMenu("File");
    AddToFileMenu(file);
    bar->AddItem(file);
    BMenu* window = new BMenu("Window");
    AddToWindowMenu(window);
    bar->AddItem(window);
    AddChild(bar);
    SetKeyMenuBar(bar);
    Show();
  }
  void MessageReceived(BMessage* message) override { link_.PassOn(*message); }
  void Quit() override {
    link_.Closed();
    BWindow::Quit();
  }

 private:
  ApplicationLink link_;
};

struct Entry {
  const char* label;  // null: a separator
  uint32 command;
  char shortcut;
  bool toApplication;
};

const Entry FILE_ENTRIES[] = {
    {"Write new message", 'AWRT', 'N', false},
    {"Open area…", 'ACHA', 'O', false},
    {nullptr, 0, 0, false},
    {"Import…", 'AIMP', 'I', false},
    {"Export", 'AEXP', 'E', false},
    {"Poll", 'APOL', 'P', false},
    {nullptr, 0, 0, false},
    {"About…", B_ABOUT_REQUESTED, 0, false},
    {"Close", B_QUIT_REQUESTED, 'W', false},
    {"Quit", B_QUIT_REQUESTED, 'Q', true},
};
const Entry WINDOW_ENTRIES[] = {
    {"Message…", 'AMWN', 0, false},       {"Messagelist…", 'AMLW', 0, false},
    {"Maint…", 'AMNT', 0, false},         {"Area-settings…", 'ARWN', 0, false},
    {"Subscriptions…", 'ASUB', 0, false}, {nullptr, 0, 0, false},
    {"Next window", 'ANXW', 'J', false},
};

// The path through the window's menu bar to the item labelled `label`; empty when none.
bool FindPath(BMenu* menu, const std::string& label, ControlDriver::MenuPath* path) {
  for (int32 i = 0; i < menu->CountItems(); ++i) {
    BMenuItem* item = menu->ItemAt(i);
    path->push_back(item->Label());
    if (item->Submenu() == nullptr && label == item->Label()) return true;
    if (item->Submenu() != nullptr && FindPath(item->Submenu(), label, path)) return true;
    path->pop_back();
  }
  return false;
}

ControlDriver::MenuPath PathTo(BWindow* window, const char* label) {
  ControlDriver::MenuPath path;
  if (window->KeyMenuBar() == nullptr || !FindPath(window->KeyMenuBar(), label, &path))
    path.clear();
  return path;
}

struct OpenedKind {
  const char* name;
  std::function<BWindow*()> open;
};

void PrintTo(const OpenedKind& kind, std::ostream* out) {
  *out << kind.name;
}

const OpenedKind WINDOW_KINDS[] = {
    {"MessageWindow", [] { return new MsgWin(nullptr, nullptr); }},
    {"MessageListWindow", [] { return new MsgListWin(nullptr, nullptr); }},
    {"AreaWindow", [] { return new AreaWin(); }},
    {"MaintenanceWindow", [] { return new MaintWin(); }},
    {"SubscriptionsWindow", [] { return new SubscriptionsWin(); }},
    {"ExchangeStatusWindow", [] { return new ExchangeWin(); }},
    {"WindowWithTheSharedEntries", [] { return new SharedMenuWin(); }},
};

}  // namespace

TEST(SharedMenus, FileAndWindowEntriesInOrderWithTheirCommandsShortcutsAndTargets) {
  TestDriver::Prepare();
  BApplication app("application/x-vnd.mobek-shared-menus-test");
  struct Table {
    void (*add)(BMenu*);
    const Entry* entries;
    size_t count;
  };
  const Table tables[] = {
      {&AddToFileMenu, FILE_ENTRIES, std::size(FILE_ENTRIES)},
      {&AddToWindowMenu, WINDOW_ENTRIES, std::size(WINDOW_ENTRIES)},
  };
  for (const Table& table : tables) {
    BMenu menu("menu");
    table.add(&menu);
    ASSERT_EQ(menu.CountItems(), static_cast<int32>(table.count));
    for (size_t i = 0; i < table.count; ++i) {
      const Entry& entry = table.entries[i];
      BMenuItem* item = menu.ItemAt(static_cast<int32>(i));
      SCOPED_TRACE(entry.label != nullptr ? entry.label : "separator");
      if (entry.label == nullptr) {
        EXPECT_NE(dynamic_cast<BSeparatorItem*>(item), nullptr);
        continue;
      }
      EXPECT_STREQ(item->Label(), entry.label);
      EXPECT_EQ(item->Command(), entry.command);
      ASSERT_NE(item->Message(), nullptr);
      EXPECT_TRUE(item->Message()->IsEmpty());
      // The command key alone: no Shift, Control or Option with it.
      uint32 modifiers = 0;
      EXPECT_EQ(item->Shortcut(&modifiers), entry.shortcut);
      if (entry.shortcut != 0) {
        EXPECT_EQ(modifiers, static_cast<uint32>(B_COMMAND_KEY));
      }
      BLooper* looper = nullptr;
      item->Target(&looper);
      if (entry.toApplication) {
        EXPECT_EQ(looper, &app);
      } else {
        EXPECT_FALSE(item->HasTarget());  // the window that holds the menu
      }
    }
  }
}

class SharedMenusTest : public ReaderTest, public ::testing::WithParamInterface<OpenedKind> {
 protected:
  // Opens the window of this kind, which carries the shared menus.
  BWindow* OpenKind() {
    BWindow* window = GetParam().open();
    EXPECT_TRUE(driver_->RunUntilIdle());
    return window;
  }
  bool HasMenus(BWindow* window) const {
    return window->KeyMenuBar() != nullptr && !PathTo(window, "Export").empty();
  }
};

#define OPEN_KIND(window)       \
  BWindow* window = OpenKind(); \
  ASSERT_TRUE(HasMenus(window)) << GetParam().name

TEST_P(SharedMenusTest, CarriesEveryEntryWithItsShortcut) {
  StartReader();
  OPEN_KIND(window);
  for (const Entry* table : {FILE_ENTRIES, WINDOW_ENTRIES}) {
    const size_t count =
        table == FILE_ENTRIES ? std::size(FILE_ENTRIES) : std::size(WINDOW_ENTRIES);
    for (size_t i = 0; i < count; ++i) {
      if (table[i].label == nullptr) continue;
      SCOPED_TRACE(table[i].label);
      const ControlDriver::MenuPath path = PathTo(window, table[i].label);
      ASSERT_FALSE(path.empty());
      const ControlDriver::MenuItemState shown = ControlDriver::ReadMenuItem(window, path);
      EXPECT_TRUE(shown.found);
      EXPECT_TRUE(shown.enabled);
      EXPECT_EQ(shown.shortcut,
                table[i].shortcut != 0 ? std::string("Ctrl+") + table[i].shortcut : "");
    }
  }
}

// The summary is shown in the status window; an alert is only for a run that failed.
TEST_P(SharedMenusTest, ExportStartsExactlyOneExport) {
  StartReader();
  OPEN_KIND(window);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, PathTo(window, "Export")), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return StatusWindow() != nullptr; }));
  ASSERT_TRUE(WaitForExchangeEnd());
  EXPECT_STREQ(StatusWindow()->ExportLine(), "Exported 0 messages.");
  EXPECT_STREQ(StatusWindow()->Headline(), "Export: done");
  EXPECT_EQ(ExchangeRuns(), 1);
  EXPECT_TRUE(driver_->Alerts().empty());
}

TEST_P(SharedMenusTest, ExportByItsShortcutStartsExactlyOneExport) {
  StartReader();
  OPEN_KIND(window);
  ASSERT_EQ(ControlDriver::PressShortcut(window, 'e'), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return StatusWindow() != nullptr; }));
  ASSERT_TRUE(WaitForExchangeEnd());
  EXPECT_STREQ(StatusWindow()->ExportLine(), "Exported 0 messages.");
  EXPECT_EQ(ExchangeRuns(), 1);
  EXPECT_TRUE(driver_->Alerts().empty());
}

TEST_P(SharedMenusTest, ImportStartsOneImportRun) {
  StartReader();
  OPEN_KIND(window);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, PathTo(window, "Import…")), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return StatusWindow() != nullptr; }));
  ASSERT_TRUE(WaitForExchangeEnd());
  EXPECT_STREQ(StatusWindow()->ImportLine(),
               "Imported 0 messages, 0 duplicates deleted, 0 bad files.");
  EXPECT_EQ(ExchangeRuns(), 1);
  EXPECT_TRUE(driver_->Alerts().empty());
}

TEST_P(SharedMenusTest, AboutShowsTheReadersAboutBox) {
  StartReader();
  OPEN_KIND(window);
  driver_->AnswerAlert("OK");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, PathTo(window, "About…")), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Alerts().size() == 1; }));
  const TestDriver::AlertRecord& about = driver_->Alerts()[0];
  EXPECT_EQ(about.title, "Mobek");
  // The same words as the tear line of every message it writes.
  EXPECT_EQ(about.text.rfind("Mobek " MOBEK_PROJECT_VERSION " (Linux)\n", 0), 0u) << about.text;
  EXPECT_EQ(about.buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(driver_->QuitCalled());
}

TEST_P(SharedMenusTest, CloseInTheLastWindowClosesItAndQuits) {
  StartReader();
  OPEN_KIND(window);
  // Every other window goes first, so this one is the last.
  for (BWindow* other : driver_->Windows()) {
    if (other == window) continue;
    driver_->CloseWindow(other);
  }
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->Windows().size() == 1; }));
  ASSERT_FALSE(driver_->QuitCalled());
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, PathTo(window, "Close")), B_OK);
  EXPECT_TRUE(WaitForQuit());
}

TEST_P(SharedMenusTest, CloseInAnotherWindowOnlyClosesIt) {
  StartReader();
  OPEN_KIND(window);
  ASSERT_GE(driver_->Windows().size(), 2u);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, PathTo(window, "Close")), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] {
    for (BWindow* open : driver_->Windows())
      if (open == window) return false;
    return true;
  }));
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_FALSE(driver_->QuitCalled());
}

TEST_P(SharedMenusTest, QuitQuitsAtOnceWhileOtherWindowsAreOpen) {
  StartReader();
  OPEN_KIND(window);
  ASSERT_GE(driver_->Windows().size(), 2u);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, PathTo(window, "Quit")), B_OK);
  EXPECT_TRUE(WaitForQuit());
}

TEST_P(SharedMenusTest, MessageOpensAMessageWindow) {
  StartReader();
  OPEN_KIND(window);
  const size_t before = WindowsOf<MsgWin>().size();
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, PathTo(window, "Message…")), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return WindowsOf<MsgWin>().size() == before + 1; }));
}

INSTANTIATE_TEST_SUITE_P(EveryWindowKind, SharedMenusTest, ::testing::ValuesIn(WINDOW_KINDS),
                         [](const ::testing::TestParamInfo<OpenedKind>& info) {
                           return std::string(info.param.name);
                         });
