#pragma once
// Reformat: the text of a stored body as it is shown, sent or quoted. Kludge lines (SOH),
// SEEN-BY and PATH lines are hidden unless their switch is on; lines of more than 60
// characters are taken as a paragraph the sender's editor wrapped and joined with the next;
// output lines break at the first space after column 75; with a quote prefix every new line
// starts with it and lines that already are quotes get one more '>'.
//
// The whole body always comes out: the output grows as it needs to in one pass.

struct DisplaySwitches {
  bool kludges = false;
  bool seenBy = false;
  bool path = false;
};

// A new text (malloc'd, the caller frees it), or null for a null body or without memory.
// `prefix` null shows or sends; otherwise it starts every new output line (quoting).
char* Reformat(const char* body, const DisplaySwitches& switches, const char* prefix);
