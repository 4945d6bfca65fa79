#pragma once
// MailCatalog: what the store knows of the mail directory without reading every message file:
// each area's number of messages and of new ones, and a full-text index of the messages
// (CatalogDb). It follows the store: every write of FidoMessage (Save, Update, UpdateFlags,
// ClearFlags, Delete) notes the file, and a writer thread of the process looks at each noted
// file again and writes what it finds in batches, so a save never waits for the catalog.
// After each batch the windows that listen hear the new counts (MSG_AREA_COUNTS).
//
// The files are the truth. When the catalog of a mail directory is first opened in a process,
// the writer brings it up to date in the background: a missing or damaged catalog is read
// anew from every file; an area whose directory changed since it was last read is listed
// again; after a process that wrote the catalog died without taking itself off, every flag is
// read again.

#include <string>
#include <vector>

#include "app/SupportDefs.h"

class BMessenger;
#include "store/CatalogDb.h"
#include "store/CatalogText.h"

// Sent to the listening windows after the catalog changed: per area (the same index in each field)
// "Area" (string), "Messages" and "New" (int64), and "Counted" (bool).
constexpr uint32 MSG_AREA_COUNTS = 'mcnt';

struct SearchQuery {
  std::string text;
  bool phrase = false;
  SearchField field = SearchField::kSubject;
  std::string area;  // empty: all areas
  size_t limit = 1000;
};

struct SearchHit {
  std::string area;
  std::string msgId;  // the file name
  std::string from;
  std::string to;
  std::string subject;
  int64 written = 0;
  uint16 flags = 0;
};

class MailCatalog {
 public:
  // The store's note: the file `name` of area `area` in MailDir was written, replaced, had its
  // flags changed or was removed. Returns at once.
  static void NoteFile(const char* area, const char* name);

  // A window that shows counts hears MSG_AREA_COUNTS until it stops listening (before it goes).
  static void Listen(const BMessenger& window);
  static void StopListening(const BMessenger& window);

  // Opens the catalog of MailDir and starts bringing it up to date, without waiting.
  static void Start();
  // Waits until every note taken so far and the bringing up to date are in the catalog; false
  // when that takes longer than `timeoutMs`. For programs that end and for tests.
  static bool Flush(int timeoutMs = 60000);

  // The counts of the areas of MailDir as the catalog holds them now (one quick read). With no
  // catalog yet, B_ENTRY_NOT_FOUND, and Start() is under way.
  static status_t ReadAreaCounts(std::vector<AreaCount>* counts);

  // The messages that match, newest first; `*more` when there were more than the limit. Runs
  // on the caller's thread for as long as the query takes: call it from a worker.
  // B_BAD_VALUE when the text holds no word.
  static status_t Search(const SearchQuery& query, std::vector<SearchHit>* hits, bool* more);

  // Benchmarks: with false, notes are dropped and nothing is written (the import without the
  // catalog, to set beside the import with it).
  static void SetEnabledForTesting(bool enabled);
  // Tests: the index is built anew after `gone` messages went, looked at every `checkEvery`;
  // zero restores the defaults.
  static void SetCompactionForTesting(int64 gone, int64 checkEvery);
};
