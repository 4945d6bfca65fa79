#pragma once
// DemoRow: a list row of four clipped columns (subject, from, to, flags), drawn by the row
// itself, with a dark red bar while selected and the "to" column in bold when it is the user.

#include <string>

#include "interface/ListItem.h"

class DemoRow : public BListItem {
 public:
  DemoRow(const char* subject, const char* from, const char* to, const char* flags, bool toUser,
          float height, float ascent);
  void DrawItem(BView* owner, BRect frame, bool complete) override;

 private:
  std::string columns_[4];
  bool toUser_;
  float ascent_;
};
