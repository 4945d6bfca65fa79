// The message list view and its rows: the sort order, the flag text, the drawing of the
// selected row and of the bold To column, where 'ARMS' goes by the title prefix rule, and
// dragging a row out as its file.

#include <QColor>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ListsFixture.h"
#include "interface/DragDrop.h"
#include "lists/MsgListForward.h"
#include "testing/ControlDriver.h"

namespace {

std::unique_ptr<MsgItem> RowWith(const char* subject, time_t written) {
  auto row = std::make_unique<MsgItem>(nullptr);
  std::strcpy(row->header.subject, subject);
  row->header.written = written;
  row->Fill();
  return row;
}

std::vector<std::string> SortedSubjects(std::vector<std::unique_ptr<MsgItem>>& rows) {
  std::vector<MsgItem*> pointers;
  for (auto& row : rows) pointers.push_back(row.get());
  std::qsort(pointers.data(), pointers.size(), sizeof(MsgItem*), CmpItems);
  std::vector<std::string> subjects;
  for (MsgItem* row : pointers)
    subjects.push_back(std::string(row->header.subject) + "@" +
                       std::to_string(row->header.written));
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

TEST(MsgItemTest, FlagTextShowsOneLetterPerFlag) {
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
    MsgItem row(nullptr);
    std::strcpy(row.header.subject, "s");
    std::strcpy(row.header.from, "f");
    std::strcpy(row.header.to, "t");
    row.header.flags = c.flags;
    row.Fill();
    EXPECT_STREQ(row.flagText, c.text);
    EXPECT_EQ(row.columns[0], row.header.subject);
    EXPECT_EQ(row.columns[1], row.header.from);
    EXPECT_EQ(row.columns[2], row.header.to);
    EXPECT_EQ(row.columns[3], row.flagText);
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
  ASSERT_TRUE(Row(window, 0)->toUser);
  ASSERT_TRUE(Row(window, 1)->toUser);
  Row(window, 1)->toUser = false;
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
  EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), Row(window, 1)->ref.Path());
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
