#pragma once
// The header of a message the user begins in an area: the message window's new message and the
// list's forward both start from it.

#include <ctime>

struct FidoArea;
struct FidoMessage;

// Makes `msg` a new message in `area` (the point's defaults applied): from the area's name and
// address, to its mailing list (if any) at the area's node, written `now`, flagged for export
// alone.
void ComposeNewMessage(FidoMessage* msg, const FidoArea& area, time_t now);
