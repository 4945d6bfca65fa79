#pragma once
// The reader's side of the settings file: the settings as the file holds them now, and the
// open windows' states written back into it at quit.

#include <string>
#include <vector>

#include "app/Message.h"
#include "app/Messenger.h"

// Removes every entry the reader's windows archive under from `settings`.
void ClearWindowEntries(BMessage* settings);
// Reads the settings file of `programDir` as it is now, without its window entries, so that a
// save of the setup tool while the reader runs counts. False (and `settings` unchanged) when
// it cannot be read.
bool ReadCurrentSettings(const std::string& programDir, BMessage* settings);
// Writes the settings file as it is on disk now (`fallback` when it cannot be read) with the
// states of the message and list windows among `windows`, in their order. A window that is
// closing is passed over; a file that cannot be written loses only this run's window states.
void SaveWindowStates(const std::string& programDir, const BMessage& fallback,
                      const std::vector<BMessenger>& windows);
