#pragma once
// What opening a message changes: it is no longer new, and one addressed to the user waits for
// an answer. The message window applies it when it shows a message, the list's "All Read" to
// every message it marks.

struct FidoMessage;

// Whether `to` names the user `yourName` (letter case not counted); never for an empty name.
bool IsAddressedTo(const char* to, const char* yourName);

// Clears `msg`'s new flag and sets its unanswered flag when it is addressed to `yourName`; true
// when the flags changed (the message was new), for the caller to store them. A message that
// is not new stays as it is.
bool MarkOpened(FidoMessage* msg, const char* yourName);
