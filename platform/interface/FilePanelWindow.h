#pragma once
// FilePanelWindow: the BWindow of a BFilePanel. A Qt file dialog (Qt's own widgets, so it looks
// and behaves the same on every desktop and under the test driver) fills the window.

#include "interface/Window.h"

class BFilePanel;
class QFileDialog;

class FilePanelWindow : public BWindow {
 public:
  FilePanelWindow(BFilePanel* panel, QFileDialog* dialog);
  ~FilePanelWindow() override;  // tells the panel, when the window goes first
  QFileDialog* Dialog() const { return dialog_; }
  void ForgetPanel() { panel_ = nullptr; }
  // Closing the window is cancelling: the panel hides and stays for the next Show().
  bool QuitRequested() override;

 private:
  BFilePanel* panel_;
  QFileDialog* dialog_;
};
