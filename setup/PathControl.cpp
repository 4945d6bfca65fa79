#include "PathControl.h"

#include "app/AppDefs.h"
#include "app/Message.h"
#include "storage/Entry.h"
#include "storage/Path.h"

void PathControl::MessageReceived(BMessage* message) {
  entry_ref ref;
  if (message->what == B_SIMPLE_DATA && message->FindRef("refs", &ref) == B_OK) {
    // The dropped item itself, not what a link points to: the user dropped that name.
    BEntry entry(&ref, false);
    BPath path;
    if (entry.InitCheck() == B_OK && entry.GetPath(&path) == B_OK && path.Path() != nullptr) {
      SetText(path.Path());
      Invoke();
      return;
    }
  }
  BTextControl::MessageReceived(message);
}
