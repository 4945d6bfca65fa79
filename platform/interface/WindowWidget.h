#pragma once
// WindowWidget: the Qt top-level widget of a BWindow. It reports what the window system does to
// the window (close box, resizing, moving, activation) to its BWindow.

#include <QWidget>

class BWindow;

class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(BWindow* window);
  BWindow* Window() const { return window_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  BWindow* window_;
};
