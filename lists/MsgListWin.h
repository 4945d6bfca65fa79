#pragma once
// MsgListWin: the list of the messages of one area.

#include "app/EntryRef.h"
#include "app/Geometry.h"
#include "interface/Window.h"

class MsgListWin : public BWindow {
 public:
  // Both may be null: no frame keeps the initial one, no reference shows no area.
  MsgListWin(BRect* frame, entry_ref* area);

  status_t Archive(BMessage* into, bool deep = true) const override;
  static MsgListWin* Instantiate(BMessage* from);
  static void ClearArchive(BMessage* from);
};
