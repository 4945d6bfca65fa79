#pragma once
// UTF-8 helpers for the fixed-size text fields: limits count characters, and every cut lands on
// a character boundary.

#include <cstddef>
#include <string>

// What Utf8Decode gives for bytes that are not a well-formed character.
constexpr char32_t kUtf8Invalid = 0xFFFFFFFF;
// The code point of the character at `text` (`length` > 0 bytes available) and its size in
// `bytes`; kUtf8Invalid for an ill-formed sequence, whose maximal ill-formed prefix is then the
// size, as one replacement character would stand for it.
char32_t Utf8Decode(const char* text, size_t length, size_t* bytes);
// Most bytes one character takes.
constexpr size_t kUtf8MaxBytes = 4;
// Writes the UTF-8 bytes of `c` (a code point up to U+10FFFF, no surrogate) at `out`, which has
// room for kUtf8MaxBytes; gives their count.
size_t Utf8Encode(char32_t c, char* out);
// Number of characters (code points) in the first `length` bytes.
size_t Utf8CharCount(const char* text, size_t length);
// Bytes of the longest prefix of `text` (of `length` bytes) that holds at most `maxChars`
// characters and at most `maxBytes` bytes, ending on a character boundary.
size_t Utf8PrefixBytes(const char* text, size_t length, size_t maxChars, size_t maxBytes);
// Copies at most `maxChars` characters of `text` into `field` of `fieldSize` bytes, always
// NUL-terminated, never splitting a character.
void CopyTextField(char* field, size_t fieldSize, const char* text, size_t maxChars);
void CopyTextField(char* field, size_t fieldSize, const char* text, size_t length, size_t maxChars);
// True when the bytes are valid UTF-8.
bool IsValidUtf8(const char* text, size_t length);
// Replaces each invalid sequence with U+FFFD.
std::string SanitizeUtf8(const char* text, size_t length);
// CopyTextField for bytes from outside: text that is not valid UTF-8 is sanitized first, so the
// field always holds UTF-8. Valid text is copied without an intermediate string.
void CopyUtf8Field(char* field, size_t fieldSize, const char* text, size_t length, size_t maxChars);
