#pragma once
// Points and rectangles in the kit's coordinates: x grows right, y grows down, and a rectangle
// includes both of its edges, so a rectangle from 0 to 99 is 100 pixels wide and Width() is 99.

#include "app/SupportDefs.h"

class BPoint {
 public:
  float x = 0, y = 0;
  constexpr BPoint() = default;
  constexpr BPoint(float x, float y) : x(x), y(y) {}
  void Set(float nx, float ny) {
    x = nx;
    y = ny;
  }
  BPoint operator+(const BPoint& p) const { return BPoint(x + p.x, y + p.y); }
  BPoint operator-(const BPoint& p) const { return BPoint(x - p.x, y - p.y); }
  bool operator==(const BPoint& p) const { return x == p.x && y == p.y; }
  bool operator!=(const BPoint& p) const { return !(*this == p); }
  void PrintToStream() const;
};

class BRect {
 public:
  float left = 0, top = 0, right = -1, bottom = -1;
  constexpr BRect() = default;
  constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  constexpr BRect(BPoint lt, BPoint rb) : left(lt.x), top(lt.y), right(rb.x), bottom(rb.y) {}
  void Set(float l, float t, float r, float b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  int32 IntegerWidth() const;
  int32 IntegerHeight() const;
  bool IsValid() const { return left <= right && top <= bottom; }
  BPoint LeftTop() const { return BPoint(left, top); }
  BPoint RightBottom() const { return BPoint(right, bottom); }
  BPoint LeftBottom() const { return BPoint(left, bottom); }
  BPoint RightTop() const { return BPoint(right, top); }
  void OffsetBy(float dx, float dy);
  void OffsetTo(float x, float y);
  BRect OffsetByCopy(float dx, float dy) const;
  BRect OffsetToCopy(float x, float y) const;
  void InsetBy(float dx, float dy);
  BRect InsetByCopy(float dx, float dy) const;
  bool Contains(BPoint p) const;
  bool Contains(const BRect& r) const;
  bool Intersects(const BRect& r) const;
  BRect operator&(const BRect& r) const;  // intersection
  BRect operator|(const BRect& r) const;  // union
  bool operator==(const BRect& r) const;
  bool operator!=(const BRect& r) const { return !(*this == r); }
  void PrintToStream() const;
};
