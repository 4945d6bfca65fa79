#include "app/WindowRoster.h"

#include <algorithm>

#include "app/Message.h"
#include "interface/Window.h"

WindowRoster::Entry* WindowRoster::Find(const BMessenger& window) {
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& entry) { return entry.window == window; });
  return found != entries_.end() ? &*found : nullptr;
}

bool WindowRoster::Note(const BMessage& notice) {
  BMessenger window;
  if (!IsWindowNotice(notice) || notice.FindMessenger(WINDOW, &window) != B_OK) return false;
  const WindowKind kind = NoticeKind(notice);
  if (notice.what == MSG_WINDOW_OPENED)
    Opened(window, kind);
  else if (notice.what == MSG_WINDOW_SHOWS)
    Shows(window, kind, notice.GetString(SHOWN_AREA, ""));
  else
    Closed(window);
  return true;
}

BMessenger WindowRoster::TargetOf(const BMessage& request) const {
  const char* area = nullptr;
  if (request.FindString(SHOWN_AREA, &area) != B_OK) return BMessenger();
  switch (request.what) {
    case MSG_READ_MESSAGE:
      return MessageWindowFor(area);
    case MSG_NEXT:
    case MSG_PREVIOUS:
    case MSG_NEXT_NEW:
    case MSG_PREVIOUS_NEW:
      return ListWindowOf(area);
    default:
      return BMessenger();
  }
}

void WindowRoster::Opened(const BMessenger& window, WindowKind kind) {
  // Windows that went meanwhile make room; a window that told already keeps its place.
  std::erase_if(entries_, [](const Entry& entry) { return !entry.window.IsValid(); });
  if (Find(window) == nullptr) entries_.push_back({window, kind, {}});
}

void WindowRoster::Shows(const BMessenger& window, WindowKind kind, const std::string& area) {
  Opened(window, kind);
  if (Entry* entry = Find(window)) entry->area = area;
}

void WindowRoster::Closed(const BMessenger& window) {
  std::erase_if(entries_, [&](const Entry& entry) { return entry.window == window; });
}

BMessenger WindowRoster::MessageWindowFor(const std::string& area) const {
  for (const Entry& entry : entries_) {
    if (entry.kind == WindowKind::kMessage && entry.window.IsValid() &&
        entry.area.compare(0, area.size(), area) == 0)
      return entry.window;
  }
  return BMessenger();
}

BMessenger WindowRoster::ListWindowOf(const std::string& area) const {
  for (const Entry& entry : entries_) {
    if (entry.kind == WindowKind::kMessageList && entry.window.IsValid() && entry.area == area)
      return entry.window;
  }
  return BMessenger();
}

std::vector<BMessenger> WindowRoster::WindowsOf(WindowKind kind) const {
  std::vector<BMessenger> windows;
  for (const Entry& entry : entries_) {
    if (entry.kind == kind && entry.window.IsValid()) windows.push_back(entry.window);
  }
  return windows;
}

bool ActivateWindow(const BMessenger& window) {
  if (!window.LockTarget()) return false;
  BLooper* looper = nullptr;
  window.Target(&looper);
  if (auto* shown = dynamic_cast<BWindow*>(looper)) shown->Activate(true);
  looper->Unlock();
  return true;
}
