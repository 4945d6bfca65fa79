#pragma once
// PathControl: a labelled text field for a directory path that also takes a file or folder
// dropped on it from a file manager: the field then holds the dropped item's full path and
// reports the change as if the user had typed it.

#include "interface/TextControl.h"

class PathControl : public BTextControl {
 public:
  using BTextControl::BTextControl;

  // A drop with a file reference under "refs" sets the text to that entry's path and sends the
  // field's message; everything else is the text field's.
  void MessageReceived(BMessage* message) override;
};
