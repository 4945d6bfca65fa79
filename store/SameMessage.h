#pragma once
// When two messages are one: copies of one message arrive through several links and again in
// resent packets, and only those are duplicates. Another message that happens to carry the same
// MSGID (a gateway gives one to every recipient of a mail) is stored beside the first one.

#include <string>

#include "app/SupportDefs.h"

struct FidoMessage;

// True when `a` and `b` have the same sender, recipient, subject, date and text, leaving out
// the SEEN-BY and PATH lines, which differ between the links a copy came through.
bool SameMessage(const FidoMessage& a, const FidoMessage& b);

// A hash of what SameMessage compares: copies of one message have the same one.
uint32 MessageContentHash(const FidoMessage& message);

// The file name of the `n`-th message (n >= 2) that carries the MSGID whose file is `fileName`:
// the name, U+FFFD, '#' and the number, cut in front of the mark to fit `maxChars` characters
// and kMaxStoreNameBytes bytes. No name from outside has this form (outside names have U+FFFD
// only before two hexadecimal digits), so it never meets the file of another MSGID.
std::string SiblingName(const std::string& fileName, int n, size_t maxChars);

// The file name that a message beside others of its MSGID shares with them: `fileName` up to
// the mark SiblingName puts in (all of it for the first message). A name cut to make room for
// the mark gives the part that stayed.
std::string FirstOfSameId(const std::string& fileName);
