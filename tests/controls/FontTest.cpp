// Fonts: the three system fonts, their metrics against Qt's, widths and sizes.

#include <QFontMetricsF>
#include <cstring>

#include "ControlsFixture.h"
#include "interface/Font.h"

class FontTest : public ControlsTest {};

TEST_F(FontTest, SystemFontsDifferInFaceAndPitch) {
  struct Case {
    const BFont* font;
    bool bold;
    bool fixed;
  } cases[] = {
      {be_plain_font, false, false}, {be_bold_font, true, false}, {be_fixed_font, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font->Family());
    EXPECT_GT(c.font->Size(), 8);
    EXPECT_EQ((c.font->Face() & B_BOLD_FACE) != 0, c.bold);
    EXPECT_EQ(c.font->IsFixed(), c.fixed);
    EXPECT_EQ(c.font->ToQFont().bold(), c.bold);
    font_family family;
    font_style style;
    c.font->GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, c.font->Family());
    EXPECT_STREQ(style, c.font->Style());
  }
  EXPECT_NE(*be_plain_font, *be_bold_font);
  EXPECT_GT(be_bold_font->StringWidth("Message"), be_plain_font->StringWidth("Message"));
}

TEST_F(FontTest, HeightAndWidthsComeFromTheRenderedFont) {
  for (const BFont* font : {be_plain_font, be_bold_font, be_fixed_font}) {
    SCOPED_TRACE(font->Family());
    font_height height;
    font->GetHeight(&height);
    QFontMetricsF metrics(font->ToQFont());
    EXPECT_FLOAT_EQ(height.ascent, metrics.ascent());
    EXPECT_FLOAT_EQ(height.descent, metrics.descent());
    EXPECT_FLOAT_EQ(height.leading, metrics.leading());
    EXPECT_GT(height.ascent, height.descent);
    EXPECT_GT(height.descent, 0);
    EXPECT_FLOAT_EQ(font->StringWidth("Hello"), metrics.horizontalAdvance("Hello"));
  }
  // Widths: of a prefix by length, nothing for nothing, multi-byte characters as one.
  EXPECT_FLOAT_EQ(be_plain_font->StringWidth("Hello", 2), be_plain_font->StringWidth("He"));
  EXPECT_EQ(be_plain_font->StringWidth(""), 0);
  EXPECT_EQ(be_plain_font->StringWidth(nullptr), 0);
  EXPECT_EQ(be_plain_font->StringWidth("abc", -1), 0);
  EXPECT_FLOAT_EQ(be_fixed_font->StringWidth("äö"), be_fixed_font->StringWidth("ao"));
  EXPECT_GT(be_plain_font->StringWidth("WWWW"), be_plain_font->StringWidth("iiii"));
}

TEST_F(FontTest, SizeFamilyAndFaceChangeTheFont) {
  BFont font(be_plain_font);
  float width = font.StringWidth("Subject");
  font.SetSize(24);
  EXPECT_EQ(font.Size(), 24);
  EXPECT_NEAR(font.StringWidth("Subject"), 2 * width, width * 0.25);
  font.SetSize(0);
  EXPECT_EQ(font.Size(), 1);

  BFont unknown(be_plain_font);
  EXPECT_EQ(unknown.SetFamilyAndStyle("No Such Family 42", "Bold"), B_NAME_NOT_FOUND);
  EXPECT_EQ(unknown, *be_plain_font);
  EXPECT_EQ(unknown.SetFamilyAndStyle(nullptr, "Bold"), B_OK);
  EXPECT_STREQ(unknown.Family(), be_plain_font->Family());
  EXPECT_TRUE(unknown.Face() & B_BOLD_FACE);

  struct Case {
    uint16 face;
    const char* style;
  } cases[] = {{B_BOLD_FACE, "Bold"},
               {B_ITALIC_FACE, "Italic"},
               {B_BOLD_FACE | B_ITALIC_FACE, "Bold Italic"},
               {B_REGULAR_FACE, "Regular"}};
  for (const Case& c : cases) {
    BFont faced(be_plain_font);
    faced.SetFace(c.face);
    EXPECT_STREQ(faced.Style(), c.style);
    EXPECT_EQ(faced.Face(), c.face);
  }
}
