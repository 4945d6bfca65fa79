#pragma once
// AreaChooser: "Open area…": the areas by name, netmail first, under a field in which typing
// selects the first area that begins with what was typed (letter case aside), or else the first
// that holds it. "Open", Enter or a double click asks the application for the area's message
// list (MSG_OPEN_AREA) and closes the chooser.

#include <string>
#include <vector>

#include "interface/Window.h"
#include "shell/ApplicationLink.h"

class BButton;
class BListView;
class BTextControl;

enum : uint32 {
  MSG_CHOOSER_TYPED = 'CHty',
  MSG_CHOOSER_OPEN = 'CHop',
};

class AreaChooser : public BWindow {
 public:
  AreaChooser();  // builds, fills and shows the window, the field focused
  ~AreaChooser() override;

  void MessageReceived(BMessage* message) override;
  void Quit() override;

  // The row the typed text leads to, or -1: the first name that begins with it, else the
  // first that holds it, letter case aside.
  int32 MatchOf(const char* typed) const;

 private:
  void ReadAreas();
  void Typed();
  void OpenSelected();

  BTextControl* field_ = nullptr;
  BListView* list_ = nullptr;
  BButton* open_ = nullptr;
  std::vector<std::string> folded_;  // the rows' names with letter case folded, row by row
  ApplicationLink link_;
};
