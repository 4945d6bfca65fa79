#pragma once
// "mobek-exchange reindex": the export index of the mail directory made anew from the files'
// attributes, replacing whatever stands in its place, with the progress on a terminal.

#include "app/Message.h"

class TerminalProgress;

// 0 when the index was made; 1 when it could not be (the reason is printed). The count of
// files looked at goes to `progress` (may be null).
int RunReindex(const BMessage& settings, TerminalProgress* progress = nullptr);
