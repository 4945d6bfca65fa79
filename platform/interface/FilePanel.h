#pragma once
// BFilePanel: a window in which the user picks existing files (open mode). It is not modal:
// the rest of the program goes on while it is up. The chosen files are sent to the target as a
// copy of the panel's message (B_REFS_RECEIVED unless another is given) with one entry_ref per
// file under "refs"; closing or cancelling the panel sends B_CANCEL with "old_what" set to the
// panel message's code. The panel's window is a BWindow, so Window()->SetTitle() works.

#include <memory>
#include <string>
#include <vector>

#include "app/EntryRef.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/SupportDefs.h"
#include "storage/StorageDefs.h"  // node flavours: B_FILE_NODE ...

class BNode;
class BWindow;
class FilePanelWindow;
class QFileDialog;
struct stat;

enum file_panel_mode { B_OPEN_PANEL, B_SAVE_PANEL };
enum file_panel_button { B_CANCEL_BUTTON, B_DEFAULT_BUTTON };

// Decides which entries the panel offers.
class BRefFilter {
 public:
  virtual ~BRefFilter();
  virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType) = 0;
};

class BFilePanel {
 public:
  // target: who gets the messages (the application when null); startDirectory: where the panel
  // opens (the user's home directory when null or unresolvable). Only B_OPEN_PANEL is offered.
  explicit BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
                      const entry_ref* startDirectory = nullptr, uint32 nodeFlavors = B_FILE_NODE,
                      bool allowMultipleSelection = false, BMessage* message = nullptr,
                      BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
  virtual ~BFilePanel();  // closes the panel's window

  void Show();
  void Hide();
  bool IsShowing() const;

  BWindow* Window() const;
  void SetTarget(BMessenger target);
  void SetMessage(BMessage* message);  // copied
  void SetButtonLabel(file_panel_button button, const char* label);
  void SetPanelDirectory(const entry_ref* directory);
  void SetPanelDirectory(const char* path);
  void GetPanelDirectory(entry_ref* directory) const;
  file_panel_mode PanelMode() const { return mode_; }
  BMessenger Messenger() const { return target_; }
  BRefFilter* RefFilter() const { return filter_; }
  bool HidesWhenDone() const { return hideWhenDone_; }
  void SetHideWhenDone(bool hide) { hideWhenDone_ = hide; }

  // The Qt dialog inside the panel's window (test driver).
  QFileDialog* Dialog() const;
  // The panels that exist now, newest last (test driver).
  static int32 CountPanels();
  static BFilePanel* PanelAt(int32 index);

  // Called by the panel's window on the main thread.
  void FilesChosen(const std::vector<std::string>& paths);
  void Cancelled();
  // The application quit the panel's window before the panel was deleted.
  void WindowDeleted() { window_ = nullptr; }

 private:
  file_panel_mode mode_;
  BMessenger target_;
  BMessage message_;
  uint32 nodeFlavors_;
  bool multiple_;
  BRefFilter* filter_;
  bool hideWhenDone_;
  FilePanelWindow* window_ = nullptr;
};
