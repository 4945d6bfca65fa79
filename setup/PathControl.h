#pragma once
// PathControl: a labelled text field for a directory path. It takes a file or folder dropped on
// it from a file manager, or chosen in the window's "Browse…" panel: the field then holds the
// item's full path and reports the change as if the user had typed it. A path typed as "~/..."
// is expanded to the home directory when the field commits it.

#include "app/EntryRef.h"
#include "interface/TextControl.h"

class PathControl : public BTextControl {
 public:
  using BTextControl::BTextControl;

  // A drop with a file reference under "refs" sets the text to that entry's path and sends the
  // field's message; everything else is the text field's.
  void MessageReceived(BMessage* message) override;
  // Expands a leading "~" before the message goes out, so the field shows what is stored.
  status_t Invoke(BMessage* message = nullptr) override;

  // Takes the full path of the entry (links not followed) and sends the field's message;
  // B_ENTRY_NOT_FOUND, with the field left alone, when the reference gives no entry.
  status_t TakeRef(const entry_ref& ref);
};
