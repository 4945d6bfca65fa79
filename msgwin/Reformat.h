#pragma once
// Reformat: a stored body as it is shown, sent or quoted: control lines hidden unless their
// switch is on, lines over 60 characters joined as the paragraphs the sender's editor wrapped,
// lines broken at the first space after column 75, quotes prefixed or given one more '>'.

struct DisplaySwitches {
  bool kludges = false;
  bool seenBy = false;
  bool path = false;
};

// A new text (malloc'd, the caller frees it), or null for a null body or without memory.
// `prefix` null shows or sends; otherwise it starts every new output line (quoting).
char* Reformat(const char* body, const DisplaySwitches& switches, const char* prefix);
