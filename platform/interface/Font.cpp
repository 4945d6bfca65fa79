/*
 * Keeps a font as a family name, a style name and a pixel size, and works out everything else on
 * demand. Measurements build a new QFont through ToQFont, so no cached metrics have to be
 * refreshed after a setter. Bold and italic exist only as words in the style name: SetFace writes
 * them, Face and ToQFont search for them. HaveGui chooses between Qt's answer and an estimate, so
 * the same call can return different numbers before and after the application object exists.
 */
#include "interface/Font.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kDefaultSize = 11;

// Metrics and the font database need a QGuiApplication; without one (a tool, or before the
// application's back end has started) the numbers are estimates from the size.
bool HaveGui() {
  // A missing application object and a plain QCoreApplication both give false here.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The search is case-sensitive and matches parts of words: "SemiBold" counts as bold, "bold" does
// not.
bool StyleHas(const std::string& style, const char* word) {
  return style.find(word) != std::string::npos;
}

void CopyName(char* to, const std::string& from, size_t capacity) {
  // The capacity must be at least 1, since 0 - 1 would wrap around. A 64-byte buffer takes 63
  // bytes of the name and the terminator.
  size_t n = std::min(from.size(), capacity - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): in the pair c3 a9 only
// c3 is counted, giving 1.
int32 CountCharacters(const char* string, int32 length) {
  int32 count = 0;
  for (int32 i = 0; i < length; i++)
    if ((static_cast<uint8>(string[i]) & 0xc0) != 0x80) count++;
  return count;
}

}  // namespace

BFont::BFont() : family_("DejaVu Sans"), style_("Book"), size_(kDefaultSize) {}

BFont::BFont(const BFont* font) : BFont() {
  if (font != nullptr) *this = *font;
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style) {
  if (family != nullptr) {
    // The family is checked before anything is assigned, so an unknown one leaves the style
    // unchanged too.
    if (HaveGui() && !QFontDatabase::hasFamily(QString::fromUtf8(family))) return B_NAME_NOT_FOUND;
    family_ = family;
  }
  if (style != nullptr) style_ = style;
  return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const {
  if (family != nullptr) CopyName(*family, family_, sizeof(font_family));
  if (style != nullptr) CopyName(*style, style_, sizeof(font_style));
}

void BFont::SetSize(float size) {
  // With the arguments in this order a NaN size also becomes 1, because the comparison with it is
  // false.
  size_ = std::max(1.0f, size);
}

// Replaces the whole style name, so finer names are lost: "Book" becomes "Regular" and "Oblique"
// becomes "Italic". The underscore bit is not stored.
void BFont::SetFace(uint16 face) {
  bool bold = (face & B_BOLD_FACE) != 0;
  bool italic = (face & B_ITALIC_FACE) != 0;
  if (bold && italic)
    style_ = "Bold Italic";
  else if (bold)
    style_ = "Bold";
  else if (italic)
    style_ = "Italic";
  else
    style_ = "Regular";
}

uint16 BFont::Face() const {
  uint16 face = 0;
  if (StyleHas(style_, "Bold")) face |= B_BOLD_FACE;
  if (StyleHas(style_, "Italic") || StyleHas(style_, "Oblique")) face |= B_ITALIC_FACE;
  return face != 0 ? face : static_cast<uint16>(B_REGULAR_FACE);
}

bool BFont::IsFixed() const {
  if (HaveGui()) return QFontInfo(ToQFont()).fixedPitch();
  return StyleHas(family_, "Mono") || StyleHas(family_, "Courier");
}

void BFont::GetHeight(font_height* height) const {
  if (height == nullptr) return;
  if (!HaveGui()) {
    // Rounded up separately: size 11 gives ascent 9 (from 8.8) and descent 3 (from 2.2), 12 in
    // total.
    height->ascent = std::ceil(size_ * 0.8f);
    height->descent = std::ceil(size_ * 0.2f);
    height->leading = 0;
    return;
  }
  QFontMetricsF metrics(ToQFont());
  height->ascent = static_cast<float>(metrics.ascent());
  height->descent = static_cast<float>(metrics.descent());
  height->leading = static_cast<float>(metrics.leading());
}

float BFont::StringWidth(const char* string) const {
  if (string == nullptr) return 0;
  return StringWidth(string, static_cast<int32>(std::strlen(string)));
}

float BFont::StringWidth(const char* string, int32 length) const {
  if (string == nullptr || length <= 0) return 0;
  // Stops at the terminator when the given length runs past it: "abc" with length 10 is measured
  // as 3 bytes.
  length = static_cast<int32>(strnlen(string, static_cast<size_t>(length)));
  if (!HaveGui()) return CountCharacters(string, length) * size_ * 0.6f;
  QFontMetricsF metrics(ToQFont());
  return static_cast<float>(metrics.horizontalAdvance(QString::fromUtf8(string, length)));
}

// Compares names, not appearance: "Book" and "Regular" differ here although ToQFont treats them
// alike.
bool BFont::operator==(const BFont& other) const {
  return family_ == other.family_ && style_ == other.style_ && size_ == other.size_;
}

void BFont::PrintToStream() const {
  std::printf("BFont { family: \"%s\", style: \"%s\", size: %.1f }\n", family_.c_str(),
              style_.c_str(), size_);
}

QFont BFont::ToQFont() const {
  QFont font(QString::fromUtf8(family_.c_str()));
  // Qt takes whole pixels above zero, so 11.4 renders as 11 and 11.5 as 12, while size_ keeps the
  // fraction.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size_))));
  font.setBold(StyleHas(style_, "Bold"));
  font.setItalic(StyleHas(style_, "Italic") || StyleHas(style_, "Oblique"));
  // Without this Qt may pick a proportional face for a missing monospaced family.
  if (StyleHas(family_, "Mono")) font.setStyleHint(QFont::Monospace);
  return font;
}

namespace {

BFont MakeFont(const char* family, const char* style) {
  BFont font;
  font.SetFamilyAndStyle(family, style);  // no GUI yet: always accepted
  font.SetSize(kDefaultSize);
  return font;
}

const BFont kPlainFont = MakeFont("DejaVu Sans", "Book");
const BFont kBoldFont = MakeFont("DejaVu Sans", "Bold");
const BFont kFixedFont = MakeFont("DejaVu Sans Mono", "Book");

}  // namespace

// These addresses are set before any code runs, but the fonts behind them are constructed during
// static initialization. Initializers in other source files must not read through the pointers, as
// the order between files is not fixed.
const BFont* be_plain_font = &kPlainFont;
const BFont* be_bold_font = &kBoldFont;
const BFont* be_fixed_font = &kFixedFont;
