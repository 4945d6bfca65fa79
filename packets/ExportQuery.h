#pragma once
// The export's query: the messages flagged for export ("Fido:Export" is "A"), found through the
// index of the mail directory's tree.

#include <string>
#include <utility>
#include <vector>

#include "app/EntryRef.h"
#include "app/SupportDefs.h"

class BDirectory;

// "AREA/name" of a file in the mail directory, as the user finds it.
std::string MessageName(const std::string& path);

// Every message the query finds, in the order of its results, and those the index names but
// that cannot be read now (by MessageName, with the reason). A hidden name is left out.
status_t QueryFlagged(const BDirectory* mailDir, std::vector<entry_ref>* refs,
                      std::vector<std::pair<std::string, status_t>>* unreadable);

// How many messages wait for export, those that cannot be read now among them; 0 when the
// index cannot be asked.
int32 CountFlagged(const BDirectory* mailDir);
