// The message list window: reading an area, the four moves, "All Read", drops (forwarding and
// folders), the store's notifications while the user reads, writing a new message, and the
// values it keeps in the settings across runs.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "ListsFixture.h"
#include "lists/CmpItems.h"
#include "storage/Node.h"
#include "store/AttrNames.h"
#include "store/FidoArea.h"
#include "store/Settings.h"
#include "testing/ControlDriver.h"

namespace fs = std::filesystem;

using MsgListWinTest = ListsTest;

TEST_F(MsgListWinTest, ReadsTheMessageFilesOfTheAreaSortedAndNothingElse) {
  MakeArea("FIDO", "Ivan Petrov");
  Store("FIDO", {.subject = "Zulu"});
  Store("FIDO", {.subject = "Re: Zebra", .to = "IVAN PETROV"});
  Store("FIDO", {.subject = "apple"});
  // Not messages: a plain file, a folder and a link to a message file.
  std::ofstream(areas_ + "/FIDO/notes.txt") << "not a message";
  fs::create_directory(areas_ + "/FIDO/folder");
  const std::string linked = Store("FIDO", {.subject = "linked"});
  fs::rename(areas_ + "/FIDO/" + linked, root_ + "/outside");
  fs::create_symlink(root_ + "/outside", areas_ + "/FIDO/link");

  MsgListWin* window = OpenArea("FIDO");
  EXPECT_STREQ(window->Title(), "FIDO");
  EXPECT_EQ(Subjects(window), (std::vector<std::string>{"Re: Zebra", "Zulu", "apple"}));
  EXPECT_EQ(window->List()->CurrentSelection(0), -1);
  EXPECT_TRUE(Row(window, 0)->ToUser());
  EXPECT_FALSE(Row(window, 1)->ToUser());
  EXPECT_TRUE(ShownByApp().empty());
}

TEST_F(MsgListWinTest, TheFourMovesAtTheEndsAndWithNothingSelected) {
  MakeArea("FIDO");
  std::vector<std::string> ids;
  // Rows: a (new), b, c (new), d.
  ids.push_back(Store("FIDO", {.subject = "a", .flags = MSGF_NEW}));
  ids.push_back(Store("FIDO", {.subject = "b"}));
  ids.push_back(Store("FIDO", {.subject = "c", .flags = MSGF_NEW}));
  ids.push_back(Store("FIDO", {.subject = "d"}));
  const struct Case {
    const char* name;
    int32 before;  // the selected row, -1 for none
    uint32 what;
    int32 after;
    bool sent;
  } cases[] = {
      {"next, nothing selected", -1, 'ANMS', 0, true},
      {"next", 1, 'ANMS', 2, true},
      {"next at the last row", 3, 'ANMS', 3, false},
      {"previous", 2, 'APMS', 1, true},
      {"previous at the first row", 0, 'APMS', 0, false},
      {"previous, nothing selected", -1, 'APMS', 0, true},
      {"next new, nothing selected", -1, 'ANNM', -1, false},
      {"next new from a new row", 2, 'ANNM', 2, false},
      {"next new", 1, 'ANNM', 2, true},
      {"next new past the last new", 3, 'ANNM', 3, false},
      {"previous new", 3, 'APNM', 2, true},
      {"previous new from b", 1, 'APNM', 0, true},
      {"previous new, nothing selected", -1, 'APNM', -1, false},
  };
  MsgListWin* window = OpenArea("FIDO");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->Lock();
    if (c.before >= 0)
      window->List()->Select(c.before);
    else
      window->List()->DeselectAll();
    window->Unlock();
    ASSERT_TRUE(driver_->RunUntilIdle());
    const size_t shown = ShownByApp().size();
    window->PostMessage(c.what);
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_EQ(window->List()->CurrentSelection(0), c.after);
    ASSERT_EQ(ShownByApp().size(), shown + (c.sent ? 1 : 0));
    if (c.sent) {
      EXPECT_EQ(ShownByApp().back(), ids[static_cast<size_t>(c.after)]);
    }
  }
}

TEST_F(MsgListWinTest, TheMovesAnswerTheMessageWindowsKeysHereToo) {
  MakeArea("FIDO");
  // Rows: a (new), b, c (new), d.
  Store("FIDO", {.subject = "a", .flags = MSGF_NEW});
  Store("FIDO", {.subject = "b"});
  Store("FIDO", {.subject = "c", .flags = MSGF_NEW});
  Store("FIDO", {.subject = "d"});
  const struct Case {
    const char* name;
    int32 before;
    char key;
    uint32 modifiers;
    int32 after;
  } cases[] = {
      {"next message", 1, '.', 0, 2},
      {"previous message", 1, ',', 0, 0},
      {"next new message", 1, '.', B_CONTROL_KEY, 2},
      {"previous new message", 3, ',', B_CONTROL_KEY, 2},
  };
  MsgListWin* window = OpenArea("FIDO");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->Lock();
    window->List()->Select(c.before);
    window->Unlock();
    ASSERT_TRUE(driver_->RunUntilIdle());
    driver_->PressShortcut(window, c.key, c.modifiers);
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_EQ(window->List()->CurrentSelection(0), c.after);
  }
}

TEST_F(MsgListWinTest, AllReadWritesThroughTheStoreAndRowsShowWhatTheFilesHold) {
  MakeArea("FIDO", "Ivan Petrov");
  const std::string exported = Store("FIDO", {.subject = "a", .flags = MSGF_NEW | MSGF_EXPORT});
  const std::string mine = Store("FIDO", {.subject = "b", .to = "ivan PETROV", .flags = MSGF_NEW});
  const std::string other = Store("FIDO", {.subject = "c", .to = "Somebody", .flags = MSGF_NEW});
  const std::string read = Store("FIDO", {.subject = "d", .flags = MSGF_KEEP});
  // Gone behind the store's back: its write fails, and its row must not pretend otherwise.
  const std::string vanished = Store("FIDO", {.subject = "e", .flags = MSGF_NEW});
  auto* watcher = new RecordingMsgWin();
  MsgListWin* window = OpenArea("FIDO");
  ASSERT_EQ(Flags(window), (std::vector<std::string>{"NE___", "N____", "N____", "___K_", "N____"}));
  ASSERT_EQ(::unlink((areas_ + "/FIDO/" + vanished).c_str()), 0);
  const size_t heard = watcher->Count('mchg');

  driver_->AnswerAlert("Mark Read");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"Message", "All Read"}), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Flags(window)[0] == "_E___"; }));
  ASSERT_TRUE(driver_->WaitFor([&] { return watcher->Count('mchg') == heard + 3; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Flags(window), (std::vector<std::string>{"_E___", "__U__", "_____", "___K_", "N____"}));
  EXPECT_EQ(FileFlags("FIDO", exported), MSGF_EXPORT);
  EXPECT_EQ(FileFlags("FIDO", mine), MSGF_UNANSWERED);
  EXPECT_EQ(FileFlags("FIDO", other), 0);
  EXPECT_EQ(FileFlags("FIDO", read), MSGF_KEEP);
  // The export query's attribute is still there for the exported one.
  BNode node((areas_ + "/FIDO/" + exported).c_str());
  char value[4] = {};
  EXPECT_EQ(node.ReadAttr(FLAGEXPORT, B_STRING_TYPE, 0, value, sizeof value), 2);
  // Nothing was selected, so nothing was shown.
  EXPECT_TRUE(ShownByApp().empty());
}

TEST_F(MsgListWinTest, ReadingAMessageTurnsItsNIntoAnUnderscore) {
  MakeArea("FIDO", "Ivan Petrov");
  const std::string mine = Store("FIDO", {.subject = "a", .to = "Ivan Petrov", .flags = MSGF_NEW});
  MsgListWin* window = OpenArea("FIDO");
  ASSERT_EQ(Flags(window), (std::vector<std::string>{"N____"}));
  // What the message window does when it shows the message.
  FidoMessage msg;
  ASSERT_EQ(msg.Load("FIDO", mine.c_str()), B_OK);
  msg.flags = static_cast<uint16>((msg.flags & ~MSGF_NEW) | MSGF_UNANSWERED);
  ASSERT_EQ(msg.UpdateFlags(), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Flags(window)[0] == "__U__"; }));
}

TEST_F(MsgListWinTest, ArrivingRowsTakeTheirSortedPlaceAndTheSelectionStaysWithItsMessage) {
  MakeArea("FIDO", "Ivan Petrov");
  const std::string shown = Store("FIDO", {.subject = "m", .written = 10});
  const std::string selected = Store("FIDO", {.subject = "p", .written = 10});
  Store("FIDO", {.subject = "t", .written = 10});
  // A message window of the area, which the list's selection goes to.
  entry_ref shownRef = RefFor(areas_ + "/FIDO/" + shown);
  auto* writing = new RecordingMsgWin(&shownRef);
  MsgListWin* window = OpenArea("FIDO");
  window->Lock();
  window->List()->Select(1);
  window->Unlock();
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(writing->Count('ARMS'), 1u);

  // An import on a thread of its own, as the importer runs: rows before, after and equal to
  // the selected one, of other areas and of this area in another letter case.
  MakeArea("OTHER");
  MakeArea("fido");
  std::thread importer([this] {
    const char* subjects[] = {"a", "Re: p", "z", "Re: b", "p", "q", "AW: c", "n"};
    time_t written = 5;
    for (const char* subject : subjects) {
      Store("FIDO", {.subject = subject, .written = written++, .to = "IVAN PETROV"});
      Store("OTHER", {.subject = subject});
      Store("fido", {.subject = subject});
    }
  });
  importer.join();
  ASSERT_TRUE(driver_->WaitFor([&] { return window->List()->CountItems() == 11; }));
  ASSERT_TRUE(Settle(window));
  const std::vector<std::string> live = Subjects(window);
  EXPECT_EQ(live, (std::vector<std::string>{"a", "Re: b", "AW: c", "m", "n", "Re: p", "p", "p", "q",
                                            "t", "z"}));
  // The same message is still selected, and nobody was sent anything more.
  EXPECT_EQ(Row(window, window->List()->CurrentSelection(0))->MsgId(), selected);
  EXPECT_EQ(writing->Count('ARMS'), 1u);
  EXPECT_TRUE(ShownByApp().empty());
  // The same order as a full read, and a message that arrived addressed to the user in another
  // letter case is marked at once, as a read marks it.
  std::vector<bool> marked;
  for (int32 i = 0; i < window->List()->CountItems(); i++)
    marked.push_back(Row(window, i)->ToUser());
  window->Lock();
  window->ReadMsgs();
  window->Unlock();
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Subjects(window), live);
  std::vector<bool> reread;
  for (int32 i = 0; i < window->List()->CountItems(); i++)
    reread.push_back(Row(window, i)->ToUser());
  EXPECT_EQ(marked, reread);
  EXPECT_EQ(std::count(marked.begin(), marked.end(), true), 8);
}

TEST_F(MsgListWinTest, DeletingAnotherRowKeepsTheSelectionDeletingTheSelectedShowsTheNext) {
  MakeArea("FIDO");
  std::vector<std::string> ids;
  for (const char* subject : {"a", "b", "c", "d"})
    ids.push_back(Store("FIDO", {.subject = subject}));
  MsgListWin* window = OpenArea("FIDO");
  window->Lock();
  window->List()->Select(2);  // c
  window->Unlock();
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(ShownByApp().size(), 1u);
  auto remove = [&](const std::string& id) {
    FidoMessage msg;
    ASSERT_EQ(msg.LoadHeader("FIDO", id.c_str()), B_OK);
    ASSERT_EQ(msg.Delete(), B_OK);
    ASSERT_TRUE(Settle(window));
  };
  remove(ids[0]);  // a row above the selection
  EXPECT_EQ(Subjects(window), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_STREQ(Row(window, window->List()->CurrentSelection(0))->Subject(), "c");
  EXPECT_EQ(ShownByApp().size(), 1u);
  remove(ids[2]);  // the selected row: the one after it is shown
  EXPECT_STREQ(Row(window, window->List()->CurrentSelection(0))->Subject(), "d");
  ASSERT_EQ(ShownByApp().size(), 2u);
  EXPECT_EQ(ShownByApp().back(), ids[3]);
  remove(ids[3]);  // the selected last row: nothing afresh
  EXPECT_EQ(window->List()->CurrentSelection(0), -1);
  EXPECT_EQ(ShownByApp().size(), 2u);
  // A notice of another area, or of this one in other letters, changes nothing.
  BMessage notice('mdel');
  notice.AddString("Area", "fido");
  notice.AddString("MsgID", ids[1].c_str());
  window->PostMessage(&notice);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(Subjects(window), (std::vector<std::string>{"b"}));
}

// GCC 12 takes a string concatenation inside the standard library for an overlapping copy
// (-Wrestrict); it is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST_F(MsgListWinTest, NotificationsDuringAReadWaitForItsRows) {
  MakeArea("FIDO");
  std::vector<std::string> ids;
  for (int i = 0; i < 1500; i++) ids.push_back(Store("FIDO", {.subject = "s" + std::to_string(i)}));
  entry_ref ref = RefFor(areas_ + "/FIDO");
  auto* window = new MsgListWin(nullptr, &ref);
  // Before the window had a chance to take in any row: one message goes, one arrives.
  FidoMessage gone;
  ASSERT_EQ(gone.LoadHeader("FIDO", ids[7].c_str()), B_OK);
  ASSERT_EQ(gone.Delete(), B_OK);
  const std::string late = Store("FIDO", {.subject = "late"});
  ASSERT_TRUE(Settle(window));
  ASSERT_EQ(window->List()->CountItems(), 1500);
  std::vector<std::string> names;
  for (int32 i = 0; i < window->List()->CountItems(); i++) names.push_back(Row(window, i)->MsgId());
  EXPECT_EQ(std::count(names.begin(), names.end(), late), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), ids[7]), 0);
  std::vector<std::string> subjects = Subjects(window);
  std::vector<std::string> keys;
  for (const std::string& s : subjects) keys.push_back(SortKey(s.c_str()));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return CompareNatural(a.c_str(), b.c_str()) < 0;
  }));
}
#pragma GCC diagnostic pop

// The local time zone for the length of a test.
class LocalTimeZone {
 public:
  explicit LocalTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalTimeZone() {
    if (saved_.has_value()) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(MsgListWinTest, DropsForwardFromOtherAreasAndShowFolders) {
  const LocalTimeZone utc("UTC0");
  MakeArea("FIDO", "Jörg Point");
  {
    FidoArea fido;
    ASSERT_EQ(fido.Load("FIDO"), B_OK);
    fido.yourAddr = "2:500/17.3";
    ASSERT_EQ(fido.Save(), B_OK);
  }
  MakeArea("RU.OTHER");
  const std::string own = Store("FIDO", {.subject = "own"});
  const std::string body =
      "\x01MSGID: 2:5020/1 12345678\n\x01REPLY: 2:5020/2 87654321\nHello All,\n"
      "a line --- with dashes inside\n---\n--- Old tosser 1.0\n * Origin: Far away (2:5020/1)\n"
      "SEEN-BY: 5020/1 2 3\n\x01PATH: 5020/1\n";
  const std::string foreign =
      Store("RU.OTHER", {.subject = "Forward me", .flags = MSGF_NEW, .body = body});
  MsgListWin* window = OpenArea("FIDO");
  ASSERT_EQ(window->List()->CountItems(), 1);

  // A message of its own area: nothing happens.
  driver_->DropFiles(window, window->List(), {areas_ + "/FIDO/" + own});
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(window->List()->CountItems(), 1);
  EXPECT_STREQ(window->Title(), "FIDO");

  // The drop asks first; "Cancel" forwards nothing.
  driver_->AnswerAlert("Cancel");
  driver_->DropFiles(window, window->List(), {areas_ + "/RU.OTHER/" + foreign});
  ASSERT_TRUE(driver_->WaitFor([&] { return driver_->Alerts().size() == 1; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(driver_->Alerts()[0].text, "Forward the message to FIDO?");
  EXPECT_EQ(driver_->Alerts()[0].buttons, (std::vector<std::string>{"Forward", "Cancel"}));
  EXPECT_EQ(window->List()->CountItems(), 1);

  // The same message of another area twice: two forwards of the user's, for export.
  for (int i = 0; i < 2; i++) {
    driver_->AnswerAlert("Forward");
    driver_->DropFiles(window, window->List(), {areas_ + "/RU.OTHER/" + foreign});
  }
  ASSERT_TRUE(driver_->WaitFor([&] { return window->List()->CountItems() == 3; }));
  std::vector<std::string> copies;
  for (const auto& entry : fs::directory_iterator(areas_ + "/FIDO"))
    if (entry.path().filename() != own) copies.push_back(entry.path().filename());
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0], copies[1]);
  for (const std::string& copy : copies) {
    SCOPED_TRACE(copy);
    FidoMessage msg;
    ASSERT_EQ(msg.Load("FIDO", copy.c_str()), B_OK);
    EXPECT_EQ(msg.flags, MSGF_EXPORT);
    EXPECT_STREQ(msg.subject, "Forward me");
    // The user's message, not the author's, under a MSGID of the user's address.
    EXPECT_STREQ(msg.from, "Jörg Point");
    EXPECT_STREQ(msg.fromAddr.ToText(), "2:500/17.3");
    EXPECT_STREQ(msg.to, "All");
    EXPECT_EQ(std::string(msg.msgId).rfind("2:500\\17.3 ", 0), 0u) << msg.msgId;
    EXPECT_STREQ(msg.reply, "");
    EXPECT_STREQ(msg.charSet, "");
    EXPECT_STREQ(msg.body,
                 "* Forwarded from RU.OTHER by Jörg Point (2:500/17.3)\n"
                 "* From: Ivan Petrov (2:5020/1.0)\n* To: All\n* Subject: Forward me\n"
                 "* Date: 09 Sep 2001 01:46:40\n\n"
                 "Hello All,\na line --- with dashes inside\n-+-\n-+- Old tosser 1.0\n"
                 " + Origin: Far away (2:5020/1)\n");
  }
  EXPECT_TRUE(fs::exists(areas_ + "/RU.OTHER/" + foreign));

  // A folder from outside the mail directory: shown under its name, its messages only.
  const std::string outside = root_ + "/Elsewhere";
  fs::create_directory(outside);
  fs::copy_file(areas_ + "/RU.OTHER/" + foreign, outside + "/copied");
  {
    // The copy of the file takes its attributes too: copy them by hand where copy_file did not.
    BNode from((areas_ + "/RU.OTHER/" + foreign).c_str());
    BNode to((outside + "/copied").c_str());
    std::vector<std::string> names;
    from.GetAttrNames(&names);
    for (const std::string& name : names) {
      char value[4096];
      attr_info info;
      from.GetAttrInfo(name.c_str(), &info);
      const ssize_t n = from.ReadAttr(name.c_str(), info.type, 0, value, sizeof value);
      to.WriteAttr(name.c_str(), info.type, 0, value, static_cast<size_t>(n));
    }
  }
  std::ofstream(outside + "/readme") << "plain";
  driver_->DropFiles(window, window->List(), {outside});
  ASSERT_TRUE(Settle(window));
  EXPECT_STREQ(window->Title(), "Elsewhere");
  EXPECT_EQ(Subjects(window), (std::vector<std::string>{"Forward me"}));
  // Neither a message of another area nor a folder: ignored.
  driver_->DropFiles(window, window->List(), {outside + "/readme"});
  ASSERT_TRUE(Settle(window));
  EXPECT_STREQ(window->Title(), "Elsewhere");
}

TEST_F(MsgListWinTest, AForwardThatCannotBeSavedSaysSo) {
  MakeArea("RU.OTHER");
  const std::string foreign = Store("RU.OTHER", {.subject = "x"});
  auto* window = new MsgListWin(nullptr, nullptr);  // no area yet
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_STREQ(window->Title(), "Mobek area window");
  driver_->AnswerAlert("OK");
  driver_->DropFiles(window, window->List(), {areas_ + "/RU.OTHER/" + foreign});
  ASSERT_TRUE(driver_->WaitFor([&] { return !driver_->Alerts().empty(); }));
  EXPECT_EQ(driver_->Alerts()[0].title, "Mobek");
  EXPECT_EQ(driver_->Alerts()[0].text, "Error forwarding message");
  EXPECT_EQ(driver_->Alerts()[0].buttons, (std::vector<std::string>{"OK"}));
}

TEST_F(MsgListWinTest, WriteNewMessageCarriesTheAreaAndOtherCommandsGoToTheApplication) {
  MakeArea("FIDO");
  MsgListWin* window = OpenArea("FIDO");
  window->PostMessage('AWRT');
  window->PostMessage('AIMP');
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(app_->Count('AWRT'), 1u);
  ASSERT_EQ(app_->Count('AIMP'), 1u);
  entry_ref ref;
  for (const BMessage& m : app_->received) {
    if (m.what == 'AWRT') {
      ASSERT_EQ(m.FindRef("refs", &ref), B_OK);
    }
  }
  EXPECT_EQ(ref.Path(), areas_ + "/FIDO");
}

TEST_F(MsgListWinTest, KeepsItsAreaFrameAndSelectionAcrossRuns) {
  MakeArea("FIDO");
  MakeArea("GONE");
  std::vector<std::string> ids;
  for (const char* subject : {"a", "b", "c"}) ids.push_back(Store("FIDO", {.subject = subject}));
  BRect frame(40, 60, 539, 359);
  entry_ref fido = RefFor(areas_ + "/FIDO");
  entry_ref gone = RefFor(areas_ + "/GONE");
  auto* first = new MsgListWin(&frame, &fido);
  auto* empty = new MsgListWin(nullptr, nullptr);
  auto* missing = new MsgListWin(nullptr, &gone);
  ASSERT_TRUE(Settle(first));
  first->Lock();
  first->List()->Select(2);
  first->Unlock();
  ASSERT_TRUE(driver_->RunUntilIdle());
  fs::remove(areas_ + "/GONE");

  BMessage settings;
  for (BWindow* window : {static_cast<BWindow*>(first), static_cast<BWindow*>(empty),
                          static_cast<BWindow*>(missing)}) {
    window->Lock();
    EXPECT_EQ(window->Archive(&settings), B_OK);
    window->Unlock();
  }
  const BRect stored = first->Frame();
  for (BWindow* window : {static_cast<BWindow*>(first), static_cast<BWindow*>(empty),
                          static_cast<BWindow*>(missing)}) {
    window->Lock();
    window->Quit();
  }
  ASSERT_TRUE(driver_->RunUntilIdle());
  app_->received.clear();

  MsgListWin* again = MsgListWin::Instantiate(&settings);
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(Settle(again));
  EXPECT_STREQ(again->Title(), "FIDO");
  EXPECT_EQ(again->Frame(), stored);
  EXPECT_EQ(again->List()->CurrentSelection(0), 2);
  EXPECT_EQ(ShownByApp(), (std::vector<std::string>{ids[2]}));
  std::vector<MsgListWin*> rebuilt;
  for (BWindow* window : driver_->Windows())
    if (auto* list = dynamic_cast<MsgListWin*>(window)) rebuilt.push_back(list);
  ASSERT_EQ(rebuilt.size(), 3u);
  // The one without an area and the one whose area went: empty under the initial title.
  EXPECT_STREQ(rebuilt[1]->Title(), "Mobek area window");
  EXPECT_STREQ(rebuilt[2]->Title(), "Mobek area window");
  EXPECT_EQ(rebuilt[2]->List()->CountItems(), 0);

  MsgListWin::ClearArchive(&settings);
  EXPECT_FALSE(settings.HasData(AREAWIN_RECT, B_RECT_TYPE));
  EXPECT_FALSE(settings.HasData(AREAWIN_REF, B_REF_TYPE));
  EXPECT_FALSE(settings.HasData(AREAWIN_POS, B_INT32_TYPE));
}
