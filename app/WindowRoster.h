#pragma once
// WindowRoster: the application's list of its windows, as their notices told it
// (shell/ReaderProtocol.h): each by messenger, in the order they opened, with its kind and the
// area it shows. A window that went without a word is passed over, since its messenger no
// longer reaches it.

#include <string>
#include <vector>

#include "app/Messenger.h"
#include "shell/ReaderProtocol.h"

class BMessage;

class WindowRoster {
 public:
  // Takes a window notice (IsWindowNotice); false for any other message.
  bool Note(const BMessage& notice);
  // The window a routed request is meant for: a read with "Area" goes to MessageWindowFor the
  // area, a next or previous request to ListWindowOf it; an empty messenger when there is none
  // (or the message is no routed request).
  BMessenger TargetOf(const BMessage& request) const;

  void Opened(const BMessenger& window, WindowKind kind);
  void Shows(const BMessenger& window, WindowKind kind, const std::string& area);
  void Closed(const BMessenger& window);

  // The first message window whose area begins with `area` (a window of FIDO.TEST counts for
  // FIDO too); an empty messenger when there is none.
  BMessenger MessageWindowFor(const std::string& area) const;
  // The first list window of exactly `area`; an empty messenger when there is none.
  BMessenger ListWindowOf(const std::string& area) const;
  std::vector<BMessenger> WindowsOf(WindowKind kind) const;

 private:
  struct Entry {
    BMessenger window;
    WindowKind kind;
    std::string area;
  };
  Entry* Find(const BMessenger& window);

  std::vector<Entry> entries_;
};

// Brings the window `window` names to the front; false when it names none (any more).
bool ActivateWindow(const BMessenger& window);
