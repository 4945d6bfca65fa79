#pragma once
// Where the author of a message wrote from. Echomail reaches us through an uplink whose address
// stands in the packed message, so the author's own address comes from the text: the MSGID's
// address, else the last address in parentheses on the origin line.

#include <string_view>

#include "app/SupportDefs.h"
#include "store/FidoAddr.h"

// An address in the text form "zone:net/node", with ".point" and "@domain" optional (the
// domain is read past and dropped); a form without "zone:" takes `zone`. The whole of `text`
// must be the address. `address` is left alone when it is not one.
bool ParseFidoAddress(std::string_view text, int16 zone, FidoAddr* address);

// The address a MSGID value begins with (its first word), as ParseFidoAddress reads it.
bool MsgIdAddress(std::string_view value, int16 zone, FidoAddr* address);

// The last address in parentheses on the last " * Origin:" line of a packed text (lines end in
// CR), as ParseFidoAddress reads it.
bool OriginAddress(std::string_view text, int16 zone, FidoAddr* address);
