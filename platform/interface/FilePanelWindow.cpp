#include "interface/FilePanelWindow.h"

#include <QFileDialog>
#include <QStringList>

#include "interface/FilePanel.h"
#include "interface/View.h"

namespace {

// The view that holds the dialog, so that keys reach it through the window's queue.
class FilePanelView : public BView {
 public:
  FilePanelView(BRect frame, QFileDialog* dialog)
      : BView(frame, "file panel", B_FOLLOW_ALL, B_NAVIGABLE, dialog) {}
};

}  // namespace

FilePanelWindow::FilePanelWindow(BFilePanel* panel, QFileDialog* dialog)
    : BWindow(BRect(120, 120, 759, 559), "Open", B_TITLED_WINDOW, B_NOT_ZOOMABLE),
      panel_(panel),
      dialog_(dialog) {
  dialog->setWindowFlags(Qt::Widget);
  dialog->setSizeGripEnabled(false);
  AddChild(new FilePanelView(Bounds(), dialog));
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [this](const QStringList& files) {
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(file.toStdString());
    // The dialog hides itself when done; it must be there for the next Show().
    dialog_->setVisible(true);
    if (panel_ != nullptr) panel_->FilesChosen(paths);
  });
  QObject::connect(dialog, &QDialog::rejected, dialog, [this] {
    dialog_->setVisible(true);
    if (panel_ != nullptr) panel_->Cancelled();
  });
}

FilePanelWindow::~FilePanelWindow() {
  if (panel_ != nullptr) panel_->WindowDeleted();
}

bool FilePanelWindow::QuitRequested() {
  if (panel_ == nullptr) return true;
  panel_->Cancelled();
  return false;
}
