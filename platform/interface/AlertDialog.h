#pragma once
// AlertDialog: the Qt dialog that shows a BAlert: an icon for its kind, the text, and the
// buttons in a row at the bottom right, the last one the default.

#include <functional>
#include <vector>

#include <QDialog>

class BAlert;
class QPushButton;

class AlertDialog : public QDialog {
 public:
  AlertDialog(BAlert* alert, QWidget* parent);
  BAlert* Alert() const { return alert_; }
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  void Choose(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  BAlert* alert_;
  std::vector<QPushButton*> buttons_;
};
