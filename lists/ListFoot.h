#pragma once
// What a message list window shows besides its rows: a status line at its foot (what a command
// found, or that it found nothing) and, while it shows no area, a note in its body that says
// how to fill it, with a button for the chooser of areas ("Open area…").

class BButton;
class BStringView;
class BView;

// The status line under `list` in `container`: the list gives up the line's height for it.
BStringView* AddStatusLine(BView* container, BView* list);

// The note over the empty list; its button asks the window for the chooser (MSG_CHOOSE_AREA,
// which the window passes on to the application).
BView* AddEmptyListNote(BView* container, BView* list);
