#pragma once
// Whether the message a window shows is what its file holds now. A window answers a change
// notice by comparing, not by counting the notices its own writes will bring: notices of one
// message merge while a window is busy, so a count could swallow a change made elsewhere.

struct FidoMessage;

// True when `stored` says nothing that `shown` does not: the same header, flags and text.
bool SameAsStored(const FidoMessage& shown, const FidoMessage& stored);
