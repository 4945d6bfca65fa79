#include "store/AttrNames.h"

const char* const FROM = "Fido:From";
const char* const FROMFIDO = "Fido:FromF";
const char* const TO = "Fido:To";
const char* const TOFIDO = "Fido:ToF";
const char* const SUBJECT = "Fido:Subject";
const char* const REPLY = "Fido:Reply";
const char* const FLAGS = "Fido:Flags";
const char* const FLAGEXPORT = "Fido:Export";
const char* const MSGCHARSET = "Mobek:CharSet";
const char* const MSGIDWHOLE = "Mobek:MsgId";

const char* const YOURFIDO = "Area:You";
const char* const GATEWAYFIDO = "Area:Gateway";
const char* const EXPORTTO = "Area:Export";
const char* const YOURNAME = "Area:YourName";
const char* const MAILINGLIST = "Area:MailingList";
const char* const CHARSET = "Area:CharSet";

const char* const FIDO_MSG_TYPE = "text/Fido-msg";
