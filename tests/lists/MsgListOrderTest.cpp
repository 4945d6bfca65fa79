// The message list's orders on real windows: clicks on the column buttons (a second click turns
// the order round), threads from the View menu (replies under the messages they answer, with
// replies whose parent is missing as threads of their own, kept so as messages come and go),
// the order kept across runs, and columns that take the window's width with every label whole.

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "ListsFixture.h"
#include "interface/Button.h"
#include "lists/MsgThreads.h"
#include "store/Settings.h"
#include "testing/ControlDriver.h"

namespace {

using MsgListOrderTest = ListsTest;

// Clicks a column's button as the mouse does.
void ClickColumn(TestDriver* driver, MsgListWin* window, ListColumn column) {
  BButton* button = window->List()->ColumnButton(static_cast<int>(column));
  ASSERT_NE(button, nullptr);
  driver->Click(button, BPoint(8, 8));
}

std::string Label(MsgListWin* window, ListColumn column) {
  return window->List()->ColumnButton(static_cast<int>(column))->Label();
}

}  // namespace

TEST_F(MsgListOrderTest, AClickOnAColumnSortsByItAndASecondClickTurnsTheOrderRound) {
  MakeArea("FIDO");
  Store("FIDO", {.subject = "Topic 10", .written = 300, .to = "Boris", .from = "Anna"});
  Store("FIDO", {.subject = "Re: Topic 2", .written = 100, .to = "Anna", .from = "Boris"});
  const std::string chosen =
      Store("FIDO", {.subject = "Topic 2", .written = 200, .to = "Clara", .from = "Clara"});
  MsgListWin* window = OpenArea("FIDO");
  EXPECT_EQ(Subjects(window), (std::vector<std::string>{"Re: Topic 2", "Topic 2", "Topic 10"}));
  EXPECT_EQ(Label(window, ListColumn::kSubject), "Subject \u25B2");
  window->Lock();
  window->List()->Select(1);
  window->Unlock();
  ASSERT_TRUE(driver_->RunUntilIdle());
  const size_t shown = ShownByApp().size();

  const struct Step {
    ListColumn column;
    std::vector<std::string> subjects;
    const char* label;
  } steps[] = {
      {ListColumn::kWritten, {"Re: Topic 2", "Topic 2", "Topic 10"}, "Written \u25B2"},
      {ListColumn::kWritten, {"Topic 10", "Topic 2", "Re: Topic 2"}, "Written \u25BC"},
      {ListColumn::kFrom, {"Topic 10", "Re: Topic 2", "Topic 2"}, "From \u25B2"},
      {ListColumn::kTo, {"Re: Topic 2", "Topic 10", "Topic 2"}, "To \u25B2"},
      {ListColumn::kTo, {"Topic 2", "Topic 10", "Re: Topic 2"}, "To \u25BC"},
      {ListColumn::kSubject, {"Re: Topic 2", "Topic 2", "Topic 10"}, "Subject \u25B2"},
      {ListColumn::kSubject, {"Topic 10", "Topic 2", "Re: Topic 2"}, "Subject \u25BC"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    ClickColumn(driver_.get(), window, step.column);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(Subjects(window), step.subjects);
    EXPECT_EQ(Label(window, step.column), step.label);
    // The selection goes with its message, and nobody is sent anything for a sort.
    EXPECT_STREQ(Row(window, window->List()->CurrentSelection(0))->MsgId(), chosen.c_str());
    EXPECT_EQ(ShownByApp().size(), shown);
  }
  // Only the sorted column is marked.
  EXPECT_EQ(Label(window, ListColumn::kWritten), "Written");

  // A message arriving now takes its place in the order shown.
  Store("FIDO", {.subject = "Topic 3", .written = 50});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->List()->CountItems() == 4; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Subjects(window),
            (std::vector<std::string>{"Topic 10", "Topic 3", "Topic 2", "Re: Topic 2"}));
}

TEST(MsgThreadsTest, RepliesGoUnderTheirParentsAndThreadsByTheirNewestMessage) {
  // Rows as headers: subject, MSGID, REPLY, time written.
  struct Header {
    const char* subject;
    const char* msgId;
    const char* reply;
    time_t written;
  };
  const Header headers[] = {
      {"Parent", "1:1\\1 00000001", "", 100},
      {"Second reply", "1:1\\1 00000003", "1:1\\1 00000001", 300},
      {"First reply", "1:1\\1 00000002", "1:1\\1 00000001", 200},
      {"Reply to the second", "1:1\\1 00000004", "1:1\\1 00000003", 400},
      {"Lost parent", "1:1\\1 00000005", "1:1\\1 0000DEAD", 150},
      {"Late thread", "1:1\\1 00000006", "", 350},
      // A loop of two (each answers the other): the earlier written starts it.
      {"Loop b", "1:1\\1 00000008", "1:1\\1 00000007", 20},
      {"Loop a", "1:1\\1 00000007", "1:1\\1 00000008", 10},
      {"Answers itself", "1:1\\1 00000009", "1:1\\1 00000009", 5},
  };
  std::vector<std::unique_ptr<MsgItem>> owned;
  std::vector<MsgItem*> rows;
  for (const Header& h : headers) {
    FidoMessage header;
    std::strcpy(header.subject, h.subject);
    std::strcpy(header.msgId, h.msgId);
    std::strcpy(header.reply, h.reply);
    header.written = h.written;
    owned.push_back(std::make_unique<MsgItem>(header));
    rows.push_back(owned.back().get());
  }
  const ThreadLayout layout = LayOutThreads(rows);
  std::vector<std::string> shown;
  for (size_t i = 0; i < layout.order.size(); i++)
    shown.push_back(std::string(2 * layout.depths[i], ' ') + layout.order[i]->Subject());
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Answers itself",
                       "Loop a",
                       "  Loop b",
                       "Lost parent",
                       "Late thread",
                       "Parent",
                       "  First reply",
                       "  Second reply",
                       "    Reply to the second",
                   }));
}

TEST_F(MsgListOrderTest, ThreadsShowEachReplyUnderItsParentAsMessagesComeAndGo) {
  MakeArea("FIDO");
  const std::string parent = Store("FIDO", {.subject = "Parent", .written = 100});
  const std::string second =
      Store("FIDO", {.subject = "Re: Parent", .written = 300, .reply = parent});
  Store("FIDO", {.subject = "Re: Parent (first)", .written = 200, .reply = parent});
  Store("FIDO", {.subject = "Re: Re: Parent", .written = 400, .reply = second});
  Store("FIDO", {.subject = "Lost parent", .written = 150, .reply = "2:5020\\1 0000DEAD"});
  const std::string other = Store("FIDO", {.subject = "Other", .written = 50});
  MsgListWin* window = OpenArea("FIDO");

  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"View", "Threads"}), B_OK);
  ASSERT_TRUE(Settle(window));
  EXPECT_TRUE(ControlDriver::ReadMenuItem(window, {"View", "Threads"}).marked);
  EXPECT_EQ(Indented(window), (std::vector<std::string>{
                                  "Other",
                                  "Lost parent",
                                  "Parent",
                                  "  Re: Parent (first)",
                                  "  Re: Parent",
                                  "    Re: Re: Parent",
                              }));
  // The columns show no sort order while threads are shown.
  EXPECT_EQ(Label(window, ListColumn::kSubject), "Subject");

  // A reply arrives under its parent, and its thread moves to the end (its newest message).
  Store("FIDO", {.subject = "Re: Other", .written = 500, .reply = other});
  ASSERT_TRUE(driver_->WaitFor([&] { return window->List()->CountItems() == 7; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Indented(window), (std::vector<std::string>{
                                  "Lost parent",
                                  "Parent",
                                  "  Re: Parent (first)",
                                  "  Re: Parent",
                                  "    Re: Re: Parent",
                                  "Other",
                                  "  Re: Other",
                              }));
  // The parent goes: its replies start threads of their own.
  FidoMessage gone;
  ASSERT_EQ(gone.LoadHeader("FIDO", parent.c_str()), B_OK);
  ASSERT_EQ(gone.Delete(), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return window->List()->CountItems() == 6; }));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Indented(window), (std::vector<std::string>{
                                  "Lost parent",
                                  "Re: Parent (first)",
                                  "Re: Parent",
                                  "  Re: Re: Parent",
                                  "Other",
                                  "  Re: Other",
                              }));
  // Off again: the subject order, nothing indented.
  ASSERT_EQ(ControlDriver::InvokeMenuItem(window, {"View", "Threads"}), B_OK);
  ASSERT_TRUE(Settle(window));
  EXPECT_FALSE(ControlDriver::ReadMenuItem(window, {"View", "Threads"}).marked);
  EXPECT_EQ(Indented(window),
            (std::vector<std::string>{"Lost parent", "Other", "Re: Other", "Re: Parent",
                                      "Re: Parent (first)", "Re: Re: Parent"}));
}

TEST_F(MsgListOrderTest, AReplyFindsItsParentByTheWholeMsgidWhereTheFileNameHoldsLess) {
  MakeArea("FIDO");
  // A MSGID longer than a file name may be: the file is named by a part of it.
  const std::string whole =
      "2:5020\\1.0@fidonet.example.org " + std::string(120, 'x') + " 1A2B3C4D";
  const std::string parent =
      Store("FIDO", {.subject = "Long id", .written = 100, .wholeMsgId = whole});
  ASSERT_NE(parent, whole);
  Store("FIDO", {.subject = "Re: Long id", .written = 200, .reply = whole});
  Store("FIDO", {.subject = "Re: Long id, by the file name", .written = 300, .reply = parent});
  MsgListWin* window = OpenArea("FIDO");
  window->Lock();
  window->SetOrder(ListOrder{ListColumn::kSubject, false, true});
  window->Unlock();
  ASSERT_TRUE(Settle(window));
  // Only the REPLY that names the message as it is known elsewhere answers it.
  EXPECT_EQ(Indented(window), (std::vector<std::string>{"Long id", "  Re: Long id",
                                                        "Re: Long id, by the file name"}));
}

TEST_F(MsgListOrderTest, TheOrderChosenIsKeptWithTheWindow) {
  MakeArea("FIDO");
  MakeArea("ECHO");
  for (int i = 0; i < 3; i++) {
    Store("FIDO", {.subject = "s" + std::to_string(i), .written = 100 + i});
    Store("ECHO", {.subject = "e" + std::to_string(i), .written = 100 - i});
  }
  const std::string root = Store("ECHO", {.subject = "root", .written = 1});
  Store("ECHO", {.subject = "reply", .written = 2, .reply = root});
  MsgListWin* byDate = OpenArea("FIDO");
  ClickColumn(driver_.get(), byDate, ListColumn::kWritten);
  ClickColumn(driver_.get(), byDate, ListColumn::kWritten);
  ASSERT_TRUE(Settle(byDate));
  MsgListWin* threads = OpenArea("ECHO");
  ASSERT_EQ(ControlDriver::InvokeMenuItem(threads, {"View", "Threads"}), B_OK);
  ASSERT_TRUE(Settle(threads));

  BMessage settings;
  for (MsgListWin* window : {byDate, threads}) {
    window->Lock();
    EXPECT_EQ(window->Archive(&settings), B_OK);
    window->Quit();
  }
  ASSERT_TRUE(driver_->RunUntilIdle());

  ASSERT_NE(MsgListWin::Instantiate(&settings), nullptr);
  std::vector<MsgListWin*> again;
  for (BWindow* window : driver_->Windows())
    if (auto* list = dynamic_cast<MsgListWin*>(window)) again.push_back(list);
  ASSERT_EQ(again.size(), 2u);
  for (MsgListWin* window : again) ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Subjects(again[0]), (std::vector<std::string>{"s2", "s1", "s0"}));
  EXPECT_EQ(Label(again[0], ListColumn::kWritten), "Written \u25BC");
  EXPECT_TRUE(ControlDriver::ReadMenuItem(again[1], {"View", "Threads"}).marked);
  EXPECT_EQ(Indented(again[1]), (std::vector<std::string>{"root", "  reply", "e2", "e1", "e0"}));
  MsgListWin::ClearArchive(&settings);
  EXPECT_FALSE(settings.HasData(AREAWIN_ORDER, B_INT32_TYPE));
}

TEST_F(MsgListOrderTest, ColumnsTakeTheWindowsWidthAndNoLabelIsCut) {
  MakeArea("FIDO");
  Store("FIDO", {.subject = "a"});
  MsgListWin* window = OpenArea("FIDO");
  MsgList* list = window->List();
  auto check = [&] {
    const float width = list->Bounds().Width() + 1;
    EXPECT_EQ(list->ColumnRect(0).left, 0);
    for (int i = 1; i < kListColumns; i++)
      EXPECT_EQ(list->ColumnRect(i).left, list->ColumnRect(i - 1).right + 1);
    EXPECT_EQ(list->ColumnRect(kListColumns - 1).right, width - 1);
    for (int i = 0; i < kListColumns; i++) {
      SCOPED_TRACE(list->ColumnLabel(i));
      BButton* button = list->ColumnButton(i);
      // Inside the strip of buttons, which is as wide as the list...
      EXPECT_LE(button->Frame().right, button->Parent()->Bounds().right + 3);
      // ...and wide enough for its label as the style draws it.
      auto* widget = static_cast<QPushButton*>(button->Widget());
      QStyleOptionButton option;
      option.initFrom(widget);
      option.text = widget->text();
      const QRect contents =
          widget->style()->subElementRect(QStyle::SE_PushButtonContents, &option, widget);
      EXPECT_LE(widget->fontMetrics().horizontalAdvance(widget->text()), contents.width());
    }
  };
  check();
  const float before = list->ColumnRect(0).Width();
  window->Lock();
  window->ResizeBy(300, 0);
  window->Unlock();
  ASSERT_TRUE(driver_->RunUntilIdle());
  check();
  // The room won goes to the texts, not to Written and Flags.
  EXPECT_GT(list->ColumnRect(0).Width(), before + 100);
  // At its smallest the window still shows every label whole, and a few rows.
  window->Lock();
  window->ResizeTo(50, 30);
  window->Unlock();
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_LT(window->Frame().Width(), 600);
  check();
  EXPECT_GE(list->Bounds().Height() + 1, 3 * list->RowHeight());
}
