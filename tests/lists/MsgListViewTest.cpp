// The message list view and its rows: the sort order, the flag text, the drawing of the
// selected row and of the bold To column, where 'ARMS' goes by the title prefix rule, and
// dragging a row out as its file.

#include <QColor>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ListsFixture.h"
#include "interface/DragDrop.h"
#include "lists/CmpItems.h"
#include "lists/MsgListForward.h"
#include "store/FidoArea.h"
#include "store/NewMessage.h"
#include "testing/ControlDriver.h"

namespace {

// A row of a header with the given fields; each row its own file name.
std::unique_ptr<MsgItem> RowWith(const char* subject, time_t written, const char* from = "f",
                                 const char* to = "t", uint16 flags = 0) {
  static int serial = 0;
  FidoMessage header;
  std::strcpy(header.subject, subject);
  std::strcpy(header.from, from);
  std::strcpy(header.to, to);
  std::snprintf(header.msgId, sizeof header.msgId, "2:5020\\1 %08X", serial++);
  header.written = written;
  header.flags = flags;
  return std::make_unique<MsgItem>(header);
}

std::vector<std::string> SortedSubjects(std::vector<std::unique_ptr<MsgItem>>& rows) {
  std::vector<MsgItem*> pointers;
  for (auto& row : rows) pointers.push_back(row.get());
  std::qsort(pointers.data(), pointers.size(), sizeof(MsgItem*), CmpItems);
  std::vector<std::string> subjects;
  for (MsgItem* row : pointers)
    subjects.push_back(std::string(row->Subject()) + "@" + std::to_string(row->Written()));
  return subjects;
}

}  // namespace

TEST(MsgItemTest, SortsBySubjectWithoutItsReplyPrefixThenByTimeWritten) {
  std::vector<std::unique_ptr<MsgItem>> rows;
  for (const char* subject : {"apple", "Re: Zebra", "AW: x", "Zulu", "Re x", "Re:", "RE: w"})
    rows.push_back(RowWith(subject, 100));
  EXPECT_EQ(SortedSubjects(rows),
            (std::vector<std::string>{"Re:@100", "Re x@100", "Re: Zebra@100", "Zulu@100",
                                      "apple@100", "RE: w@100", "AW: x@100"}));

  // Equal keys: the earlier written first, "Re: Hello" counting as "Hello".
  rows.clear();
  rows.push_back(RowWith("Hello", 300));
  rows.push_back(RowWith("Re: Hello", 200));
  rows.push_back(RowWith("Hello", 100));
  rows.push_back(RowWith("Re:", 50));
  rows.push_back(RowWith("Re: ", 60));
  EXPECT_EQ(SortedSubjects(rows), (std::vector<std::string>{"Re:@50", "Re: @60", "Hello@100",
                                                            "Re: Hello@200", "Hello@300"}));
  // Bytes compare unsigned: Cyrillic (UTF-8 lead bytes above 0x7F) after every ASCII letter.
  rows.clear();
  rows.push_back(RowWith("Привет", 1));
  rows.push_back(RowWith("zebra", 1));
  EXPECT_EQ(SortedSubjects(rows), (std::vector<std::string>{"zebra@1", "Привет@1"}));
}

TEST(MsgItemTest, NumbersInsideTextsCompareByValue) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"Topic 2", "Topic 10"},
      {"Topic 9", "Topic 10"},
      {"Topic 10", "Topic 11"},
      {"Topic", "Topic 1"},
      {"Topic 1", "Topic 1a"},
      {"Topic 2a", "Topic 10"},
      {"v1.9", "v1.10"},
      {"1 apple", "apple"},  // a digit is a byte below every letter
      {"Topic 99999999999999999999", "Topic 100000000000000000000"},  // beyond any integer
      {"Topic 02", "Topic 2"},  // the same number: its bytes decide, so the order is total
      {"Topic 007b", "Topic 7c"},
      {"Zebra 5", "apple 3"},  // upper case still before lower case
      {"Тема 2", "Тема 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " < " + c.after);
    EXPECT_LT(CompareNatural(c.before, c.after), 0);
    EXPECT_GT(CompareNatural(c.after, c.before), 0);
  }
  EXPECT_EQ(CompareNatural("Topic 10", "Topic 10"), 0);

  // The list as a point sees it: the thread's first message before its replies, numbers in
  // their order, "Re:" rules kept.
  std::vector<std::unique_ptr<MsgItem>> rows;
  time_t written = 10;
  for (const char* subject :
       {"Re: Topic 10", "Topic 1", "Topic 10", "Re: Topic 2", "Topic 2", "Topic 11", "Re: Topic 1"})
    rows.push_back(RowWith(subject, written--));
  EXPECT_EQ(SortedSubjects(rows),
            (std::vector<std::string>{"Re: Topic 1@4", "Topic 1@9", "Topic 2@6", "Re: Topic 2@7",
                                      "Topic 10@8", "Re: Topic 10@10", "Topic 11@5"}));
}

TEST(MsgItemTest, TheReplyPrefixIsFoundByCharactersNotBytes) {
  const struct {
    const char* subject;
    const char* key;
  } cases[] = {
      {"Re: Hello", "Hello"},   {"AW: x", "x"},   {"Re x", "Re x"}, {"Re:", ""},  {"Re: ", ""},
      {"ОТ: Привет", "Привет"}, {"Ж: x", "Ж: x"}, {"", ""},         {"Re:x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    EXPECT_STREQ(SortKey(c.subject), c.key);
  }
}

TEST(MsgItemTest, EachColumnSortsEitherWayAndTiesGoByTimeThenSubject) {
  std::vector<std::unique_ptr<MsgItem>> rows;
  rows.push_back(RowWith("b", 30, "Ann", "Zoe", MSGF_NEW));
  rows.push_back(RowWith("Re: d", 20, "Bob", "Yan", 0));
  rows.push_back(RowWith("c", 10, "Ann", "Xia", MSGF_NEW | MSGF_EXPORT));
  rows.push_back(RowWith("a", 20, "Cid", "Yan", MSGF_KEEP));
  auto sorted = [&rows](ListOrder order) {
    std::vector<MsgItem*> pointers;
    for (auto& row : rows) pointers.push_back(row.get());
    std::sort(pointers.begin(), pointers.end(), RowsBefore{order});
    std::string subjects;
    for (MsgItem* row : pointers) subjects += std::string(row->Subject()) + "|";
    return subjects;
  };
  const struct {
    ListColumn column;
    const char* ascending;
  } cases[] = {
      {ListColumn::kSubject, "a|b|c|Re: d|"},
      {ListColumn::kFrom, "c|b|Re: d|a|"},  // two of Ann: the earlier written first
      {ListColumn::kTo, "c|a|Re: d|b|"},    // two of Yan, written alike: by subject
      {ListColumn::kWritten, "c|a|Re: d|b|"},
      {ListColumn::kFlags, "c|b|a|Re: d|"},  // the flag text: letters before "_"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.column));
    EXPECT_EQ(sorted({c.column, false}), c.ascending);
    std::string reversed;
    std::string forward = c.ascending;
    std::vector<std::string> parts;
    for (size_t at = 0, bar; (bar = forward.find('|', at)) != std::string::npos; at = bar + 1)
      parts.push_back(forward.substr(at, bar - at));
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) reversed += *it + "|";
    EXPECT_EQ(sorted({c.column, true}), reversed);
  }
  // The order survives the window's archive as one number; nonsense gives the subject order.
  for (ListOrder order : {ListOrder{ListColumn::kFlags, true, false},
                          ListOrder{ListColumn::kWritten, false, true}, ListOrder{}})
    EXPECT_TRUE(ListOrder::FromCode(order.Code()) == order);
  EXPECT_TRUE(ListOrder::FromCode(99) == ListOrder{});
  EXPECT_TRUE(ListOrder::FromCode(-1) == ListOrder{});
}

TEST(MsgItemTest, FlagTextShowsOneLetterPerFlagAndTheRowHoldsItsHeaderTexts) {
  const struct {
    uint16 flags;
    const char* text;
  } cases[] = {
      {0, "_____"},
      {MSGF_NEW | MSGF_EXPORT, "NE___"},
      {MSGF_UNANSWERED, "__U__"},
      {MSGF_KEEP | MSGF_ATTACH, "___KF"},
      {0xFFFF, "NEUKF"},
  };
  for (const auto& c : cases) {
    FidoMessage header;
    std::strcpy(header.subject, "Тема");
    std::strcpy(header.from, "f");
    std::strcpy(header.to, "t");
    std::strcpy(header.msgId, "2:5020\\1 00000001");
    std::strcpy(header.reply, "2:5020\\2 00000002");
    header.flags = c.flags;
    header.written = 1234;
    MsgItem row(header);
    EXPECT_STREQ(row.FlagText(), c.text);
    EXPECT_EQ(row.Flags(), c.flags);
    EXPECT_STREQ(row.Subject(), "Тема");
    EXPECT_STREQ(row.From(), "f");
    EXPECT_STREQ(row.To(), "t");
    EXPECT_STREQ(row.MsgId(), "2:5020\\1 00000001");
    EXPECT_STREQ(row.Reply(), "2:5020\\2 00000002");
    EXPECT_EQ(row.Written(), 1234);
  }
}

using MsgListTest = ListsTest;

TEST_F(MsgListTest, OnlyTheToColumnOfARowForTheUserIsBoldAndTheSelectionIsDarkRed) {
  MakeArea("RU.TEST", "Ivan Petrov");
  // Two rows with the same texts; only the first is addressed to the user.
  Store("RU.TEST", {.subject = "Same subject", .written = 1, .to = "ivan petrov"});
  Store("RU.TEST", {.subject = "Same subject", .written = 2, .to = "ivan petrov"});
  MsgListWin* window = OpenArea("RU.TEST");
  ASSERT_EQ(window->List()->CountItems(), 2);
  ASSERT_TRUE(Row(window, 0)->ToUser());
  ASSERT_TRUE(Row(window, 1)->ToUser());
  Row(window, 1)->SetToUser(false);
  window->List()->Invalidate();
  ASSERT_TRUE(driver_->RunUntilIdle());
  const QImage image = ControlDriver::Grab(window->List());
  ASSERT_FALSE(image.isNull());
  const MsgList* list = window->List();
  auto same = [&](int column) {
    const BRect rect = list->ColumnRect(column);
    const BRect row0 = list->ItemFrame(0);
    const BRect row1 = list->ItemFrame(1);
    for (int y = 0; y < static_cast<int>(row0.Height()); y++)
      for (int x = static_cast<int>(rect.left); x <= std::min<int>(rect.right, image.width() - 1);
           x++)
        if (image.pixel(x, static_cast<int>(row0.top) + y) !=
            image.pixel(x, static_cast<int>(row1.top) + y))
          return false;
    return true;
  };
  EXPECT_TRUE(same(0));
  EXPECT_TRUE(same(1));
  EXPECT_FALSE(same(2));
  EXPECT_TRUE(same(3));

  window->List()->Select(1);
  ASSERT_TRUE(driver_->RunUntilIdle());
  const QImage selected = ControlDriver::Grab(window->List());
  const BRect frame = list->ItemFrame(1);
  // Right of the Flags text, inside the row: the bar's own colour.
  EXPECT_EQ(
      QColor(selected.pixel(static_cast<int>(frame.right) - 2, static_cast<int>(frame.top) + 1)),
      QColor(100, 0, 0));
  EXPECT_NE(QColor(selected.pixel(static_cast<int>(frame.right) - 2,
                                  static_cast<int>(list->ItemFrame(0).top) + 1)),
            QColor(100, 0, 0));
}

TEST_F(MsgListTest, ArmsGoesToTheFirstMessageWindowWhoseAreaBeginsWithTheArea) {
  MakeArea("FIDO");
  MakeArea("FIDO.TEST");
  const std::string first = Store("FIDO", {.subject = "a"});
  const std::string second = Store("FIDO", {.subject = "b"});
  const std::string test = Store("FIDO.TEST", {.subject = "t"});
  MsgListWin* fido = OpenArea("FIDO");
  MsgListWin* fidoTest = OpenArea("FIDO.TEST");

  // No message window: the application gets it.
  fido->List()->Select(0);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(ShownByApp(), (std::vector<std::string>{first}));

  // A window of FIDO.TEST counts for FIDO too (its area begins with "FIDO"), and of two the
  // first in the application's order takes it.
  entry_ref testRef = RefFor(areas_ + "/FIDO.TEST/" + test);
  entry_ref firstRef = RefFor(areas_ + "/FIDO/" + first);
  auto* testWin = new RecordingMsgWin(&testRef);
  auto* fidoWin = new RecordingMsgWin(&firstRef);
  ASSERT_TRUE(driver_->RunUntilIdle());
  fido->List()->Select(1);
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(testWin->Count('ARMS'), 1u);
  entry_ref ref;
  ASSERT_EQ(testWin->received.back().FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.name, second);
  EXPECT_EQ(fidoWin->Count('ARMS'), 0u);

  // FIDO.TEST is not matched by a window of FIDO: with its own window gone, the app gets it.
  testWin->Lock();
  testWin->Quit();
  ASSERT_TRUE(driver_->RunUntilIdle());
  fidoTest->List()->Select(0);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(fidoWin->Count('ARMS'), 0u);
  EXPECT_EQ(ShownByApp(), (std::vector<std::string>{first, test}));

  // Removing the last row, the selected one, empties the selection and sends nothing.
  FidoMessage gone;
  ASSERT_EQ(gone.LoadHeader("FIDO.TEST", test.c_str()), B_OK);
  ASSERT_EQ(gone.Delete(), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return fidoTest->List()->IsEmpty(); }));
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(fidoTest->List()->CurrentSelection(0), -1);
  EXPECT_EQ(ShownByApp().size(), 2u);
  EXPECT_EQ(fidoWin->Count('ARMS'), 0u);
}

TEST_F(MsgListTest, APressedRowDragsOutAsItsFileAndAClickOnlySelects) {
  MakeArea("FIDO");
  for (const char* subject : {"a", "b", "c", "d"}) Store("FIDO", {.subject = subject});
  MsgListWin* window = OpenArea("FIDO");
  driver_->CaptureDrags();
  MsgList* list = window->List();
  auto middle = [list](int32 index) {
    const BRect frame = list->ItemFrame(index);
    return BPoint(100, (frame.top + frame.bottom) / 2);
  };
  driver_->Click(list, middle(2));
  EXPECT_EQ(list->CurrentSelection(0), 2);
  EXPECT_EQ(driver_->CountDrags(), 0);

  // Pressed on row 1 and moved over row 3: row 1 is dragged, as the file it stands for.
  driver_->DragPointer(list, middle(1), middle(3));
  ASSERT_EQ(driver_->CountDrags(), 1);
  const QMimeData* data = driver_->DragData(0);
  ASSERT_TRUE(data->hasUrls());
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(),
            window->List()->RefOf(Row(window, 1)).Path());
  EXPECT_TRUE(data->hasFormat(DragDrop::kMessageMimeType));
  EXPECT_EQ(driver_->DragSource(0), list);
  EXPECT_EQ(list->CurrentSelection(0), 1);
}

TEST(MsgListForwardTest, ControlLinesGoAndTearAndOriginLinesAreDefused) {
  const struct {
    const char* body;
    const char* forwarded;
  } cases[] = {
      {"", ""},
      {"\x01MSGID: 2:5020/1 1\nText\n", "Text\n"},
      {"Text\nSEEN-BY: 5020/1 2\nSEEN-BY: 5020/3\n\x01PATH: 5020/1\n", "Text\n"},
      {"---\n", "-+-\n"},
      {"--- Editor 2.0\n * Origin: Home (2:5020/1)\n",
       "-+- Editor 2.0\n + Origin: Home (2:5020/1)\n"},
      // Lines that only look alike stay: a rule of dashes, dashes inside a line, an indented
      // origin quote.
      {"----------\nsay --- this\n  * Origin: quoted\n",
       "----------\nsay --- this\n  * Origin: quoted\n"},
      {"no line end", "no line end"},
      {"Kludge in the middle\n\x01Via 2:5020/1\nend", "Kludge in the middle\nend"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ForwardedBody(c.body), c.forwarded);
  }
  EXPECT_EQ(ForwardedBody(nullptr), "");
}

// A forward's header is the area's new message's, but to all where the area has no mailing
// list.
TEST(MsgListForwardTest, IsAddressedAsANewMessageOfTheArea) {
  FidoMessage original;
  std::snprintf(original.area, sizeof original.area, "RU.OTHER");
  std::snprintf(original.subject, sizeof original.subject, "Forward me");
  for (const char* list : {"", "Echo-List"}) {
    SCOPED_TRACE(list);
    FidoArea target;
    std::snprintf(target.name, sizeof target.name, "FIDO");
    std::snprintf(target.yourName, sizeof target.yourName, "Jörg Point");
    target.yourAddr = "2:500/17.3";
    std::snprintf(target.mailingList, sizeof target.mailingList, "%s", list);
    FidoMessage fresh, forward;
    ComposeNewMessage(&fresh, target, 915148800);
    ComposeForward(original, target, 915148800, &forward);
    EXPECT_STREQ(forward.area, fresh.area);
    EXPECT_STREQ(forward.from, "Jörg Point");
    EXPECT_STREQ(forward.from, fresh.from);
    EXPECT_STREQ(forward.fromAddr.ToText(), fresh.fromAddr.ToText());
    EXPECT_STREQ(forward.toAddr.ToText(), "2:500/17.0");
    EXPECT_STREQ(forward.toAddr.ToText(), fresh.toAddr.ToText());
    EXPECT_STREQ(forward.to, list[0] != '\0' ? list : "All");
    EXPECT_STREQ(fresh.to, list);
    EXPECT_STREQ(forward.subject, "Forward me");
    EXPECT_EQ(forward.flags, MSGF_EXPORT);
    EXPECT_EQ(forward.flags, fresh.flags);
    EXPECT_EQ(forward.written, fresh.written);
  }
}
