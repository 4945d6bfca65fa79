// Drag and drop: files dropped from a file manager arrive as 'DATA' with "refs"; a drag started
// by a view offers the files as text/uri-list and brings the whole message to another window.

#include <QMimeData>
#include <QUrl>

#include "GuiTest.h"
#include "RecordingWindow.h"
#include "app/AppDefs.h"
#include "app/Errors.h"
#include "interface/DragDrop.h"
#include "interface/View.h"

namespace {

// Reads the refs by index until one is not found, keeping their order in the message. A message
// without refs gives an empty list.
std::vector<std::string> RefPaths(const BMessage& message) {
  std::vector<std::string> paths;
  entry_ref ref;
  for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; ++i) paths.push_back(ref.Path());
  return paths;
}

// Starts a drag of a message with "refs" when clicked.
class DragSourceView : public BView {
 public:
  DragSourceView(const std::string& path)
      : BView(BRect(0, 0, 49, 49), "source", B_FOLLOW_NONE, B_WILL_DRAW), path_(path) {}
  // The message must be complete before DragMessage() is called, as both the file list and the
  // full message offered to the receiver come from it.
  void MouseDown(BPoint where) override {
    BMessage drag(B_SIMPLE_DATA);
    entry_ref ref;
    DragDrop::RefForPath(path_, &ref);
    drag.AddRef("refs", &ref);
    // Not a file, so it can't travel in a list of files. Finding it at the other end shows that
    // the message itself arrived.
    drag.AddString("row", "3");
    DragMessage(&drag, BRect(0, 0, 40, 12));
  }

 private:
  std::string path_;
};

}  // namespace

class DragDropTest : public GuiTest {};

TEST_F(DragDropTest, FileManagerDropBecomesSimpleData) {
  auto* window = new RecordingWindow("drop");
  auto* view = new BView(BRect(10, 10, 109, 59), "target", B_FOLLOW_NONE, 0);
  window->AddChild(view);
  window->Show();
  const std::string a = MakeFile("a.msg");
  // The space in the name has to be encoded in a file URL and decoded again on arrival.
  const std::string b = MakeFile("b c.msg");
  // A missing file is left out; the others keep their order.
  driver_->DropFiles(window, view, {b, dir_ + "/missing", a}, BPoint(4, 5));
  ASSERT_EQ(window->handled, std::vector<uint32>{B_SIMPLE_DATA});
  EXPECT_EQ(RefPaths(window->last), (std::vector<std::string>{b, a}));
  EXPECT_TRUE(window->last.WasDropped());
  // The drop is given in the view's coordinates, but the message reports it in screen coordinates.
  EXPECT_EQ(window->last.DropPoint(), view->ConvertToScreen(BPoint(4, 5)));
}

TEST_F(DragDropTest, DropWithoutLocalFilesIsRefused) {
  auto* window = new RecordingWindow("refuse");
  window->Show();
  QMimeData remote;
  // A URL that names no local file can't become a ref.
  remote.setUrls({QUrl("https://example.org/a.msg")});
  driver_->DropData(window->TopView()->Widget(), remote, BPoint(2, 2));
  // This path is local but nothing exists there, so no file is left and no empty message may be
  // sent either.
  driver_->DropFiles(window, nullptr, {dir_ + "/missing"});
  EXPECT_TRUE(window->handled.empty());
}

TEST_F(DragDropTest, DragRoundTripBetweenWindows) {
  const std::string file = MakeFile("dragged.msg");
  auto* from = new RecordingWindow("from");
  auto* source = new DragSourceView(file);
  from->AddChild(source);
  from->Show();
  auto* to = new RecordingWindow("to", BRect(300, 60, 499, 179));
  to->Show();
  // Switched on before the click, since the click is what starts the drag.
  driver_->CaptureDrags();
  driver_->Click(source, BPoint(3, 3));
  // Asserted because the lines below use drag number 0.
  ASSERT_EQ(driver_->CountDrags(), 1);
  EXPECT_EQ(driver_->DragSource(0), source);
  // A file manager sees the file.
  const QMimeData* data = driver_->DragData(0);
  // Other programs can't read the private message format, so the files must also be offered as
  // URLs.
  ASSERT_TRUE(data->hasUrls());
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), file);
  // Our own window gets the message whole.
  driver_->DropDrag(0, to, nullptr);
  ASSERT_EQ(to->handled, std::vector<uint32>{B_SIMPLE_DATA});
  EXPECT_EQ(RefPaths(to->last), std::vector<std::string>{file});
  EXPECT_STREQ(to->last.GetString("row", ""), "3");
  EXPECT_TRUE(to->last.WasDropped());
}

// When the bytes under the private type can't be read as a message, the URLs beside them are used.
// With no URLs either, MessageFromMime() returns false and the message holds no refs.
TEST_F(DragDropTest, DamagedMessageFallsBackOnTheFiles) {
  const std::string file = MakeFile("f.msg");
  struct Case {
    const char* name;
    bool withUrls;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{"with files", true, {file}}, Case{"alone", false, {}}}) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    data.setData(DragDrop::kMessageMimeType, QByteArray("not a flattened message"));
    if (c.withUrls) data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    BMessage message;
    const bool taken = DragDrop::MessageFromMime(&data, &message);
    // The drop counts as taken exactly when files are expected from it.
    EXPECT_EQ(taken, !c.expected.empty());
    EXPECT_EQ(RefPaths(message), c.expected);
  }
}
