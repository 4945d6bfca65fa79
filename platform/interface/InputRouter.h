#pragma once
// InputRouter: the event filter that turns Qt input on a window's widgets into messages to that
// window's own queue, so that input hooks run one at a time, in order, with every other handler
// of the window. It also answers the window's keyboard shortcuts and takes file drops.
//
// Keys go to the view that owns the widget Qt delivers them to; a view that wraps a Qt widget
// gets them back through ReplayScope when its KeyDown() passes them on. Mouse input on plain
// views becomes mouse messages; on wrapped widgets it reaches the widget directly unless the
// view asks for mouse hooks.

#include <string>

#include <QObject>

#include "app/SupportDefs.h"

class BMessage;
class QKeyEvent;
class QPoint;
class QMimeData;
class QWidget;

class InputRouter : public QObject {
 public:
  // Installs the filter on the QApplication once; later calls do nothing.
  static void Install();

  static uint32 ModifiersFromQt(Qt::KeyboardModifiers held);
  static Qt::KeyboardModifiers ModifiersToQt(uint32 held);
  // The bytes that KeyDown() gets for a key: UTF-8 of its character or one of the key codes;
  // empty for keys that type nothing on their own (a lone modifier).
  static std::string KeyBytes(int qtKey, const QString& text);
  // The message a key event becomes (B_KEY_DOWN or B_KEY_UP), with what a replay needs.
  static BMessage KeyMessage(const QKeyEvent& event);

  // The mouse buttons held and the pointer's screen position as the last mouse event on any
  // widget left them (also events a test sends), for GetMouse().
  static uint32 CurrentButtons();
  static bool LastPointerPosition(QPoint* global);

  // While one exists, input is delivered to widgets without being routed.
  class ReplayScope {
   public:
    ReplayScope();
    ~ReplayScope();
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  InputRouter() = default;
  bool RouteKey(QWidget* widget, QKeyEvent* event);
  bool RouteMouse(QWidget* widget, QEvent* event);
  bool RouteDrag(QWidget* widget, QEvent* event);
};
