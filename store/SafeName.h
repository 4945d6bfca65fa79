#pragma once
// The one place where names that come from outside (area names and MSGID texts from packets,
// kludges or dropped files) become file names in the mail directory.
//
// A name is kept exactly as it is when it is a safe single file name. Otherwise every byte that
// may not stand in a file name is escaped: it becomes U+FFFD (the replacement character)
// followed by the byte's two upper-case hexadecimal digits, so "RU.\x80\x81" is stored as
// "RU.\uFFFD80\uFFFD81". Escaped are control characters (C0, DEL and C1), bytes that are not
// UTF-8, a leading '.', and U+FFFD itself (as its three bytes), so two different names never
// meet in one file name and the original bytes can be had back (NameToOutside). Only '/' keeps
// its FidoNet form: it becomes '\\', as in every stored MSGID. The result never holds '/', is
// never "", "." or "..", never starts with '.', and is valid UTF-8. Mapping a mapped name
// changes nothing, so a record that holds the mapped name finds its file again.

#include <string>
#include <string_view>

#include "app/SupportDefs.h"

bool IsSafeStoreName(const char* name);
// The escaped form of `name`, cut on a character boundary (never inside an escape) to at most
// `limit` bytes; "_" for an empty name.
std::string MakeSafeStoreName(const char* name, size_t limit);

// The longest file name the store creates, in bytes (the file system's limit).
constexpr size_t kMaxStoreNameBytes = 255;

// The file name the store uses for an area name or a MSGID text of at most `maxChars`
// characters. An empty name gives B_BAD_VALUE (it names no file); a name whose file name would
// be longer than `maxChars` characters or kMaxStoreNameBytes bytes gives B_NAME_TOO_LONG rather
// than being cut, so two different long names never meet under one file name.
status_t StoreFileName(const char* name, size_t maxChars, std::string* fileName);

// What a name taken from a packet is called inside: an AREA name, or a MSGID value.
enum class OutsideName { Area, MsgId };

// The store's name for the bytes of an area name or MSGID value read from a packet, one-to-one:
// kept as it is when it is safe; otherwise escaped as above, and for a MSGID '/' becomes '\\'
// and a '\\' of its own is escaped, so that no two MSGIDs meet. A name that would exceed
// `maxChars` characters (or kMaxStoreNameBytes bytes) is cut and ends in '~' and 16 hexadecimal
// digits of a hash of all its bytes, so long names that share their start stay apart too.
// Empty bytes give an empty name.
std::string NameFromOutside(std::string_view bytes, OutsideName kind, size_t maxChars);

// The same stored form of a value that is kept whole in a field rather than named as a file:
// never cut (a MSGID value is at most FidoMessage::kWholeIdBytes bytes).
std::string WholeFromOutside(std::string_view bytes, OutsideName kind);

// The bytes a stored name stands for on the wire: escapes turned back into their bytes, and for
// a MSGID '\\' back into '/'. The exact inverse of NameFromOutside for names it did not cut,
// and of WholeFromOutside; a name the store made itself ("2:500\\17.3 0000ABCD") gives its
// FidoNet form.
std::string NameToOutside(std::string_view name, OutsideName kind);
