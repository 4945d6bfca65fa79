/*
 * Runs a Qt file dialog inside a BWindow and reports the outcome as a message to a target. The
 * dialog's signals arrive at the window, which calls FilesChosen or Cancelled here. Panel and
 * window point at each other and either may go first: the panel's destructor calls ForgetPanel,
 * the window's calls WindowDeleted. For that reason window_ is tested for null before it is used.
 * Live panels are also listed in Panels(), from the end of the constructor to the start of the
 * destructor.
 */
#include "interface/FilePanel.h"

#include <algorithm>

#include <QDir>
#include <QFileDialog>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "app/Errors.h"
#include "app/MainLoop.h"
#include "interface/DragDrop.h"
#include "interface/FilePanelWindow.h"
#include "interface/RefFilterProxy.h"

namespace {

std::vector<BFilePanel*>& Panels() {
  static std::vector<BFilePanel*> panels;
  return panels;
}

}  // namespace

BRefFilter::~BRefFilter() = default;

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* startDirectory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
                       BRefFilter* filter, bool modal, bool hideWhenDone)
    : mode_(B_OPEN_PANEL),
      target_(target != nullptr ? *target : be_app_messenger),
      message_(message != nullptr ? *message : BMessage(B_REFS_RECEIVED)),
      nodeFlavors_(nodeFlavors),
      multiple_(allowMultipleSelection),
      filter_(filter),
      hideWhenDone_(hideWhenDone) {
  auto* dialog = new QFileDialog();
  // Qt's own widget dialog can be embedded in the window as a child, and it honours the proxy
  // model set below, which a native dialog would not.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // Directory mode needs the directory flag without the file flag; with both set, the panel picks
  // files.
  const bool directories = (nodeFlavors & B_DIRECTORY_NODE) != 0 && !(nodeFlavors & B_FILE_NODE);
  if (directories) {
    dialog->setFileMode(QFileDialog::Directory);
  } else {
    dialog->setFileMode(allowMultipleSelection ? QFileDialog::ExistingFiles
                                               : QFileDialog::ExistingFile);
  }
  dialog->setModal(false);
  // The dialog is the proxy's parent and deletes it. The filter remains a plain pointer that this
  // class never deletes.
  if (filter != nullptr) dialog->setProxyModel(new RefFilterProxy(filter, dialog));
  window_ = new FilePanelWindow(this, dialog);
  // This must follow the creation of the window: with window_ still null the call would do
  // nothing.
  SetPanelDirectory(startDirectory);
  Panels().push_back(this);
}

BFilePanel::~BFilePanel() {
  std::erase(Panels(), this);
  if (window_ != nullptr) {
    // Both links are cut before the window is asked to quit. Otherwise its QuitRequested() would
    // treat the quit as a cancel, send B_CANCEL and refuse to close, and its destructor would call
    // back into a deleted panel.
    FilePanelWindow* window = window_;
    window_ = nullptr;
    window->ForgetPanel();
    // The window goes through its own queue rather than at once: whoever deletes the panel
    // may be walking the window list (the application ending), which must not lose an entry
    // under its feet.
    if (window->Lock()) {
      // The quit is only queued, so the window is hidden now to make it vanish at once; off the
      // main thread this step is left out.
      if (IsMainThread() && !window->IsHidden()) window->Hide();
      if (window->PostMessage(B_QUIT_REQUESTED) != B_OK) {
        window->Quit();
        return;
      }
      window->Unlock();
    }
  }
}

void BFilePanel::Show() {
  if (window_ == nullptr) return;
  window_->Dialog()->setVisible(true);
  if (window_->IsHidden()) window_->Show();
  window_->Activate();
}

void BFilePanel::Hide() {
  if (window_ != nullptr && !window_->IsHidden()) window_->Hide();
}

bool BFilePanel::IsShowing() const {
  return window_ != nullptr && !window_->IsHidden();
}

BWindow* BFilePanel::Window() const {
  return window_;
}

void BFilePanel::SetTarget(BMessenger target) {
  target_ = target;
}

void BFilePanel::SetMessage(BMessage* message) {
  message_ = message != nullptr ? *message : BMessage(B_REFS_RECEIVED);
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label) {
  if (window_ == nullptr || label == nullptr) return;
  window_->Dialog()->setLabelText(
      button == B_DEFAULT_BUTTON ? QFileDialog::Accept : QFileDialog::Reject,
      QString::fromUtf8(label));
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory) {
  // A null or empty reference, a missing directory, or a path that names a plain file all end at
  // the home directory.
  std::string path = directory != nullptr ? directory->Path() : std::string();
  if (path.empty() || !QDir(QString::fromStdString(path)).exists()) {
    path = QDir::homePath().toStdString();
  }
  SetPanelDirectory(path.c_str());
}

void BFilePanel::SetPanelDirectory(const char* path) {
  if (window_ == nullptr || path == nullptr) return;
  window_->Dialog()->setDirectory(QString::fromUtf8(path));
}

void BFilePanel::GetPanelDirectory(entry_ref* directory) const {
  if (window_ == nullptr || directory == nullptr) return;
  // If the directory has disappeared meanwhile, the caller's reference keeps its old value.
  DragDrop::RefForPath(window_->Dialog()->directory().absolutePath().toStdString(), directory);
}

QFileDialog* BFilePanel::Dialog() const {
  return window_ != nullptr ? window_->Dialog() : nullptr;
}

int32 BFilePanel::CountPanels() {
  return static_cast<int32>(Panels().size());
}

BFilePanel* BFilePanel::PanelAt(int32 index) {
  if (index < 0 || index >= CountPanels()) return nullptr;
  return Panels()[static_cast<size_t>(index)];
}

void BFilePanel::FilesChosen(const std::vector<std::string>& paths) {
  // The refs go into a copy, so files from an earlier choice do not pile up in message_ when the
  // panel is used again.
  BMessage chosen(message_);
  bool any = false;
  for (const std::string& path : paths) {
    entry_ref ref;
    if (!DragDrop::RefForPath(path, &ref)) continue;
    // The test comes after the path has resolved, so a vanished file does not use up the single
    // place: with "gone", "a" and "b" in single mode, "a" is sent.
    if (!multiple_ && any) break;
    chosen.AddRef("refs", &ref);
    any = true;
  }
  if (!any) return;  // nothing left to choose: the panel stays up
  if (hideWhenDone_) Hide();
  target_.SendMessage(&chosen);
}

// Cancelling hides the panel whatever hideWhenDone_ says. The code in "old_what" is read at this
// moment, so it follows the latest SetMessage().
void BFilePanel::Cancelled() {
  BMessage cancel(B_CANCEL);
  cancel.AddInt32("old_what", static_cast<int32>(message_.what));
  Hide();
  target_.SendMessage(&cancel);
}
