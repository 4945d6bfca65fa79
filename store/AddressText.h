#pragma once
// Reading an address the user typed (the setup tool's defaults, the area window's fields). The
// store's own parser takes whatever the formatted-input rules make of a text; a typed default must
// say exactly what it means, so here a text either is an address or is refused.

#include <string>

#include "store/FidoAddr.h"

// True for an empty text (no address: `address` becomes all zero) and for
// "zone:net/node" or "zone:net/node.point", each number 0 to 32767 with a zone of at least 1,
// optionally followed by "@domain" (dropped) and surrounded by spaces. False otherwise, and
// `address` is left alone.
bool ReadAddressText(const char* text, FidoAddr* address);

// What the user is told of a text that is no address: the text, the field's label and, where
// the field belongs to an area, the area's name.
std::string NotAnAddressText(const char* typed, const char* label, const char* area = nullptr);
