#pragma once
// What a reply is made of, without a window: the record filled from the message answered and
// the settings of the area it is written in (the point's defaults applied). A new message's
// header is the store's (store/NewMessage.h).

#include <ctime>
#include <string>

struct FidoArea;
struct FidoMessage;

// True for a stored text that came from outside (it holds kludges) without a MSGID kludge: its
// file name was made from its content, so a reply to it carries no REPLY.
bool ArrivedWithoutMsgId(const char* body);

// Turns `msg`, the message answered, into the reply to it from `area`: addressed to its sender,
// pointing at its MSGID, under "Re: " and with the sender's own words quoted by the sender's
// initials (QuotedText.h), whatever the window shows. The reply's area is the caller's (a
// matrix reply moves it).
void ComposeReply(FidoMessage* msg, const FidoArea& area, time_t now);

// The settings a matrix reply's new netmail area `name` gets: those of the area answered as
// stored (never the point's defaults), without its mailing list.
FidoArea NetmailAreaFor(const FidoArea& answered, const std::string& name);
