#pragma once
// Record fields stored as attributes, written and read alike by the message and area records.

#include <cstddef>

#include "app/SupportDefs.h"
#include "storage/Node.h"
#include "store/FidoAddr.h"

// Reads the 8-byte stored form of an address; a missing or odd-sized attribute leaves `addr`
// as it was.
void ReadAddrAttr(const BNode& node, const char* name, FidoAddr* addr);
// Writes the 8-byte stored form: B_OK when it was written in full, otherwise the error
// (B_IO_ERROR for a short write).
status_t WriteAddrAttr(BNode& node, const char* name, const FidoAddr& addr);
// Writes a text field with its NUL, cut at `maxChars` characters and at the field's size (a
// field filled past its limit is cut there); the same results as WriteAddrAttr.
status_t WriteTextAttr(BNode& node, const char* name, const char* field, size_t fieldSize,
                       size_t maxChars);
