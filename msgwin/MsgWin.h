#pragma once
// MsgWin: the window in which one message is read, written, replied to and sent.

#include "app/EntryRef.h"
#include "app/Geometry.h"
#include "interface/Window.h"

class MsgWin : public BWindow {
 public:
  // `frame`: the frame to restore, or null for the default; `ref`: a message file to show.
  MsgWin(BRect* frame, entry_ref* ref);

  // True while the user edits the message ("Edit enabled" is marked).
  bool IsEditing() const;
  // True when the content may be replaced; while editing it asks the user first.
  bool IsSaved();

  status_t Archive(BMessage* into, bool deep = true) const override;
  // Opens one window per archived state in `from`; returns the first, or null.
  static MsgWin* Instantiate(BMessage* from);
  static void ClearArchive(BMessage* from);
};
