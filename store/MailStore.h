#pragma once
// Globals of the message store shared by every thread of the reader.

#include <atomic>

#include "app/SupportDefs.h"

class BDirectory;

// The open mail directory (one directory per area). Set once by the application; lookups and
// creation by name may run on several threads at once.
extern BDirectory* MailDir;

// The next free serial for generated message names; starts at the start-up time in seconds.
// Taking a serial is one atomic step: TakeSerial().
extern std::atomic<uint32> FreeMsgID;
uint32 TakeSerial();

// Message files are written unnamed and linked into place when complete; on file systems that
// cannot make unnamed files they are written under a hidden name and renamed. Tests switch the
// unnamed way off to run the other one where both work.
bool UnnamedFilesAllowed();
void SetUnnamedFilesForTesting(bool allowed);
