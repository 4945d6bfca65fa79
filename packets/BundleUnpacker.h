#pragma once
// Inbound mail bundles: archives with a day-of-week extension (.MO0, .fr3, ...) that the
// importer unpacks with the external archiver lha.
//
// An archive is outside input, so it is never unpacked straight into the inbound directory:
// lha runs in a fresh private directory inside it, and only plain files whose names are a
// single safe component are then moved up, never replacing a file that is already there (a
// name already taken gets a numbered prefix, "u1_<name>").
// Only what was moved up counts: a bundle whose archive held links, directories, refused names
// or files that could not be moved is kept, and so is its private directory with that mail.

#include <string>

#include "app/SupportDefs.h"

// True when the first two characters after the name's last dot are a day of the week
// (MO, TU, WE, TH, FR, SA, SU), compared without regard to case.
bool IsBundleName(const char* name);

// The command line that unpacking `bundleName` runs, for the error trace: "lha x <name>".
std::string BundleCommandLine(const char* bundleName);

// What unpacking one bundle did.
struct UnpackResult {
  int32 moved = 0;       // files moved up into the inbound directory
  int32 leftBehind = 0;  // entries the archive held that were not moved (directories, links,
                         // refused names, files that could not be moved)
  std::string keptTree;  // where those entries were kept ("" when none were left)
};

// Unpacks the bundle `bundleName` of `inboundDir` (an absolute path) with "lha x", started
// without a shell and waited for. B_OK when lha ran, ended with status 0, and every entry it
// extracted was moved up (at least one). B_ERROR when it could not be started, failed, left
// nothing (lha reports success for a file that is no archive), or left entries that could not
// be moved: those stay in the private directory, which is then kept beside the bundle as
// "<bundle>.unpacked" (or ".unpacked.2", ...) so that their mail is not lost; the error of the
// file system when the private directory could not be made. The bundle itself is left in place.
status_t UnpackBundle(const char* inboundDir, const char* bundleName,
                      UnpackResult* result = nullptr);

// The archiver program; tests point it at another program. Looked up on the search path.
void SetArchiverProgram(const char* program);
