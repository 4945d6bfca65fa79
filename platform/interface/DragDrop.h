#pragma once
// DragDrop: how messages travel through Qt's drag and drop. A drag offers the flattened message
// under our own MIME type, and, when it holds "refs", the files as text/uri-list so that desktop
// file managers can take them. A drop brings back our own message whole; a drop of files from
// elsewhere becomes B_SIMPLE_DATA with one entry_ref per local file under "refs".

#include <functional>
#include <memory>
#include <string>

#include "app/EntryRef.h"
#include "app/Message.h"

class BView;
class QMimeData;

class DragDrop {
 public:
  static constexpr const char* kMessageMimeType = "application/x-mobek-message";

  // Whether a drop of this data brings something a window takes.
  static bool CanAccept(const QMimeData* data);
  // The message a drop of `data` delivers; false when it brings nothing (no message of ours,
  // no local file).
  static bool MessageFromMime(const QMimeData* data, BMessage* message);
  // The data a drag of `message` offers.
  static std::unique_ptr<QMimeData> MimeFromMessage(const BMessage& message);

  // A reference to the file at an absolute path; false when nothing is there.
  static bool RefForPath(const std::string& path, entry_ref* ref);

  // Tests: when set, a drag hands its data to the hook instead of running Qt's drag loop (which
  // waits for a real pointer). Null restores the real drag.
  using DragHook = std::function<void(std::unique_ptr<QMimeData> data, BView* source)>;
  static void SetDragHookForTesting(DragHook hook);
  static const DragHook& DragHookForTesting();
};
