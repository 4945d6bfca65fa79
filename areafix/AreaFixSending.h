#pragma once
// Sending a request to a node's AreaFix robot as the reader does: a netmail from the point's
// name and address (the settings' defaults) stored in the point's netmail area, flagged for
// export, with the AreaFix password of the settings as its subject. The password is read from
// the settings here, on the application's side, and never travels to a window.

#include <string>

#include "app/Message.h"
#include "store/FidoAddr.h"

struct SentRequest {
  std::string msgId;        // the stored request's MSGID
  std::string netmailArea;  // the area it lies in
  int64 when = 0;           // seconds since 1970
  std::string problem;      // what to tell the user when it could not be sent
};

// B_OK once the request is stored for export; otherwise `sent->problem` says what to do.
status_t SendAreaFixRequest(const BMessage& settings, const FidoAddr& node,
                            const std::string& commands, SentRequest* sent);

// What a stored request's subject becomes once it has left: the password stays in no file.
extern const char* const SENT_REQUEST_SUBJECT;  // "AreaFix request (password hidden)"
// Hides the password of the stored request `msgId` in `area` once the export has taken it (its
// export flag is clear); B_OK when it is hidden or the request is gone, B_BUSY while it waits.
status_t HideSentPassword(const std::string& area, const std::string& msgId);
