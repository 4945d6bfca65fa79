// The file panel reports the chosen file to its target as the panel's message with "refs", or
// its cancellation as B_CANCEL with "old_what".

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

#include "GuiTest.h"
#include "RecordingWindow.h"
#include "app/AppDefs.h"
#include "app/Errors.h"
#include "app/Messenger.h"
#include "interface/DragDrop.h"
#include "interface/FilePanel.h"

class FilePanelTest : public GuiTest {
 protected:
  void BeforeStart() override {}

  std::unique_ptr<BFilePanel> OpenPanel(RecordingWindow* window) {
    BMessenger target(window);
    BMessage message('REFA');
    entry_ref start;
    EXPECT_TRUE(DragDrop::RefForPath(dir_, &start));
    auto panel = std::make_unique<BFilePanel>(B_OPEN_PANEL, &target, &start, B_FILE_NODE, false,
                                              &message, nullptr, false, true);
    panel->SetButtonLabel(B_DEFAULT_BUTTON, "Attach");
    panel->Window()->SetTitle("Select file to attach");
    panel->Show();
    driver_->RunUntilIdle();
    return panel;
  }
};

TEST_F(FilePanelTest, ChosenFileGoesToTheTarget) {
  const std::string file = MakeFile("attach.txt", "payload");
  auto* window = new RecordingWindow("writer");
  window->Show();
  auto panel = OpenPanel(window);
  ASSERT_EQ(driver_->ShownFilePanel(), panel.get());
  EXPECT_EQ(driver_->FindWindow("Select file to attach"), panel->Window());
  EXPECT_EQ(panel->Dialog()->directory().absolutePath().toStdString(), dir_);
  EXPECT_EQ(panel->Dialog()->labelText(QFileDialog::Accept).toStdString(), "Attach");
  EXPECT_EQ(panel->Dialog()->fileMode(), QFileDialog::ExistingFile);
  ASSERT_TRUE(driver_->ChooseFile(file));
  ASSERT_EQ(window->handled, std::vector<uint32>{'REFA'});
  entry_ref ref;
  ASSERT_EQ(window->last.FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.Path(), file);
  EXPECT_FALSE(window->last.HasData("refs", B_REF_TYPE, 1));
  // Hidden when done, and nothing else is sent.
  EXPECT_FALSE(panel->IsShowing());
  EXPECT_EQ(driver_->ShownFilePanel(), nullptr);
}

TEST_F(FilePanelTest, CancelAndCloseBoxSendCancel) {
  auto* window = new RecordingWindow("writer");
  window->Show();
  auto panel = OpenPanel(window);
  ASSERT_TRUE(driver_->CancelFilePanel());
  ASSERT_EQ(window->handled, std::vector<uint32>{B_CANCEL});
  EXPECT_EQ(window->last.GetInt32("old_what", 0), static_cast<int32>('REFA'));
  EXPECT_FALSE(panel->IsShowing());
  // Shown again and closed by its close box: cancelled again, and the panel stays usable.
  panel->Show();
  driver_->CloseWindow(panel->Window());
  ASSERT_EQ(window->handled, (std::vector<uint32>{B_CANCEL, B_CANCEL}));
  EXPECT_FALSE(panel->IsShowing());
  panel->Show();
  EXPECT_TRUE(panel->IsShowing());
  // Deleting the panel takes its window away too.
  panel.reset();
  EXPECT_TRUE(
      driver_->WaitFor([&] { return driver_->FindWindow("Select file to attach") == nullptr; }));
  EXPECT_EQ(app_->CountWindows(), 1);
}

TEST_F(FilePanelTest, PanelStartsAtHomeWithoutADirectory) {
  BFilePanel panel;
  EXPECT_EQ(panel.Dialog()->directory().absolutePath().toStdString(), dir_ + "/home");
  EXPECT_EQ(panel.Messenger(), be_app_messenger);
}

TEST_F(FilePanelTest, PanelOutlivesTheWindowsOfAnEndedApplication) {
  auto* window = new RecordingWindow("writer");
  window->Show();
  std::unique_ptr<BFilePanel> panel = OpenPanel(window);
  // The application quits every window, the panel's too; the panel is deleted later by its
  // owner and must not touch its window again.
  driver_.reset();
  app_.reset();
  EXPECT_EQ(panel->Window(), nullptr);
  EXPECT_FALSE(panel->IsShowing());
  panel.reset();
}

namespace {

// Hides backup files.
class NoBackups : public BRefFilter {
 public:
  bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType) override {
    ++calls;
    sawNode |= node != nullptr && st != nullptr && mimeType != nullptr;
    return !ref->name.ends_with(".bak");
  }
  int calls = 0;
  bool sawNode = false;
};

}  // namespace

TEST_F(FilePanelTest, RefFilterDecidesWhatIsListed) {
  const std::string listing = dir_ + "/listing";
  std::filesystem::create_directory(listing);
  MakeFile("listing/keep.txt");
  MakeFile("listing/old.bak");
  NoBackups filter;
  entry_ref start;
  ASSERT_TRUE(DragDrop::RefForPath(listing, &start));
  BFilePanel panel(B_OPEN_PANEL, nullptr, &start, B_FILE_NODE, false, nullptr, &filter);
  panel.Show();
  QAbstractItemModel* listed = panel.Dialog()->proxyModel();
  ASSERT_NE(listed, nullptr);
  auto* files = qobject_cast<QFileSystemModel*>(panel.Dialog()->proxyModel()->sourceModel());
  ASSERT_NE(files, nullptr);
  auto names = [&] {
    std::vector<std::string> found;
    const QModelIndex root =
        panel.Dialog()->proxyModel()->mapFromSource(files->index(QString::fromStdString(listing)));
    for (int row = 0; row < listed->rowCount(root); ++row) {
      found.push_back(listed->index(row, 0, root).data().toString().toStdString());
    }
    return found;
  };
  // The directory is read in the background; the listing settles on the kept file alone.
  EXPECT_TRUE(driver_->WaitFor([&] { return filter.calls >= 2 && !names().empty(); }));
  EXPECT_EQ(names(), std::vector<std::string>{"keep.txt"});
  EXPECT_TRUE(filter.sawNode);
}

namespace {

// A window that owns its panel, as a message window owns its attach panel.
class PanelOwner : public RecordingWindow {
 public:
  PanelOwner() : RecordingWindow("owner") {}
  ~PanelOwner() override { delete panel; }
  BFilePanel* panel = nullptr;
};

}  // namespace

TEST_F(FilePanelTest, WindowOwningAPanelEndsWithTheApplication) {
  auto* owner = new PanelOwner();
  owner->Show();
  BMessenger target(owner);
  owner->panel = new BFilePanel(B_OPEN_PANEL, &target);
  owner->panel->Show();
  ASSERT_TRUE(driver_->RunUntilIdle());
  ASSERT_EQ(app_->CountWindows(), 2);
  // Quitting the owner deletes the panel and its window, which is still in the list.
  driver_.reset();
  app_.reset();
  SUCCEED();
}
