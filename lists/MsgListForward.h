#pragma once
// A message forwarded by dropping it on the list of another area. The forward is the user's
// own message in that area: from the user at the area's own address, under a MSGID of the
// user's, leaving in the area's character set; its text opens with the usual forward header
// that names where the message came from and who wrote it, then the original's text with its
// control lines (kludges, SEEN-BY and PATH) left out and its tear and origin lines defused, so
// that the forward leaves with exactly one of each, its own.

#include <ctime>
#include <string>

struct FidoArea;
struct FidoMessage;

// The question the drop asks first ("Forward" and "Cancel").
std::string ForwardQuestion(const char* areaName);

// The original's text as the forward quotes it.
std::string ForwardedBody(const char* body);

// Makes `forward` the forward of `original` into `target` (the point's defaults applied),
// written `now` and flagged for export alone; Save gives it its MSGID.
void ComposeForward(const FidoMessage& original, const FidoArea& target, time_t now,
                    FidoMessage* forward);
