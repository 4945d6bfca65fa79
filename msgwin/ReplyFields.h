#pragma once
// The texts a reply derives from the message it answers. Limits count characters, and every
// cut lands on a character boundary.

#include <string>

// Characters of the old subject that "Re: " leaves room for in a subject of 72 characters.
constexpr size_t kReplySubjectChars = 68;
// Initials a quote prefix holds at most.
constexpr size_t kMaxInitials = 8;

// A space, the first character of the name and the character after each space in it (at most
// kMaxInitials), then "> ": John Smith gives " JS> ". A name without initials gives " > ".
std::string QuotePrefix(const char* name);
// "Re: " and at most kReplySubjectChars characters of `subject`, unless its third character
// is ':' already.
std::string ReplySubject(const char* subject);
