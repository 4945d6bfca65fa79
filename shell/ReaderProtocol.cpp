#include "shell/ReaderProtocol.h"

#include "app/Message.h"

const char* const WINDOW_KIND = "kind";
const char* const WINDOW = "window";
const char* const SHOWN_AREA = "Area";
const char* const AREAFIX_NODE = "node";
const char* const AREAFIX_COMMANDS = "commands";
const char* const AREAFIX_STATUS = "status";
const char* const AREAFIX_MSGID = "MsgID";
const char* const AREAFIX_WHEN = "when";
const char* const AREAFIX_PROBLEM = "problem";
const char* const EXCHANGE_TITLE = "title";
const char* const EXCHANGE_EXPORT = "export";
const char* const EXCHANGE_SESSION = "session";
const char* const EXCHANGE_BINKD = "binkd";
const char* const EXCHANGE_IMPORT = "import";
const char* const EXCHANGE_NOTE = "note";
const char* const EXCHANGE_RUNNING = "running";
const char* const EXCHANGE_FAILED = "failed";
const char* const STATUS_TEXT = "text";

bool IsWindowNotice(const BMessage& message) {
  return message.what == MSG_WINDOW_OPENED || message.what == MSG_WINDOW_SHOWS ||
         message.what == MSG_WINDOW_CLOSED;
}

WindowKind NoticeKind(const BMessage& message) {
  return static_cast<WindowKind>(message.GetInt32(WINDOW_KIND, 0));
}
