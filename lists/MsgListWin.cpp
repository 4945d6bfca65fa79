#include "lists/MsgListWin.h"

// Placeholder until the message list window lands.
MsgListWin::MsgListWin(BRect* frame, entry_ref* area)
    : BWindow(frame != nullptr ? *frame : BRect(100, 100, 500, 400), "", B_DOCUMENT_WINDOW, 0) {
  Show();
}

status_t MsgListWin::Archive(BMessage* into, bool deep) const {
  return B_OK;
}

MsgListWin* MsgListWin::Instantiate(BMessage* from) {
  return nullptr;
}

void MsgListWin::ClearArchive(BMessage* from) {}
