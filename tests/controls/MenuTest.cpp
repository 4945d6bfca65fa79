// Menus: where an invoked item's message goes and what it carries, enabled and marked states,
// radio mode with the label taken from the marked item, and shortcuts reaching the right target.

#include <QAction>
#include <QMenuBar>
#include <QPushButton>

#include "ControlsFixture.h"
#include "app/AppDefs.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/SeparatorItem.h"
#include "interface/TextView.h"
#include "testing/ControlDriver.h"

using ControlDriver::InvokeMenuItem;
using ControlDriver::PressShortcut;
using ControlDriver::ReadMenuItem;

namespace {

// A menu bar with "File" (Write, separator, Import…, Export) and "Message" ("Cut", "Delete").
struct Menus {
  // Plain pointers for the tests to act on; the struct deletes nothing. Export and "Next new
  // message" have no field here, so tests reach them by label path or by shortcut.
  BMenuBar* bar;
  BMenu* file;
  BMenu* message;
  BMenuItem* write;
  BMenuItem* import;
  BMenuItem* cut;
  BMenuItem* remove;
};

// Builds the whole tree first and hangs the bar on the window last. No item gets a target here, so
// messages land in the window's own record until a test calls SetTarget or SetTargetForItems.
Menus AddMenus(BWindow* window) {
  Menus m;
  m.bar = new BMenuBar(BRect(0, 0, 1000, 15), "MainMenu");
  m.file = new BMenu("File");
  m.write = new BMenuItem("Write new message", new BMessage('AWRT'), 'N');
  m.file->AddItem(m.write);
  // The separator takes an index of its own: Write is 0, the separator 1, Import… 2. Moving or
  // dropping it changes the "index" value the first test expects.
  m.file->AddSeparatorItem();
  m.import = new BMenuItem("Import…", new BMessage('AIMP'), 'I');
  m.file->AddItem(m.import);
  m.file->AddItem(new BMenuItem("Export", new BMessage('AEXP'), 'E'));
  m.bar->AddItem(m.file);
  m.message = new BMenu("Message");
  m.cut = new BMenuItem("Cut", new BMessage(B_CUT), 'X');
  m.message->AddItem(m.cut);
  // Shares the letter X with Cut and differs in the modifier alone, so the two become Ctrl+Alt+X
  // and Ctrl+X. ShortcutsReachTheRightTarget relies on this pair to show that one does not set off
  // the other.
  m.remove = new BMenuItem("Delete message", new BMessage('DELM'), 'X', B_CONTROL_KEY);
  m.message->AddItem(m.remove);
  m.message->AddItem(new BMenuItem("Next new message", new BMessage('ANNM'), '.', B_CONTROL_KEY));
  m.bar->AddItem(m.message);
  window->AddChild(m.bar);
  return m;
}

}  // namespace

class MenuTest : public ControlsTest {};

TEST_F(MenuTest, InvokedItemPostsCopyWithSourceWhenAndIndex) {
  RecorderWindow* window = NewWindow();
  Menus m = AddMenus(window);
  ASSERT_EQ(InvokeMenuItem(window, {"File", "Import…"}), B_OK);
  // Delivery is not immediate, so the test polls. This has to be an ASSERT, because front() on an
  // empty result would be undefined.
  ASSERT_TRUE(WaitFor([&] { return !window->With('AIMP').empty(); }));
  BMessage got = window->With('AIMP').front();
  void* source = nullptr;
  ASSERT_EQ(got.FindPointer("source", &source), B_OK);
  // The pointer is compared by identity: "source" must be the very item that was invoked, not
  // merely one with the same label.
  EXPECT_EQ(source, static_cast<void*>(m.import));
  EXPECT_EQ(got.GetInt32("index", -1), 2);  // after "Write new message" and the separator
  int64 when = 0;
  EXPECT_EQ(got.FindInt64("when", &when), B_OK);
  EXPECT_GT(when, 0);
  // The item's own message is a model: it stays without the added fields.
  EXPECT_FALSE(m.import->Message()->HasData("source", B_POINTER_TYPE));
}

// Covers three ways of routing in one window: an item with its own target, an item left to the
// default, which is the window, and a whole menu aimed at a handler.
TEST_F(MenuTest, ItemsReachTheirTargets) {
  RecorderWindow* window = NewWindow("menus");
  RecorderWindow* other = NewWindow("other");
  Menus m = AddMenus(window);
  auto* handler = new RecorderHandler("handler");
  window->AddHandler(handler);
  m.write->SetTarget(other);
  m.message->SetTargetForItems(handler);

  struct Case {
    std::vector<std::string> path;
    uint32 what;
    // A function rather than a number, because the count is read again before the invocation and
    // on each poll after it.
    std::function<size_t()> count;
  } cases[] = {
      {{"File", "Write new message"}, 'AWRT', [&] { return other->With('AWRT').size(); }},
      {{"File", "Export"}, 'AEXP', [&] { return window->With('AEXP').size(); }},
      {{"Message", "Delete message"}, 'DELM', [&] { return handler->received.size(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.back());
    size_t before = c.count();
    ASSERT_EQ(InvokeMenuItem(window, c.path), B_OK);
    // Compares with the count taken just before, so a message delivered twice that pushes the
    // count past before + 1 is not taken for success.
    EXPECT_TRUE(WaitFor([&] { return c.count() == before + 1; }));
  }
  EXPECT_TRUE(Settle(other));
  EXPECT_TRUE(window->With('AWRT').empty());
  EXPECT_TRUE(window->With('DELM').empty());
  // The handler is taken off the window before it is deleted, so the window is not left holding a
  // dangling pointer.
  window->RemoveHandler(handler);
  delete handler;
}

TEST_F(MenuTest, DisabledItemsAndMenusSendNothing) {
  RecorderWindow* window = NewWindow();
  Menus m = AddMenus(window);
  m.import->SetEnabled(false);
  EXPECT_FALSE(ReadMenuItem(window, {"File", "Import…"}).enabled);
  EXPECT_EQ(InvokeMenuItem(window, {"File", "Import…"}), B_NOT_ALLOWED);
  m.message->SetEnabled(false);
  // Cut was not disabled itself; IsEnabled() also takes the state of the menu around it into
  // account.
  EXPECT_FALSE(m.cut->IsEnabled());
  EXPECT_FALSE(ReadMenuItem(window, {"Message", "Cut"}).enabled);
  EXPECT_EQ(InvokeMenuItem(window, {"Message", "Cut"}), B_NOT_ALLOWED);
  // Even when triggered behind the menus' back, a disabled item posts nothing.
  m.cut->Action()->setEnabled(true);
  // QAction::trigger() does nothing on a disabled action, which is why the action was enabled
  // first. The item itself therefore has to refuse to post.
  m.cut->Action()->trigger();
  // B_OK here speaks for the key press, not for a message: Import… is disabled and its record must
  // still be empty below.
  ASSERT_EQ(PressShortcut(window, 'I'), B_OK);
  EXPECT_TRUE(Settle(window));
  EXPECT_TRUE(window->With('AIMP').empty());
  EXPECT_TRUE(window->With(B_CUT).empty());

  m.import->SetEnabled(true);
  m.message->SetEnabled(true);
  EXPECT_TRUE(ReadMenuItem(window, {"File", "Import…"}).enabled);
  ASSERT_EQ(InvokeMenuItem(window, {"File", "Import…"}), B_OK);
  // Exactly one message also confirms that the refused invocation and the shortcut press left
  // nothing queued to turn up once the item was enabled again.
  EXPECT_TRUE(WaitFor([&] { return window->With('AIMP').size() == 1; }));
}

TEST_F(MenuTest, MarksShowInTheMenuAndSurviveChoosing) {
  RecorderWindow* window = NewWindow();
  Menus m = AddMenus(window);
  // Added after the bar is already on the window, so the driver must also find items that join a
  // menu later.
  auto* show = new BMenuItem("Show Kludges", new BMessage('SHOW'));
  m.message->AddItem(show);
  EXPECT_FALSE(ReadMenuItem(window, {"Message", "Show Kludges"}).marked);
  show->SetMarked(true);
  EXPECT_TRUE(ReadMenuItem(window, {"Message", "Show Kludges"}).marked);
  // Outside radio mode choosing an item leaves its mark to the program.
  ASSERT_EQ(InvokeMenuItem(window, {"Message", "Show Kludges"}), B_OK);
  // Once the message has arrived the choice has been carried out, so a mark cleared by choosing
  // would show in the checks that follow.
  ASSERT_TRUE(WaitFor([&] { return window->With('SHOW').size() == 1; }));
  EXPECT_TRUE(show->IsMarked());
  EXPECT_TRUE(ReadMenuItem(window, {"Message", "Show Kludges"}).marked);
  show->SetMarked(false);
  EXPECT_FALSE(ReadMenuItem(window, {"Message", "Show Kludges"}).marked);
}

TEST_F(MenuTest, RadioModeMarksTheChosenItemAndLabelsTheField) {
  RecorderWindow* window = NewWindow();
  auto* sets = new BPopUpMenu("");
  const char* names[] = {"", "LATIN-1", "ASCII", "IBMPC"};
  // Items get their index from the order of names: LATIN-1 is 1, ASCII 2 and IBMPC 3. The null
  // message means that choosing one can be observed through marks and labels alone.
  for (const char* name : names) sets->AddItem(new BMenuItem(name, nullptr));
  auto* field = new BMenuField(BRect(5, 5, 300, 30), "charset", "Default Char.Set", sets);
  window->AddChild(field);
  EXPECT_TRUE(sets->IsRadioMode());
  // Radio mode does not imply a mark: FindMarked() gives null until an item is marked by code or
  // by choice.
  EXPECT_EQ(sets->FindMarked(), nullptr);
  EXPECT_EQ(field->Button()->text().toStdString(), "");

  sets->ItemAt(2)->SetMarked(true);
  EXPECT_EQ(sets->FindMarkedIndex(), 2);
  EXPECT_EQ(field->Button()->text().toStdString(), "ASCII");

  // Choosing an item without a message still marks it and relabels the field.
  ASSERT_EQ(InvokeMenuItem(window, {"Default Char.Set", "IBMPC"}), B_OK);
  // Choosing IBMPC moves the mark from index 2 to index 3. The old item must lose its mark in the
  // same step, since radio mode allows one at a time.
  EXPECT_EQ(sets->FindMarked(), sets->ItemAt(3));
  EXPECT_FALSE(sets->ItemAt(2)->IsMarked());
  EXPECT_TRUE(ReadMenuItem(window, {"Default Char.Set", "IBMPC"}).marked);
  EXPECT_FALSE(ReadMenuItem(window, {"Default Char.Set", "ASCII"}).marked);
  EXPECT_EQ(field->Button()->text().toStdString(), "IBMPC");
  EXPECT_STREQ(field->MenuItem()->Label(), "IBMPC");

  // Marking from code keeps one mark too.
  sets->ItemAt(0)->SetMarked(true);
  int marked = 0;
  // Counts marks over all items, because FindMarked() returns a single item and would not reveal a
  // second mark left behind.
  for (int32 i = 0; i < sets->CountItems(); i++) marked += sets->ItemAt(i)->IsMarked() ? 1 : 0;
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(field->Button()->text().toStdString(), "");
}

TEST_F(MenuTest, LabelFromMarkedRenamesTheMenuInTheBar) {
  RecorderWindow* window = NewWindow();
  auto* bar = new BMenuBar(BRect(0, 0, 1000, 15), "MainMenu");
  auto* mode = new BMenu("Mode");
  // With this set, the menu's own label follows the marked item, so choosing Safe renames Mode in
  // the bar. Paths given to the driver have to follow the new name.
  mode->SetLabelFromMarked(true);
  mode->AddItem(new BMenuItem("Fast", new BMessage('FAST')));
  mode->AddItem(new BMenuItem("Safe", new BMessage('SAFE')));
  bar->AddItem(mode);
  window->AddChild(bar);
  ASSERT_EQ(InvokeMenuItem(window, {"Mode", "Safe"}), B_OK);
  ASSERT_TRUE(WaitFor([&] { return window->With('SAFE').size() == 1; }));
  EXPECT_STREQ(mode->Superitem()->Label(), "Safe");
  EXPECT_EQ(bar->Bar()->actions().at(0)->text().toStdString(), "Safe");
  // The path starts with "Safe", the label the menu took from the previous choice; "Mode" is no
  // longer shown in the bar.
  EXPECT_EQ(InvokeMenuItem(window, {"Safe", "Fast"}), B_OK);
  EXPECT_STREQ(mode->Superitem()->Label(), "Fast");
}

TEST_F(MenuTest, ShortcutsMapToCtrlAndCtrlAlt) {
  struct Case {
    char key;
    uint32 modifiers;
    const char* shown;
  } cases[] = {
      {'N', 0, "Ctrl+N"}, {'x', B_CONTROL_KEY, "Ctrl+Alt+X"}, {'.', B_CONTROL_KEY, "Ctrl+Alt+."},
      {',', 0, "Ctrl+,"}, {'S', B_SHIFT_KEY, "Ctrl+Shift+S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The item belongs to no menu, so the key sequence must be complete as soon as the constructor
    // returns.
    BMenuItem item("item", nullptr, c.key, c.modifiers);
    EXPECT_EQ(item.Action()->shortcut().toString(QKeySequence::PortableText).toStdString(),
              c.shown);
    uint32 modifiers = 0;
    // The key comes back as it was given: 'x' stays lower case although the sequence reads
    // Ctrl+Alt+X.
    EXPECT_EQ(item.Shortcut(&modifiers), c.key);
    // B_COMMAND_KEY is added to whatever the caller passed and shows as Ctrl, while B_CONTROL_KEY
    // shows as Alt. For 'S' with B_SHIFT_KEY the result is shift plus command, shown as
    // Ctrl+Shift+S.
    EXPECT_EQ(modifiers, c.modifiers | B_COMMAND_KEY);
  }
}

TEST_F(MenuTest, ShortcutsReachTheRightTarget) {
  RecorderWindow* window = NewWindow("shortcuts");
  Menus m = AddMenus(window);
  auto* body = new BTextView(BRect(0, 30, 300, 200), "Body", BRect(0, 0, 300, 0), B_FOLLOW_ALL,
                             B_WILL_DRAW | B_NAVIGABLE);
  window->AddChild(body);
  body->SetText("some text");
  body->SelectAll();
  // Cut alone is aimed at the body. Delete message keeps the window as its target, which lets the
  // test tell the two X shortcuts apart by where they take effect.
  ASSERT_EQ(m.cut->SetTarget(body), B_OK);

  // Ctrl+X cuts in the body; Ctrl+Alt+X deletes through the window, with the item as source.
  ASSERT_EQ(PressShortcut(window, 'X', B_CONTROL_KEY), B_OK);
  ASSERT_TRUE(WaitFor([&] { return window->With('DELM').size() == 1; }));
  void* source = nullptr;
  window->With('DELM').front().FindPointer("source", &source);
  EXPECT_EQ(source, static_cast<void*>(m.remove));
  // All the text was selected, so a Cut set off by mistake would have emptied the body; unchanged
  // text shows that Ctrl+Alt+X did not reach it.
  EXPECT_STREQ(body->Text(), "some text");

  // A lower-case 'x' must match the item that was made with 'X'.
  ASSERT_EQ(PressShortcut(window, 'x'), B_OK);
  EXPECT_TRUE(WaitFor([&] { return body->TextLength() == 0; }));
  EXPECT_TRUE(window->With(B_CUT).empty());  // the body took it, not the window

  ASSERT_EQ(PressShortcut(window, '.', B_CONTROL_KEY), B_OK);
  EXPECT_TRUE(WaitFor([&] { return window->With('ANNM').size() == 1; }));
  // Still one from the first press: neither Ctrl+X nor Ctrl+Alt+. set off Delete message.
  EXPECT_EQ(window->With('DELM').size(), 1u);
}

TEST_F(MenuTest, ShortcutsWorkInTheActiveWindowOnly) {
  RecorderWindow* first = NewWindow("first");
  RecorderWindow* second = NewWindow("second", BRect(520, 100, 900, 399));
  AddMenus(first);
  // Both windows now carry identical shortcuts, so each press below has two candidates and the
  // window it is sent to must decide.
  AddMenus(second);
  ASSERT_EQ(PressShortcut(second, 'N'), B_OK);
  ASSERT_TRUE(WaitFor([&] { return second->With('AWRT').size() == 1; }));
  ASSERT_EQ(PressShortcut(first, 'E'), B_OK);
  ASSERT_TRUE(WaitFor([&] { return first->With('AEXP').size() == 1; }));
  EXPECT_TRUE(Settle(second));
  EXPECT_TRUE(first->With('AWRT').empty());
  EXPECT_TRUE(second->With('AEXP').empty());
}

TEST_F(MenuTest, ItemsAreAddedFoundAndRemoved) {
  BMenu menu("Window");
  auto* a = new BMenuItem("Message…", new BMessage('AMWN'));
  auto* b = new BMenuItem("Maint…", new BMessage('AMNT'));
  auto* sub = new BMenu("More");
  auto* deep = new BMenuItem("Next window", new BMessage('ANXW'), 'J');
  sub->AddItem(deep);
  EXPECT_TRUE(menu.AddItem(a));
  // Index 0 inserts in front, so the order becomes b, a although a was added first.
  EXPECT_TRUE(menu.AddItem(b, 0));
  // A local can be used because the refused add leaves the item with the caller. Index 5 lies
  // beyond the two items present.
  BSeparatorItem spare;
  EXPECT_FALSE(menu.AddItem(&spare, 5));  // out of range: refused
  // A submenu is added through an item made for it, so it counts as the third entry and is reached
  // with SubmenuAt(2).
  EXPECT_TRUE(menu.AddItem(sub));
  ASSERT_EQ(menu.CountItems(), 3);
  EXPECT_EQ(menu.ItemAt(0), b);
  EXPECT_EQ(menu.ItemAt(1), a);
  EXPECT_EQ(menu.SubmenuAt(2), sub);
  EXPECT_EQ(menu.ItemAt(3), nullptr);
  // The search goes down into submenus: this item sits in sub, not in menu itself.
  EXPECT_EQ(menu.FindItem("Next window"), deep);
  EXPECT_EQ(menu.FindItem('AMWN'), a);
  EXPECT_EQ(menu.FindItem("missing"), nullptr);
  EXPECT_EQ(sub->Supermenu(), &menu);
  // The Qt menu shows the same order.
  ASSERT_EQ(menu.QtMenu()->actions().size(), 3);
  EXPECT_EQ(menu.QtMenu()->actions().at(0), b->Action());

  // Removal hands the item back: its Menu() becomes null, its action leaves the Qt menu, and the
  // caller has to delete it.
  EXPECT_TRUE(menu.RemoveItem(a));
  EXPECT_EQ(a->Menu(), nullptr);
  EXPECT_EQ(menu.CountItems(), 2);
  EXPECT_FALSE(menu.QtMenu()->actions().contains(a->Action()));
  EXPECT_FALSE(menu.RemoveItem(a));
  delete a;
  // int32{0} selects removal by index, which returns the item taken out, whereas removal by
  // pointer answers true or false.
  EXPECT_EQ(menu.RemoveItem(int32{0}), b);
  delete b;
  // With both items in front gone, the submenu has moved from index 2 to 0.
  EXPECT_EQ(menu.IndexOf(sub), 0);
}

TEST_F(MenuTest, ItemsAimedAtATextViewAreCarriedOutByIt) {
  RecorderWindow* window = NewWindow();
  Menus m = AddMenus(window);
  auto* copy = new BMenuItem("Copy", new BMessage(B_COPY), 'C');
  m.message->AddItem(copy);
  auto* body = new BTextView(BRect(0, 30, 300, 200), "Body", BRect(0, 0, 300, 0), B_FOLLOW_ALL,
                             B_WILL_DRAW | B_NAVIGABLE);
  window->AddChild(body);
  // Called after Copy was added, so that Copy is among the items being aimed at the body.
  ASSERT_EQ(m.message->SetTargetForItems(body), B_OK);
  body->SetText("quoted text");
  // Selects the six characters of "quoted", so cutting them leaves " text" with its leading space.
  // Copy is invoked first because Cut takes the selection away.
  body->Select(0, 6);
  ASSERT_EQ(InvokeMenuItem(window, {"Message", "Copy"}), B_OK);
  ASSERT_EQ(InvokeMenuItem(window, {"Message", "Cut"}), B_OK);
  EXPECT_TRUE(WaitFor([&] { return std::string(body->Text()) == " text"; }));
  EXPECT_TRUE(window->With(B_COPY).empty());
  EXPECT_TRUE(window->With(B_CUT).empty());
  // A read-only body copies but does not cut.
  body->MakeEditable(false);
  // Without a selection the cut would have nothing to remove, and unchanged text would prove
  // nothing about the read-only state.
  body->SelectAll();
  ASSERT_EQ(InvokeMenuItem(window, {"Message", "Cut"}), B_OK);
  ASSERT_TRUE(Settle(window));
  EXPECT_STREQ(body->Text(), " text");
}

TEST_F(MenuTest, ASubmenuLeftOrLostByItsItemLivesOnOnItsOwn) {
  // Taken out of its menu, a submenu is the caller's again and may go into another menu.
  BMenu menu("Window");
  BMenu other("Other");
  auto* sub = new BMenu("More");
  sub->AddItem(new BMenuItem("Next window", new BMessage('ANXW')));
  ASSERT_TRUE(menu.AddItem(sub));
  ASSERT_EQ(sub->Supermenu(), &menu);
  // The submenu itself is passed here, not the item that holds it; the item goes too, which leaves
  // the menu empty.
  EXPECT_TRUE(menu.RemoveItem(sub));
  EXPECT_EQ(menu.CountItems(), 0);
  EXPECT_EQ(sub->Supermenu(), nullptr);
  EXPECT_FALSE(menu.RemoveItem(sub));

  // Refused at a place out of range, it stays free as well.
  EXPECT_FALSE(menu.AddItem(sub, 5));
  EXPECT_EQ(sub->Supermenu(), nullptr);
  EXPECT_EQ(menu.CountItems(), 0);

  // Succeeds because neither the removal nor the refused add left sub tied to menu; its
  // Supermenu() was null both times.
  ASSERT_TRUE(other.AddItem(sub));
  EXPECT_EQ(sub->Supermenu(), &other);
  EXPECT_EQ(other.SubmenuAt(0), sub);

  // Deleted while an item holds it, the submenu leaves the item behind without it.
  BMenuItem* holder = other.ItemAt(0);
  // The menu's destructor has to detach it from its holder. Otherwise Submenu() and SubmenuAt(0)
  // would return a pointer to freed memory.
  delete sub;
  ASSERT_EQ(other.CountItems(), 1);
  EXPECT_EQ(other.ItemAt(0), holder);
  EXPECT_EQ(holder->Submenu(), nullptr);
  ASSERT_NE(holder->Action(), nullptr);
  // An item that has lost its submenu must remain an ordinary entry with a working action, not
  // turn into a separator.
  EXPECT_FALSE(holder->Action()->isSeparator());
  EXPECT_EQ(other.SubmenuAt(0), nullptr);
}
