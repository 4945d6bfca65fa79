#include "msgwin/MsgWin.h"

// Placeholder until the message window lands: an empty document window.
MsgWin::MsgWin(BRect* frame, entry_ref* ref)
    : BWindow(frame != nullptr ? *frame : BRect(0, 20, 400, 239), "Mobek message window",
              B_DOCUMENT_WINDOW, 0) {
  Show();
}

status_t MsgWin::Archive(BMessage* into, bool deep) const {
  return B_OK;
}

MsgWin* MsgWin::Instantiate(BMessage* from) {
  return nullptr;
}

void MsgWin::ClearArchive(BMessage* from) {}

bool MsgWin::IsEditing() const {
  return false;
}

bool MsgWin::IsSaved() {
  return true;
}
