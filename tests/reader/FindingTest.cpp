// Finding one's way with the real application: the area window's counts as mail is imported,
// read, marked read, deleted and cleaned away; Enter and a double click on an area; the chooser
// of areas; "Next new" across areas; and the search window.

#include <ctime>
#include <string>
#include <vector>

#include "ReaderFixture.h"
#include "import_packet_builder.h"
#include "interface/Button.h"
#include "interface/ListView.h"
#include "interface/MenuField.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "lists/AreaChooser.h"
#include "lists/AreaItem.h"
#include "lists/AreaList.h"
#include "lists/AreaWin.h"
#include "lists/HitList.h"
#include "lists/MsgItem.h"
#include "lists/MsgList.h"
#include "lists/SearchWin.h"
#include "maint/MaintLooper.h"
#include "maint/MaintWin.h"
#include "store/MailCatalog.h"
#include "testing/ControlDriver.h"
#include "tests/store/CatalogCounts.h"

// Fixture for the tests below. Its helpers look windows and rows up afresh at each call, since the
// reader changes them while a test runs, and the waiting ones poll through driver_ instead of
// trusting that a posted command has already taken effect.
class FindingTest : public ReaderTest {
 protected:
  // An area exists for the reader as a directory under "Areas". The tests make theirs before
  // StartReader; a directory that is already there does no harm.
  void MakeAreas(const std::vector<const char*>& names) {
    for (const char* name : names)
      std::filesystem::create_directories(programs_->Path("Areas") + "/" + name);
  }

  AreaWin* OpenAreaWindow() {
    Command(MSG_OPEN_AREA_WINDOW);
    auto* window = dynamic_cast<AreaWin*>(driver_->FindWindow("Mobek areas"));
    // EXPECT is used because ASSERT cannot return from a function with a value. A caller therefore
    // has to check the result for null itself before going on.
    EXPECT_NE(window, nullptr);
    return window;
  }
  // The row helpers below use the result at once, so the window passed to them must have an
  // AreaList named "areas".
  static AreaList* Areas(AreaWin* window) {
    return dynamic_cast<AreaList*>(TestDriver::FindView(window, "areas"));
  }
  static std::vector<std::string> RowNames(AreaWin* window) {
    std::vector<std::string> names;
    AreaList* list = Areas(window);
    for (int32 i = 0; i < list->CountItems(); ++i) names.emplace_back(list->NameAt(i));
    return names;
  }
  // The comparison is exact, letter case included, unlike the order of the rows. An area without a
  // row gives -1.
  static int32 RowIndex(AreaWin* window, const std::string& name) {
    AreaList* list = Areas(window);
    for (int32 i = 0; i < list->CountItems(); ++i)
      if (name == list->NameAt(i)) return i;
    return -1;
  }
  static Counts CountsOf(AreaWin* window, const std::string& name) {
    AreaItem* row = Areas(window)->RowOf(name);
    // A row that is absent or not counted yet gives a default Counts instead of a failure, so
    // ShowsCounts can start polling before a new area has joined the list.
    if (row == nullptr || !row->Counted()) return {};
    return {row->Messages(), row->Fresh()};
  }
  // Waits until the row of the area shows these counts.
  bool ShowsCounts(AreaWin* window, const std::string& name, Counts expected) {
    const bool shown = driver_->WaitFor([&] { return CountsOf(window, name) == expected; }, 10000);
    // A mismatch is recorded, but the test goes on. The counts printed are read again here, after
    // the wait has ended.
    EXPECT_TRUE(shown) << name << " shows " << CountsOf(window, name) << ", not " << expected;
    return shown;
  }

  // An empty name finds the list windows that have no area yet, which the tests use to get at an
  // unfilled window.
  std::vector<MsgListWin*> ListWindows(const std::string& area) const {
    std::vector<MsgListWin*> found;
    for (MsgListWin* window : WindowsOf<MsgListWin>()) {
      if (area == window->Area().name) found.push_back(window);
    }
    return found;
  }
  MsgListWin* SettledList(const std::string& area) {
    MsgListWin* list = nullptr;
    EXPECT_TRUE(driver_->WaitFor([&] {
      const std::vector<MsgListWin*> windows = ListWindows(area);
      // Set anew on each poll, so null is returned if the last poll found no window, an unsettled
      // one, or two windows on the same area. A settled window is thus also proof that the area
      // was not opened twice.
      list = windows.size() == 1 && windows[0]->IsSettled() ? windows[0] : nullptr;
      return list != nullptr;
    })) << "no list window of "
        << area;
    return list;
  }
  // Waits until the list's selected row has heard that its message was read.
  bool SelectedRead(MsgListWin* list) {
    return driver_->WaitFor([list] {
      const auto* row =
          static_cast<MsgItem*>(list->List()->ItemAt(list->List()->CurrentSelection()));
      // This holds at once for a row that was read before, so the tests first make sure with Shows
      // that the intended message is the one open.
      return list->IsSettled() && row != nullptr && (row->Flags() & MSGF_NEW) == 0;
    });
  }
  static std::string SelectedSubject(MsgListWin* list) {
    const auto* row = static_cast<MsgItem*>(list->List()->ItemAt(list->List()->CurrentSelection()));
    return row != nullptr ? row->Subject() : "<none>";
  }
  // The subject the current message window shows, once it shows `subject`.
  bool Shows(const std::string& subject) {
    const bool shown = driver_->WaitFor([&] {
      MsgWin* window = Current();
      // There may be no message window yet, so null counts as "not yet". The match is by subject
      // alone, which is why messages that a test tells apart this way need different subjects.
      return window != nullptr && subject == window->Message().subject;
    });
    EXPECT_TRUE(shown) << "the message window does not show " << subject;
    return shown;
  }
  // Does no waiting of its own for the list window; each use is followed by SettledList, which
  // does.
  void OpenArea(const char* name) {
    BMessage open(MSG_OPEN_AREA);
    open.AddString(SHOWN_AREA, name);
    Post(open);
  }
  static std::string StatusOf(BWindow* window) {
    auto* line = dynamic_cast<BStringView*>(TestDriver::FindView(window, "status"));
    // A missing line gives a marker text, so this can be polled inside WaitFor and printed when
    // the wait fails.
    return line != nullptr ? line->Text() : "<no status line>";
  }
};

// Counts are pairs of messages and new messages. The steps build on each other: kArea goes from
// {2, 2} through {2, 1} after reading one, {2, 0} after "All Read" and {1, 0} after the deletion
// to {0, 0} after maintenance, so a step cannot be moved or dropped without changing the pairs
// after it.
TEST_F(FindingTest, TheAreaWindowsCountsFollowImportReadingAllReadDeletingAndMaintenance) {
  MakeAreas({"NET_2_5020_1_7", "alpha.echo"});
  StartReader();
  const entry_ref first = SaveMessage("First");
  SaveMessage("Second");
  // Saved with flags 0, so it is not new: alpha.echo starts at {1, 0}, and this is a read message
  // for maintenance to take later.
  SaveMessage("Old one", "alpha.echo", 0);
  AreaWin* window = OpenAreaWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->Title(), "Mobek areas");
  // Netmail first, then by name with letter case aside.
  EXPECT_EQ(RowNames(window), (std::vector<std::string>{"NET_2_5020_1_7", "alpha.echo", kArea}));
  ShowsCounts(window, kArea, {2, 2});
  ShowsCounts(window, "alpha.echo", {1, 0});
  ShowsCounts(window, "NET_2_5020_1_7", {0, 0});

  // An import into a new area: the area joins the list with its counts.
  const FidoAddr boss = [] {
    FidoAddr address;
    address = "2:500/1.0";
    return address;
  }();
  FidoAddr point;
  point = "2:500/17.0";
  PacketBuilder packet;
  packet.Header(boss, point);
  for (const char* id : {"2:500/1 00000001", "2:500/1 00000002"}) {
    FixtureMessage message;
    message.from = boss;
    message.to = point;
    message.subject = "Imported";
    // The area is named here alone, in the AREA line of the text; MakeAreas did not create it, so
    // the import has to. The two messages differ only in their MSGID, and both must be counted.
    message.text = EchoText("IMPORTED.ECHO", id, "Brought by the mailer");
    packet.Message(message);
  }
  // The terminator's zero word has to follow the last message, and the file has to be in the
  // inbound directory before the import is asked for.
  ASSERT_TRUE(packet.Terminator().WriteTo(programs_->Path("Inbound") + "/0001.pkt"));
  // The import's summary goes to the exchange's status window, not to an alert.
  Command(MSG_IMPORT);
  ShowsCounts(window, "IMPORTED.ECHO", {2, 2});
  // Index 3 is the last of four rows, after the netmail area, alpha.echo and kArea.
  EXPECT_EQ(RowIndex(window, "IMPORTED.ECHO"), 3) << "in its place in the order";

  // Reading one.
  Post(WithRef(MSG_READ_MESSAGE, first));
  ASSERT_TRUE(Shows("First"));
  ShowsCounts(window, kArea, {2, 1});

  // "All Read" in the area's list.
  OpenArea(kArea);
  MsgListWin* list = SettledList(kArea);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(list, {"Message", "All Read"}), B_OK);
  ShowsCounts(window, kArea, {2, 0});

  // Deleting the message shown.
  driver_->AnswerAlert("Delete");
  // The alert's answer is set up before the item is invoked, so that it is ready when the alert
  // asks.
  ASSERT_EQ(ControlDriver::InvokeMenuItem(Current(), {"Message", "Delete message"}), B_OK);
  ShowsCounts(window, kArea, {1, 0});

  // Maintenance takes the old messages nothing keeps: the read ones.
  Command(MSG_OPEN_MAINT_WINDOW);
  std::vector<MaintWin*> maint = WindowsOf<MaintWin>();
  ASSERT_EQ(maint.size(), 1u);
  // The window is a looper with work of its own going on, so its clock is replaced under its lock.
  maint[0]->Lock();
  // Puts maintenance's idea of now 30 days, or 2,592,000 seconds, ahead. With 7 days to keep, the
  // messages saved above are then old enough to go, without any waiting.
  maint[0]->SetClock([] { return std::time(nullptr) + 30 * 24 * 3600; });
  maint[0]->Unlock();
  ASSERT_EQ(ControlDriver::RetypeText(ControlDriver::FindTextControl(maint[0], "Keep # days"), "7"),
            B_OK);
  ASSERT_EQ(ControlDriver::ClickButton(maint[0], "Maint"), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return !maint[0]->IsRunning(); }, 20000));
  ShowsCounts(window, kArea, {0, 0});
  ShowsCounts(window, "alpha.echo", {0, 0});
  // These are past the 7 days too but still new, so they stay: age alone does not remove a
  // message.
  ShowsCounts(window, "IMPORTED.ECHO", {2, 2});
  // Lets the maintenance loopers end before the fixture is taken down, so that none is still at
  // work on the store.
  ASSERT_TRUE(driver_->WaitFor([] { return MaintLooper::CountLive() == 0; }));
}

TEST_F(FindingTest, EnterOrADoubleClickOpensTheAreasListOrBringsItForward) {
  MakeAreas({"A.ECHO", "B.ECHO", "C.ECHO"});
  StartReader();
  AreaWin* window = OpenAreaWindow();
  ASSERT_NE(window, nullptr);
  AreaList* areas = Areas(window);
  ASSERT_EQ(ControlDriver::ClickRow(areas, RowIndex(window, "A.ECHO")), B_OK);
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Return), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(ListWindows("A.ECHO").size(), 1u);
  EXPECT_STREQ(ListWindows("A.ECHO")[0]->Title(), "A.ECHO");

  // Again: the same window comes forward, no second one opens.
  ASSERT_TRUE(ControlDriver::ActivateWindow(window));
  // The area window was made active again first. Without that, the check below that the list
  // becomes active could pass although Enter had not brought it forward.
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Return), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(ListWindows("A.ECHO").size(), 1u);
  EXPECT_TRUE(driver_->WaitFor([&] { return ListWindows("A.ECHO")[0]->IsActive(); }));

  // The final 2 makes this a double click. B.ECHO has no window yet and gets one, while the same
  // on A.ECHO further down must leave its single window as it is.
  ASSERT_EQ(ControlDriver::ClickRow(areas, RowIndex(window, "B.ECHO"), 0, 2), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(ListWindows("B.ECHO").size(), 1u);
  ASSERT_EQ(ControlDriver::ClickRow(areas, RowIndex(window, "A.ECHO"), 0, 2), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(ListWindows("A.ECHO").size(), 1u);

  // An empty list window is filled rather than a new one opened.
  Command(MSG_OPEN_LIST_WINDOW);
  // Counted with the empty window included. The same total afterwards, together with a window for
  // C.ECHO, shows that the empty one was filled.
  const size_t lists = WindowsOf<MsgListWin>().size();
  ASSERT_EQ(ControlDriver::ClickRow(areas, RowIndex(window, "C.ECHO"), 0, 2), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(WindowsOf<MsgListWin>().size(), lists);
  EXPECT_EQ(ListWindows("C.ECHO").size(), 1u);
  // Double clicks and Enter still edit the area they select, as a click does.
  EXPECT_EQ(ControlDriver::FieldText(window, "Your name"), "");
}

TEST_F(FindingTest, AnEmptyListOffersTheChooserWhichSelectsAsYouTypeAndOpensTheArea) {
  MakeAreas({"NET_2_5020_1_7", "RU.LINUX", "ru.fido", "SU.GENERAL"});
  StartReader();
  Command(MSG_OPEN_LIST_WINDOW);
  std::vector<MsgListWin*> empty = ListWindows("");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_NE(TestDriver::FindView(empty[0], "emptynote"), nullptr) << "the body says how to fill it";
  EXPECT_TRUE(ControlDriver::ReadMenuItem(empty[0], {"File", "Open area…"}).found);
  ASSERT_EQ(ControlDriver::ClickButton(empty[0], "Open area…"), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  auto* chooser = dynamic_cast<AreaChooser*>(driver_->FindWindow("Open area"));
  ASSERT_NE(chooser, nullptr);
  auto* rows = dynamic_cast<BListView*>(TestDriver::FindView(chooser, "areas"));
  ASSERT_NE(rows, nullptr);
  auto selected = [&] {
    const auto* row = dynamic_cast<BStringItem*>(rows->ItemAt(rows->CurrentSelection()));
    return std::string(row != nullptr ? row->Text() : "<none>");
  };
  EXPECT_EQ(selected(), "NET_2_5020_1_7") << "netmail first";
  BTextControl* field = ControlDriver::FindTextControl(chooser, "Area");
  ASSERT_NE(field, nullptr);
  struct Typed {
    const char* text;
    const char* selected;
  };
  // Typing ignores letter case and takes the first fitting row: "ru" gives ru.fido, which sorts
  // before RU.LINUX. "general" is found inside SU.GENERAL, and "zzz" clears the selection. The
  // last entry must select a row again, because the Enter after the loop opens whatever is
  // selected then.
  for (const Typed& typed :
       {Typed{"ru", "ru.fido"}, Typed{"RU.L", "RU.LINUX"}, Typed{"general", "SU.GENERAL"},
        Typed{"zzz", "<none>"}, Typed{"Ru.Li", "RU.LINUX"}}) {
    ASSERT_EQ(ControlDriver::RetypeText(field, typed.text), B_OK);
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_EQ(selected(), typed.selected) << typed.text;
  }
  ASSERT_EQ(ControlDriver::PressKey(chooser, Qt::Key_Return), B_OK);
  ASSERT_TRUE(driver_->WaitFor([this] { return driver_->FindWindow("Open area") == nullptr; }));
  // The empty window takes the area chosen, and says no more how to fill it.
  ASSERT_NE(SettledList("RU.LINUX"), nullptr);
  // Compares the window pointers, not just the area: it is the same window that has been filled,
  // not a second one in its place.
  EXPECT_EQ(ListWindows("RU.LINUX")[0], empty[0]);
  EXPECT_EQ(TestDriver::FindView(empty[0], "emptynote"), nullptr);
}

TEST_F(FindingTest, NextNewGoesOnToTheNextAreaWithNewMailAndSaysWhenThereIsNone) {
  MakeAreas({"A.ECHO", "B.ECHO", "C.ECHO"});
  StartReader();
  SaveMessage("A new", "A.ECHO");
  SaveMessage("A read", "A.ECHO", 0);
  SaveMessage("B read", "B.ECHO", 0);
  SaveMessage("C new 1", "C.ECHO");
  SaveMessage("C new 2", "C.ECHO");
  // The catalog is flushed before each step here that has to look beyond the current area, so that
  // the step does not work from a state older than the messages just saved or read.
  ASSERT_TRUE(MailCatalog::Flush());
  OpenArea("A.ECHO");
  MsgListWin* a = SettledList("A.ECHO");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(ControlDriver::ClickRow(a->List(), 0), B_OK);  // "A new" sorts first
  ASSERT_TRUE(Shows("A new"));
  // The message has to be marked read before going on. One left new in A.ECHO would spoil the
  // later step that expects no new mail in any area.
  ASSERT_TRUE(SelectedRead(a));
  ASSERT_TRUE(MailCatalog::Flush());

  // Past A's last new message: on to C's first, B having none.
  ASSERT_EQ(ControlDriver::InvokeMenuItem(Current(), {"Message", "Next new message"}), B_OK);
  MsgListWin* c = SettledList("C.ECHO");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(Shows("C new 1"));
  // The list's selection has to move along with the message window, so both are checked.
  EXPECT_EQ(SelectedSubject(c), "C new 1");
  // B.ECHO holds a read message only; it must be passed over without a list window being opened
  // for it.
  EXPECT_TRUE(ListWindows("B.ECHO").empty());
  ASSERT_TRUE(SelectedRead(c));
  ASSERT_EQ(ControlDriver::InvokeMenuItem(Current(), {"Message", "Next new message"}), B_OK);
  ASSERT_TRUE(Shows("C new 2"));
  ASSERT_TRUE(SelectedRead(c));
  ASSERT_TRUE(MailCatalog::Flush());

  // No new mail anywhere: the list says so, and nothing else moves.
  ASSERT_EQ(ControlDriver::InvokeMenuItem(Current(), {"Message", "Next new message"}), B_OK);
  // The answer appears in the status line of C.ECHO's list, the one the current message belongs
  // to. It comes some time after the command, hence the wait.
  EXPECT_TRUE(driver_->WaitFor([&] { return StatusOf(c) == "No new mail in any area."; }))
      << StatusOf(c);
  EXPECT_EQ(SelectedSubject(c), "C new 2");

  // "Next area with new mail" on its own: a new message in B is found from C.
  SaveMessage("B new", "B.ECHO");
  ASSERT_TRUE(MailCatalog::Flush());
  // Invoked on the list window this time, not on the message window.
  ASSERT_EQ(ControlDriver::InvokeMenuItem(c, {"Message", "Next area with new mail"}), B_OK);
  MsgListWin* b = SettledList("B.ECHO");
  ASSERT_NE(b, nullptr);
  // B.ECHO also has a read message, so this shows that the command lands on the new one and not
  // just on any row of the area.
  EXPECT_TRUE(driver_->WaitFor([&] { return SelectedSubject(b) == "B new"; }));
  ASSERT_TRUE(Shows("B new"));
}

TEST_F(FindingTest, FindLooksInHeadersAndTextOfOneAreaOrAllAndOpensAHitLikeARow) {
  MakeAreas({"RU.ECHO", "EN.ECHO"});
  StartReader();
  // The strings are copied into fixed-size fields and have to fit, counting two bytes for a
  // Cyrillic letter in UTF-8. A failed ASSERT in here leaves the lambda but not the test.
  auto save = [this](const char* area, const char* from, const char* subject, const char* body) {
    FidoMessage msg;
    std::strcpy(msg.area, area);
    std::strcpy(msg.from, from);
    std::strcpy(msg.to, "Всем");
    std::strcpy(msg.subject, subject);
    msg.fromAddr = "2:5020/1.0";
    // All three messages bear the same time, so the time gives them no order among themselves.
    msg.written = 1700000000;
    msg.flags = MSGF_NEW;
    ASSERT_EQ(msg.SetBody(body, std::strlen(body)), B_OK);
    ASSERT_EQ(msg.Save(), B_OK);
  };
  save("RU.ECHO", "Пётр Иванов", "Привет всем", "Сегодня ЖАРКО на улице.\n");
  save("RU.ECHO", "Анна", "Погода", "И вам привет, жарко!\n");
  save("EN.ECHO", "Ann Smith", "Привет from abroad", "Hot weather here.\n");
  ASSERT_TRUE(MailCatalog::Flush());
  OpenArea("RU.ECHO");
  MsgListWin* list = SettledList("RU.ECHO");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(list, {"Message", "Find…"}), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  auto* search = dynamic_cast<SearchWin*>(driver_->FindWindow("Mobek search"));
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(ControlDriver::MarkedLabel(ControlDriver::FindMenuField(search, "Area")), "RU.ECHO")
      << "the area of the window it was chosen in";

  struct Case {
    const char* text;
    const char* in;
    const char* words;
    const char* area;
    std::vector<std::string> subjects;  // newest first, as the hits come
  };
  // In the first case the second message has the word in its text only and the third lies in
  // another area, so one hit is left. "ЖАРКО НА" as a phrase misses the second message, where
  // "жарко" ends the sentence. All three are addressed to "Всем", so in the case for "To" it is
  // the area that narrows the hits to one. The mixed letter case checks that Cyrillic is compared
  // with case aside.
  const Case cases[] = {
      {"привет", "Subject", "All words", "RU.ECHO", {"Привет всем"}},
      {"ПРИВЕТ", "Subject", "All words", "All areas", {"Привет всем", "Привет from abroad"}},
      {"жарко", "Text", "All words", "RU.ECHO", {"Привет всем", "Погода"}},
      {"ЖАРКО НА", "Text", "Phrase", "All areas", {"Привет всем"}},
      {"пётр", "From", "All words", "All areas", {"Привет всем"}},
      {"всем", "To", "All words", "EN.ECHO", {"Привет from abroad"}},
      {"холодно", "Text", "All words", "All areas", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    // The search window is used again for each case, so all four settings are made each time; one
    // left out would carry over from the case before.
    ASSERT_EQ(ControlDriver::RetypeText(ControlDriver::FindTextControl(search, "Find"), test.text),
              B_OK);
    ASSERT_EQ(ControlDriver::InvokeMenuItem(search, {"In", test.in}), B_OK);
    ASSERT_EQ(ControlDriver::InvokeMenuItem(search, {"Words", test.words}), B_OK);
    ASSERT_EQ(ControlDriver::InvokeMenuItem(search, {"Area", test.area}), B_OK);
    ASSERT_EQ(ControlDriver::ClickButton(search, "Find"), B_OK);
    // The search goes on after the click, and the hits are read once it has ended.
    ASSERT_TRUE(driver_->WaitFor([&] { return !search->IsSearching(); }));
    std::vector<std::string> subjects;
    HitList* hits = search->Hits();
    for (int32 i = 0; i < hits->CountItems(); ++i)
      subjects.push_back(static_cast<HitItem*>(hits->ItemAt(i))->Hit().subject);
    // Both sides are sorted, so the comparison is about which messages are found, not about their
    // order.
    std::sort(subjects.begin(), subjects.end());
    std::vector<std::string> expected = test.subjects;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(subjects, expected);
    // The wording follows the number: "Nothing found." for none, "1 message found." for one, "2
    // messages found." for two.
    EXPECT_EQ(std::string(search->Status()),
              expected.empty()
                  ? "Nothing found."
                  : std::to_string(expected.size()) +
                        (expected.size() == 1 ? " message found." : " messages found."));
  }

  // A hit opens as a row of a list does: in a message window, with its area.
  ASSERT_EQ(ControlDriver::RetypeText(ControlDriver::FindTextControl(search, "Find"), "abroad"),
            B_OK);
  // Words and area keep the last case's values, "All words" and "All areas"; without the latter
  // this search would need its area set to reach EN.ECHO.
  ASSERT_EQ(ControlDriver::InvokeMenuItem(search, {"In", "Subject"}), B_OK);
  // Enter starts the search here, where the cases above used the button.
  ASSERT_EQ(ControlDriver::PressKey(search, Qt::Key_Return), B_OK);
  // The last case found nothing, so a count of 1 can only come from this search and not from hits
  // left over.
  ASSERT_TRUE(driver_->WaitFor(
      [&] { return !search->IsSearching() && search->Hits()->CountItems() == 1; }));
  auto* hit = static_cast<HitItem*>(search->Hits()->ItemAt(0));
  EXPECT_EQ(hit->Hit().area, "EN.ECHO");
  EXPECT_EQ(hit->Hit().from, "Ann Smith");
  ASSERT_EQ(ControlDriver::ClickRow(search->Hits(), 0), B_OK);
  ASSERT_TRUE(Shows("Привет from abroad"));
  // The hit lies outside RU.ECHO, the area the search was opened from, so its own area has to come
  // along with it.
  EXPECT_STREQ(Current()->Message().area, "EN.ECHO");
}

// The pictures of the area window and of search hits in docs/: run with MOBEK_SCREENSHOT_DIR
// set to write them (under Xvfb for the desktop's own rendering); without it the case is
// skipped.
TEST_F(FindingTest, Screenshots) {
  const char* dir = std::getenv("MOBEK_SCREENSHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "MOBEK_SCREENSHOT_DIR not set";
  MakeAreas({"NET_2_5020_1_7", "RU.FIDO", "RU.LINUX", "SU.GENERAL", "ru.unix.bsd", "N5020.SYSOP"});
  StartReader();
  struct Sample {
    const char* area;
    const char* from;
    const char* subject;
    const char* body;
    uint16 flags;
  };
  // Six of the eight bodies contain "жарко" in some letter case; the first sample and the second
  // one of RU.LINUX do not. RU.FIDO has three messages, two of them new. The checks below rely on
  // both figures, so a changed sample may need them changed too.
  const Sample samples[] = {
      {"NET_2_5020_1_7", "Сергей Кузнецов", "Встреча поинтов", "Приходи в субботу.\n", MSGF_NEW},
      {"RU.FIDO", "Пётр Иванов", "Привет всем", "Сегодня ЖАРКО, а линк держится.\n", MSGF_NEW},
      {"RU.FIDO", "Анна Смирнова", "Re: Привет всем", "И вам привет! Жарко и у нас.\n", MSGF_NEW},
      {"RU.FIDO", "Oleg Popov", "Re: Привет всем", "Жарко, но binkd работает.\n", 0},
      {"RU.LINUX", "Denis Novikov", "Ядро 6.1 и жаркое лето", "Собрал ядро, жарко.\n", 0},
      {"RU.LINUX", "Мария Козлова", "Re: Ядро 6.1", "У меня тоже.\n", 0},
      {"SU.GENERAL", "Boris Lebedev", "Погода", "Жарко в Москве, +35.\n", MSGF_NEW},
      {"ru.unix.bsd", "Ivan Petrov", "FreeBSD и жара", "Сервер перегрелся: жарко.\n", 0},
  };
  time_t written = 1719800000;
  for (const Sample& sample : samples) {
    FidoMessage msg;
    std::strcpy(msg.area, sample.area);
    std::strcpy(msg.from, sample.from);
    std::strcpy(msg.to, "All");
    std::strcpy(msg.subject, sample.subject);
    msg.fromAddr = "2:5020/1.0";
    // Moves the time on by an hour and stores it in one step, so the samples have distinct times
    // in the order of the table, the first at 1719803600.
    msg.written = written += 3600;
    msg.flags = sample.flags;
    ASSERT_EQ(msg.SetBody(sample.body, std::strlen(sample.body)), B_OK);
    ASSERT_EQ(msg.Save(), B_OK);
  }
  ASSERT_TRUE(MailCatalog::Flush());
  AreaWin* window = OpenAreaWindow();
  ASSERT_NE(window, nullptr);
  // Waits for the counts so that the picture does not show the area before it has been counted.
  ShowsCounts(window, "RU.FIDO", {3, 2});
  ASSERT_EQ(ControlDriver::ClickRow(Areas(window), RowIndex(window, "RU.FIDO")), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_TRUE(driver_->GrabPng(window, std::string(dir) + "/area-window-counts.png"));

  OpenArea("RU.FIDO");
  MsgListWin* list = SettledList("RU.FIDO");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(list, {"Message", "Find…"}), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  auto* search = dynamic_cast<SearchWin*>(driver_->FindWindow("Mobek search"));
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(ControlDriver::RetypeText(ControlDriver::FindTextControl(search, "Find"), "жарко"),
            B_OK);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(search, {"In", "Text"}), B_OK);
  ASSERT_EQ(ControlDriver::InvokeMenuItem(search, {"Area", "All areas"}), B_OK);
  ASSERT_EQ(ControlDriver::ClickButton(search, "Find"), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return !search->IsSearching(); }));
  // Makes sure that the hits are complete before the picture is taken.
  ASSERT_EQ(search->Hits()->CountItems(), 6);
  ASSERT_TRUE(driver_->GrabPng(search, std::string(dir) + "/search-hits.png"));

  Command(MSG_OPEN_LIST_WINDOW);
  // RU.FIDO's list is open as well, but it has an area, so the empty name finds just the window
  // opened by the command above.
  ASSERT_EQ(ListWindows("").size(), 1u);
  ASSERT_TRUE(driver_->GrabPng(ListWindows("")[0], std::string(dir) + "/list-window-empty.png"));
  Command(MSG_CHOOSE_AREA);
  BWindow* chooser = driver_->FindWindow("Open area");
  ASSERT_NE(chooser, nullptr);
  // Part of a name in small letters, so that the picture shows the chooser picking out RU.LINUX
  // while one types.
  ASSERT_EQ(ControlDriver::TypeText(ControlDriver::FindTextControl(chooser, "Area"), "ru.l", false),
            B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_TRUE(driver_->GrabPng(chooser, std::string(dir) + "/area-chooser.png"));
}
