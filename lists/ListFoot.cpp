#include "lists/ListFoot.h"

#include <cmath>

#include "app/Message.h"
#include "interface/Button.h"
#include "interface/Font.h"
#include "interface/StringView.h"
#include "interface/View.h"
#include "shell/ReaderProtocol.h"

namespace {

const char* const kNoteLines[] = {
    "No area is shown here yet.",
    "Choose an area with \"Open area…\" in the File menu (Ctrl+O),",
    "press Enter on an area in the area window (Window, \"Area-settings…\"),",
    "or drop an area's folder here.",
};

float LineHeight() {
  font_height height;
  be_plain_font->GetHeight(&height);
  return std::ceil(height.ascent + height.descent + height.leading) + 4;
}

}  // namespace

BStringView* AddStatusLine(BView* container, BView* list) {
  const float height = LineHeight();
  list->ResizeBy(0, -height);
  const BRect bounds = container->Bounds();
  auto* line =
      new BStringView(BRect(4, bounds.bottom - height + 1, bounds.right - 4, bounds.bottom),
                      "status", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
  container->AddChild(line);
  return line;
}

BView* AddEmptyListNote(BView* container, BView* list) {
  const BRect frame = list->Frame();
  auto* note = new BView(frame.InsetByCopy(20, 20), "emptynote", B_FOLLOW_ALL, B_WILL_DRAW);
  note->SetViewColor(container->ViewColor());
  const float height = LineHeight();
  float y = 0;
  for (const char* text : kNoteLines) {
    note->AddChild(new BStringView(BRect(0, y, note->Bounds().right, y + height - 1), nullptr, text,
                                   B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP));
    y += height;
  }
  auto* open = new BButton(BRect(0, y + 8, 120, y + 30), "openarea", "Open area…",
                           new BMessage(MSG_CHOOSE_AREA), B_FOLLOW_LEFT | B_FOLLOW_TOP);
  float width = 0, buttonHeight = 0;
  open->GetPreferredSize(&width, &buttonHeight);
  open->ResizeTo(width, buttonHeight);
  note->AddChild(open);
  container->AddChild(note);
  return note;
}
