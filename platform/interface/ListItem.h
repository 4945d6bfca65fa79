#pragma once
// BListItem: one row of a BListView. The list draws each visible row by calling DrawItem() with
// the row's frame in the list's coordinates, the list being the owner view whose drawing calls
// render the row; rows are stacked by their Height().
//
// Update() is called when the row joins a list: it takes the owner's width and a height from the
// font (ascent + descent + leading), unless a height was set with SetHeight() before; a row class
// that measures itself overrides Update().

#include "app/Geometry.h"
#include "app/SupportDefs.h"

class BFont;
class BView;

class BListItem {
 public:
  explicit BListItem(uint32 outlineLevel = 0, bool expanded = true);
  virtual ~BListItem();
  BListItem(const BListItem&) = delete;
  BListItem& operator=(const BListItem&) = delete;

  // Draws the row. `complete` asks for the background as well (the list paints it already,
  // so unselected rows may draw their contents only).
  virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
  virtual void Update(BView* owner, const BFont* font);

  float Height() const { return height_; }
  float Width() const { return width_; }
  void SetHeight(float height);
  void SetWidth(float width) { width_ = width; }

  // The list keeps these in step with its selection; call the list's Select() to change it.
  bool IsSelected() const { return selected_; }
  void Select() { selected_ = true; }
  void Deselect() { selected_ = false; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  uint32 OutlineLevel() const { return outlineLevel_; }
  bool IsExpanded() const { return expanded_; }
  void SetExpanded(bool expanded) { expanded_ = expanded; }

 private:
  float height_ = 0;
  float width_ = 0;
  uint32 outlineLevel_;
  bool expanded_;
  bool selected_ = false;
  bool enabled_ = true;
  bool heightSet_ = false;
};
