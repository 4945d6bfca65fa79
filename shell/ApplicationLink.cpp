#include "shell/ApplicationLink.h"

#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/Window.h"

ApplicationLink::ApplicationLink(BWindow* window, WindowKind kind) : window_(window), kind_(kind) {}

void ApplicationLink::Tell(BMessage* notice) const {
  if (be_app == nullptr) return;
  notice->AddInt32(WINDOW_KIND, static_cast<int32>(kind_));
  // The window as a whole (its preferred handler), as the application posts to it.
  notice->AddMessenger(WINDOW, BMessenger(nullptr, window_));
  be_app->PostMessage(notice);
}

void ApplicationLink::Opened() {
  BMessage opened(MSG_WINDOW_OPENED);
  Tell(&opened);
}

void ApplicationLink::Shows(const char* area) {
  const std::string now = area != nullptr ? area : "";
  if (toldShown_ && now == shown_) return;
  shown_ = now;
  toldShown_ = true;
  BMessage shows(MSG_WINDOW_SHOWS);
  shows.AddString(SHOWN_AREA, shown_);
  Tell(&shows);
}

void ApplicationLink::Closed() {
  if (closed_) return;
  closed_ = true;
  BMessage closed(MSG_WINDOW_CLOSED);
  Tell(&closed);
}

void ApplicationLink::Route(const BMessage& message, const char* area) const {
  if (be_app == nullptr) return;
  BMessage routed(message);
  routed.RemoveName(SHOWN_AREA);
  routed.AddString(SHOWN_AREA, area != nullptr ? area : "");
  be_app->PostMessage(&routed);
}

void ApplicationLink::Ask(const BMessage& message, const char* area) const {
  if (be_app == nullptr) return;
  BMessage asked(message);
  asked.RemoveName(SHOWN_AREA);
  asked.AddString(SHOWN_AREA, area != nullptr ? area : "");
  asked.RemoveName(WINDOW);
  asked.AddMessenger(WINDOW, BMessenger(nullptr, window_));
  be_app->PostMessage(&asked);
}

void ApplicationLink::PassOn(const BMessage& message) const {
  if (be_app != nullptr) be_app->PostMessage(&message);
}
