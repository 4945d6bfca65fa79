#pragma once
// ApplicationLink: what one reader window tells the application (shell/ReaderProtocol.h). The
// window holds one and calls it when it opens, shows another area and closes; the link keeps
// what it told, so the application hears of each change once.

#include <string>

#include "shell/ReaderProtocol.h"

class BMessage;
class BWindow;

class ApplicationLink {
 public:
  ApplicationLink(BWindow* window, WindowKind kind);

  // MSG_WINDOW_OPENED; call it once the window is built.
  void Opened();
  // MSG_WINDOW_SHOWS, unless the application knows the area already.
  void Shows(const char* area);
  // MSG_WINDOW_CLOSED, once: from the window's Quit(), which runs however the window goes.
  void Closed();
  // Posts `message` to the application with the window's area added, for the application to
  // route it on to the window that is meant (MSG_READ_MESSAGE, MSG_NEXT, ...).
  void Route(const BMessage& message, const char* area) const;
  // As Route, with the window's messenger ("window") added, for the application to answer
  // this window (MSG_NEXT_AREA_NEW, MSG_FIND).
  void Ask(const BMessage& message, const char* area) const;
  // Posts a message the window does not handle to the application, unchanged.
  void PassOn(const BMessage& message) const;

 private:
  void Tell(BMessage* notice) const;

  BWindow* window_;
  WindowKind kind_;
  std::string shown_;
  bool toldShown_ = false;
  bool closed_ = false;
};
