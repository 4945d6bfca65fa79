#pragma once
// BFont: a font by family, style and size, with its metrics. Sizes are in pixels (the kit's
// coordinates), not in printer's points. Metrics need the QApplication that the application's
// main-loop back end creates; before it exists they are estimates from the size alone.

#include <string>

#include "app/SupportDefs.h"

class QFont;

struct font_height {
  float ascent = 0;
  float descent = 0;
  float leading = 0;
};

constexpr int32 B_FONT_FAMILY_LENGTH = 63;
constexpr int32 B_FONT_STYLE_LENGTH = 63;
using font_family = char[B_FONT_FAMILY_LENGTH + 1];
using font_style = char[B_FONT_STYLE_LENGTH + 1];

// Which attributes SetFont() takes over from the font it is given.
enum : uint32 {
  B_FONT_FAMILY_AND_STYLE = 0x0001,
  B_FONT_SIZE = 0x0002,
  B_FONT_FACE = 0x0004,
  B_FONT_ALL = 0x00ff,
};

// Faces: a different way of naming the style.
enum : uint16 {
  B_ITALIC_FACE = 0x0001,
  B_UNDERSCORE_FACE = 0x0002,
  B_BOLD_FACE = 0x0020,
  B_REGULAR_FACE = 0x0040,
};

class BFont {
 public:
  BFont();  // the plain font
  BFont(const BFont& font) = default;
  explicit BFont(const BFont* font);
  BFont& operator=(const BFont& font) = default;

  // A style is a name such as "Roman", "Book", "Regular", "Bold", "Italic" or "Bold Italic";
  // a null family or style keeps the current one. B_NAME_NOT_FOUND when the family is unknown
  // to the font database (the font stays unchanged).
  status_t SetFamilyAndStyle(const char* family, const char* style);
  void GetFamilyAndStyle(font_family* family, font_style* style) const;
  const char* Family() const { return family_.c_str(); }
  const char* Style() const { return style_.c_str(); }
  void SetSize(float size);  // pixels, at least 1
  float Size() const { return size_; }
  void SetFace(uint16 face);  // sets the style to match
  uint16 Face() const;
  bool IsFixed() const;  // every glyph has the same advance

  void GetHeight(font_height* height) const;
  float StringWidth(const char* string) const;
  float StringWidth(const char* string, int32 length) const;

  bool operator==(const BFont& other) const;
  bool operator!=(const BFont& other) const { return !(*this == other); }
  void PrintToStream() const;

  // The Qt font this one renders as (interface kit internals and controls that wrap Qt widgets).
  QFont ToQFont() const;

 private:
  std::string family_;
  std::string style_;
  float size_;
};

// The three system fonts: plain for most text, bold for emphasis, fixed for monospaced text.
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
