#pragma once
// Constants and small types shared by every window, view and control of the interface kit:
// colours, resizing modes, view flags, key codes, modifiers, alignment, border styles, and the
// command codes of the input messages that a window dispatches to its views.

#include "app/SupportDefs.h"

struct rgb_color {
  uint8 red = 0;
  uint8 green = 0;
  uint8 blue = 0;
  uint8 alpha = 255;

  void set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
    red = r;
    green = g;
    blue = b;
    alpha = a;
  }
  bool operator==(const rgb_color& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

constexpr rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
  rgb_color c;
  c.red = r;
  c.green = g;
  c.blue = b;
  c.alpha = a;
  return c;
}

// A view whose view colour is this one paints no background of its own.
constexpr rgb_color B_TRANSPARENT_COLOR = make_color(119, 119, 119, 0);

// The colours of the desktop's look. Fixed values, so that drawings compare equal in tests.
enum color_which {
  B_PANEL_BACKGROUND_COLOR = 1,
  B_PANEL_TEXT_COLOR,
  B_MENU_BACKGROUND_COLOR,
  B_MENU_ITEM_TEXT_COLOR,
  B_MENU_SELECTION_BACKGROUND_COLOR,
  B_DOCUMENT_BACKGROUND_COLOR,
  B_DOCUMENT_TEXT_COLOR,
  B_CONTROL_BACKGROUND_COLOR,
  B_CONTROL_TEXT_COLOR,
  B_CONTROL_HIGHLIGHT_COLOR,
  B_NAVIGATION_BASE_COLOR,
  B_SHINE_COLOR,
  B_SHADOW_COLOR,
};
rgb_color ui_color(color_which which);

// Resizing modes: which edges of its parent a view's edges follow when the parent resizes.
// Horizontal and vertical parts combine with "|". A part left out follows the left or top edge,
// so B_FOLLOW_NONE keeps the view at its place and size, like B_FOLLOW_LEFT_TOP.
enum : uint32 {
  B_FOLLOW_NONE = 0,
  B_FOLLOW_LEFT = 0x0001,        // left edge keeps its distance to the parent's left edge
  B_FOLLOW_RIGHT = 0x0002,       // right edge keeps its distance to the parent's right edge
  B_FOLLOW_LEFT_RIGHT = 0x0003,  // both: the width grows with the parent
  B_FOLLOW_H_CENTER = 0x0004,    // stays centred horizontally, same width
  B_FOLLOW_TOP = 0x0010,
  B_FOLLOW_BOTTOM = 0x0020,
  B_FOLLOW_TOP_BOTTOM = 0x0030,
  B_FOLLOW_V_CENTER = 0x0040,
  B_FOLLOW_LEFT_TOP = B_FOLLOW_LEFT | B_FOLLOW_TOP,
  B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
  B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32 {
  B_WILL_DRAW = 0x0001,              // Draw() is called; without it only the view colour is painted
  B_PULSE_NEEDED = 0x0002,           // accepted for source compatibility; pulses are not sent
  B_NAVIGABLE_JUMP = 0x0004,         // accepted; keyboard navigation follows Qt's focus chain
  B_FRAME_EVENTS = 0x0008,           // FrameResized()/FrameMoved() are called on frame changes
  B_NAVIGABLE = 0x0010,              // takes the keyboard focus by Tab and by click
  B_FULL_UPDATE_ON_RESIZE = 0x0020,  // a resize redraws the whole view
  B_SUBPIXEL_PRECISE = 0x0040,       // accepted; drawing is anti-aliased anyway
  B_DRAW_ON_CHILDREN = 0x0080,       // accepted; children always draw over their parent
};

// Alignment of text within its frame.
enum alignment { B_ALIGN_LEFT, B_ALIGN_RIGHT, B_ALIGN_CENTER };

enum orientation { B_HORIZONTAL, B_VERTICAL };

enum border_style { B_PLAIN_BORDER, B_FANCY_BORDER, B_NO_BORDER };

// Key codes: the first byte that KeyDown() receives for keys that have no character.
enum : uint8 {
  B_BACKSPACE = 0x08,
  B_RETURN = 0x0a,
  B_ENTER = 0x0a,
  B_SPACE = 0x20,
  B_TAB = 0x09,
  B_ESCAPE = 0x1b,
  B_LEFT_ARROW = 0x1c,
  B_RIGHT_ARROW = 0x1d,
  B_UP_ARROW = 0x1e,
  B_DOWN_ARROW = 0x1f,
  B_INSERT = 0x05,
  B_DELETE = 0x7f,
  B_HOME = 0x01,
  B_END = 0x04,
  B_PAGE_UP = 0x0b,
  B_PAGE_DOWN = 0x0c,
  B_FUNCTION_KEY = 0x10,
};

// Modifier keys. On Linux the command key is Ctrl. The platform's Control key, which shortcuts
// may hold in addition to the command key, is Alt: a shortcut of Command+Control+X is typed
// Ctrl+Alt+X. The option key is the Super (Meta) key.
enum : uint32 {
  B_SHIFT_KEY = 0x00000001,
  B_COMMAND_KEY = 0x00000002,
  B_CONTROL_KEY = 0x00000004,
  B_CAPS_LOCK = 0x00000008,
  B_OPTION_KEY = 0x00000040,
  B_MENU_KEY = 0x00000080,
};
// The modifier keys held now (from the last input event that Qt has seen).
uint32 modifiers();

// Mouse buttons, as GetMouse() and the mouse messages report them.
enum : uint32 {
  B_PRIMARY_MOUSE_BUTTON = 0x01,
  B_SECONDARY_MOUSE_BUTTON = 0x02,
  B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// The transit argument of MouseMoved().
enum : uint32 { B_ENTERED_VIEW = 0, B_INSIDE_VIEW, B_EXITED_VIEW, B_OUTSIDE_VIEW };

// Width of alert buttons.
enum button_width { B_WIDTH_AS_USUAL, B_WIDTH_FROM_WIDEST, B_WIDTH_FROM_LABEL };

// Input and window messages that a window posts to its own queue and dispatches to the hooks of
// its views and itself (so that hooks run one at a time, in order, like every other handler).
// Fields: B_KEY_DOWN/B_KEY_UP "bytes" (string), "modifiers", "key" (int32), "when" (int64);
// mouse messages "where" (point, view coordinates), "buttons", "modifiers", "clicks" (int32);
// B_WINDOW_RESIZED "width", "height" (float); B_WINDOW_MOVED "where" (point, screen);
// B_WINDOW_ACTIVATED "active" (bool); B_VIEW_RESIZED "width", "height"; B_VIEW_MOVED "where".
enum : uint32 {
  B_KEY_DOWN = '_KYD',
  B_KEY_UP = '_KYU',
  B_MOUSE_DOWN = '_MDN',
  B_MOUSE_UP = '_MUP',
  B_MOUSE_MOVED = '_MMV',
  B_MOUSE_WHEEL_CHANGED = '_MWC',
  B_WINDOW_ACTIVATED = '_ACT',
  B_WINDOW_RESIZED = '_WRS',
  B_WINDOW_MOVED = '_WMV',
  B_VIEW_RESIZED = '_VRS',
  B_VIEW_MOVED = '_VMV',
  B_ZOOM = '_WZM',
};

// Standard clipboard commands that menus aim at text views.
enum : uint32 {
  B_CUT = 'CCUT',
  B_COPY = 'COPY',
  B_PASTE = 'PSTE',
  B_SELECT_ALL = 'SALL',
  B_UNDO = 'UNDO',
};

// Drawing patterns: the high colour, the low colour, or a mix of both (a checkerboard).
struct pattern {
  uint8 data[8];
};
constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};
