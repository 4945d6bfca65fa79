#pragma once
// The messages between the reader's windows and its application. A window never calls the
// application and never looks for another window: it tells the application what happens to it
// and asks it to route what is meant for another window; the application answers by message.
//
// window -> application (each notice carries "kind" and "window", the window's messenger):
//   MSG_WINDOW_OPENED  a window is up; the application counts it and answers with the defaults
//   MSG_WINDOW_SHOWS   the area a message or list window shows now changed ("Area")
//   MSG_WINDOW_CLOSED  a window goes; the application forgets it and quits after the last one
// window -> application, routed on to another window:
//   MSG_READ_MESSAGE   from a list, with "refs" and "Area": to the first message window
//                      whose area begins with "Area", else to the current message window
//   MSG_NEXT, ...      from a message window, with "Area": to the first list window of "Area"
// window -> application, answered to the window:
//   MSG_AREAFIX_REQUEST from the subscriptions window, with "node" and "commands": the
//                      application stores the netmail to the node's robot with the AreaFix
//                      password of the settings (which no window sees) and starts an export;
//                      it answers MSG_AREAFIX_SENT with "status", "MsgID", "Area", "when" or,
//                      on failure, "problem"
//   MSG_CHECK_NODELIST  from a message window that starts a netmail: the application compiles
//                      the nodelist again (on a worker) if its files changed since
// window -> application, answered by the application itself:
//   MSG_OPEN_AREA      "Area": its list window is brought forward, else an empty list window
//                      shows the area, else a new one opens
//   MSG_NEXT_AREA_NEW  "Area" (may be empty) and "window": the first new message of the next
//                      area after "Area" (in the area window's order) that has new mail, in
//                      that area's list window; MSG_SHOW_STATUS to "window" when there is none
//   MSG_CHOOSE_AREA, MSG_FIND   the chooser of areas, the search window ("Area" proposed)
// application -> window:
//   MSG_AREA_DEFAULTS  the point's area defaults (the settings keys DEFAULT_*), sent to message,
//                      list and subscriptions windows when they open and again whenever the
//                      settings change
//   MSG_EXCHANGE_STATE what a poll, an import or an export is doing or did, to the status
//                      window (the fields EXCHANGE_*); its Stop button answers MSG_STOP_EXCHANGE
//   MSG_SELECT_FIRST_NEW  to a list window: select its first new message once its rows are in
//   MSG_SHOW_STATUS    "text": a line for the window's status
//
// Everything else a window does not handle (the shared menus' commands, the store's notices)
// it passes on to the application unchanged.

#include "app/SupportDefs.h"

class BMessage;

enum class WindowKind : int32 {
  kMessage = 1,
  kMessageList = 2,
  kArea = 3,
  kMaintenance = 4,
  kSubscriptions = 5,
  kExchange = 6,  // the status window of polls, imports and exports
  kChooser = 7,
  kSearch = 8,
};

enum : uint32 {
  MSG_WINDOW_OPENED = 'WOPN',
  MSG_WINDOW_SHOWS = 'WSHO',
  MSG_WINDOW_CLOSED = 'WCLO',
  MSG_AREA_DEFAULTS = 'ADEF',
  MSG_EXCHANGE_STATE = 'XSTA',
  MSG_STOP_EXCHANGE = 'XSTP',

  // Commands of the shared menus and of the windows that the application handles or routes.
  MSG_READ_MESSAGE = 'ARMS',
  MSG_WRITE_MESSAGE = 'AWRT',
  MSG_NEXT = 'ANMS',
  MSG_PREVIOUS = 'APMS',
  MSG_NEXT_NEW = 'ANNM',
  MSG_PREVIOUS_NEW = 'APNM',
  MSG_IMPORT = 'AIMP',
  MSG_EXPORT = 'AEXP',
  MSG_POLL = 'APOL',  // export, then binkd calls the node, then import
  MSG_OPEN_MESSAGE_WINDOW = 'AMWN',
  MSG_OPEN_LIST_WINDOW = 'AMLW',
  MSG_OPEN_AREA_WINDOW = 'ARWN',
  MSG_OPEN_MAINT_WINDOW = 'AMNT',
  MSG_NEXT_WINDOW = 'ANXW',
  MSG_OPEN_SUBSCRIPTIONS_WINDOW = 'ASUB',
  MSG_AREAFIX_REQUEST = 'AFRQ',
  MSG_AREAFIX_SENT = 'AFSN',
  MSG_CHECK_NODELIST = 'ANDL',
  MSG_ALL_READ = 'ALLR',
  // "Mark as New" in the Message menu of the message and the list windows: the message shown
  // (or the rows selected) becomes new again.
  MSG_MARK_NEW = 'MNEW',
  MSG_OPEN_AREA = 'AOPN',
  MSG_CHOOSE_AREA = 'ACHA',
  MSG_NEXT_AREA_NEW = 'ANAN',
  MSG_FIND = 'AFND',
  MSG_SELECT_FIRST_NEW = 'AFNW',
  MSG_SHOW_STATUS = 'ASTS',

  // The store's notices, which reach every window (store/FidoMessage.h).
  MSG_MESSAGE_CHANGED = 'mchg',
  MSG_MESSAGE_DELETED = 'mdel',
};

// Field names of the notices.
extern const char* const WINDOW_KIND;       // "kind": int32, a WindowKind
extern const char* const WINDOW;            // "window": the window's messenger
extern const char* const SHOWN_AREA;        // "Area": string, as in the store's notices
extern const char* const AREAFIX_NODE;      // "node": string, the robot's node address
extern const char* const AREAFIX_COMMANDS;  // "commands": string, the request's lines
extern const char* const AREAFIX_STATUS;    // "status": int32, B_OK when the request is stored
extern const char* const AREAFIX_MSGID;     // "MsgID": string, the stored request
extern const char* const AREAFIX_WHEN;      // "when": int64, seconds since 1970
extern const char* const AREAFIX_PROBLEM;   // "problem": string, what to tell the user
extern const char* const STATUS_TEXT;       // "text": string

// Fields of MSG_EXCHANGE_STATE, each a string unless told: what runs ("Poll of 2:500/17"), and
// a line for each of its parts: the export, binkd's session and the line of binkd's behind it,
// the import, and a note (a refused request, a stop asked for).
extern const char* const EXCHANGE_TITLE;    // "title"
extern const char* const EXCHANGE_EXPORT;   // "export"
extern const char* const EXCHANGE_SESSION;  // "session"
extern const char* const EXCHANGE_BINKD;    // "binkd"
extern const char* const EXCHANGE_IMPORT;   // "import"
extern const char* const EXCHANGE_NOTE;     // "note"
extern const char* const EXCHANGE_RUNNING;  // "running": bool, true until the run has ended
extern const char* const EXCHANGE_FAILED;   // "failed": bool, something needs the user

// Whether a message is one of the window notices above (for passing on and for test fixtures).
bool IsWindowNotice(const BMessage& message);
// The kind a notice names, or 0 as a WindowKind when it names none.
WindowKind NoticeKind(const BMessage& message);
