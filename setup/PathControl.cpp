#include "PathControl.h"

#include <cstring>
#include <string>

#include "HomePath.h"
#include "app/AppDefs.h"
#include "app/Message.h"
#include "storage/Entry.h"
#include "storage/Path.h"

void PathControl::MessageReceived(BMessage* message) {
  entry_ref ref;
  if (message->what == B_SIMPLE_DATA && message->FindRef("refs", &ref) == B_OK &&
      TakeRef(ref) == B_OK) {
    return;
  }
  BTextControl::MessageReceived(message);
}

status_t PathControl::Invoke(BMessage* message) {
  const std::string expanded = ExpandHome(Text());
  if (expanded != Text()) SetText(expanded.c_str());
  return BTextControl::Invoke(message);
}

status_t PathControl::TakeRef(const entry_ref& ref) {
  // The item itself, not what a link points to: the user chose that name.
  BEntry entry(&ref, false);
  BPath path;
  if (entry.InitCheck() != B_OK || entry.GetPath(&path) != B_OK || path.Path() == nullptr)
    return B_ENTRY_NOT_FOUND;
  SetText(path.Path());
  Invoke();
  return B_OK;
}
