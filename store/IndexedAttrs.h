#pragma once
// Whether saving a message must tell the attribute index of the mail directory's tree about it.
// Asking the index costs about as much as writing the message, and nearly always the answer is
// no (only "Fido:Export" is indexed, and imported messages do not carry it), so the answer for
// the other message attributes is remembered per thread for a second.

// True when the index covers an attribute of a message file that carries `exportFlag` or not.
bool MessageAttrsIndexed(bool exportFlag);
