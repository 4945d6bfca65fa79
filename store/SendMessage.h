#pragma once
// Sending a message: storing it in its area flagged for export, together with what the exporter
// needs beside the record, as one transaction that a concurrent export never sees half done.

#include <string>

#include "app/SupportDefs.h"

struct FidoArea;
struct FidoMessage;

struct SendExtras {
  // The area a matrix reply opens, with the settings it is to have; null for none. It is
  // created only when no area of the message's name exists yet.
  const FidoArea* newArea = nullptr;
  // The file the user picked on this system to go with the message ("Mobek:LocalAttach"); empty
  // for none.
  std::string localAttach;
};

// Saves `msg` (a new file, or the new version of a stored one) with its flags; when it also
// needs a new area or a local attach, those are written while the message is not yet flagged for
// export, and the flag follows last. B_OK once the file and its directory (and the mail
// directory, for a new area) are on disk; `msg` then names the stored file. It waits for the
// disk, so a window runs it on a worker.
status_t SendMessage(FidoMessage* msg, const SendExtras& extras);
