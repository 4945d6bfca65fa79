#pragma once
// Names of the message and area attributes, shared by both programs.

// Message file attributes.
extern const char* const FROM;        // "Fido:From"
extern const char* const FROMFIDO;    // "Fido:FromF"
extern const char* const TO;          // "Fido:To"
extern const char* const TOFIDO;      // "Fido:ToF"
extern const char* const SUBJECT;     // "Fido:Subject"
extern const char* const REPLY;       // "Fido:Reply"
extern const char* const FLAGS;       // "Fido:Flags"
extern const char* const FLAGEXPORT;  // "Fido:Export"
extern const char* const
    MSGCHARSET;  // "Mobek:CharSet": the set a message arrived in, if not its area's
extern const char* const
    MSGIDWHOLE;  // "Mobek:MsgId": the whole MSGID, where the file name may be cut or numbered

// Area directory attributes.
extern const char* const YOURFIDO;     // "Area:You"
extern const char* const GATEWAYFIDO;  // "Area:Gateway"
extern const char* const EXPORTTO;     // "Area:Export"
extern const char* const YOURNAME;     // "Area:YourName"
extern const char* const MAILINGLIST;  // "Area:MailingList"
extern const char* const CHARSET;      // "Area:CharSet"

// The file type of message files.
extern const char* const FIDO_MSG_TYPE;  // "text/Fido-msg"
