#pragma once
// EchoList: the echoes of the subscriptions window. A click on a row's tick box, or the space
// bar on the selected row, ticks or unticks it; the window hears of each change by its toggle
// message ("index": the row, "tag": its echo).

#include "interface/ListView.h"

class EchoItem;

class EchoList : public BListView {
 public:
  EchoList(BRect frame, uint32 toggleCommand);
  ~EchoList() override;  // deletes its rows

  void MouseDown(BPoint where) override;
  void KeyDown(const char* bytes, int32 numBytes) override;

  EchoItem* EchoAt(int32 index) const;
  // Ticks or unticks row `index` and tells the window.
  void Toggle(int32 index);
  void DeleteRows();

 private:
  uint32 toggleCommand_;
};
