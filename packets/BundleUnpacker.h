#pragma once
// Inbound mail bundles: archives with a day-of-week extension (.MO0, .fr3, ...) that the
// importer unpacks with the external archiver lha.
//
// An archive is outside input, so it is never unpacked straight into the inbound directory:
// lha runs in a fresh private directory inside it, and only plain files whose names are a
// single safe component are then moved up, from the private directory and every directory inside
// it, never replacing a file that is already there (a name already taken gets a numbered
// prefix, "u1_<name>"). Links are never followed.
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
  int32 moved = 0;        // files moved up into the inbound directory
  int32 leftBehind = 0;   // entries the archive held that were not moved (directories, links,
                          // refused names, files that could not be moved)
  std::string keptTree;   // where those entries were kept ("" when none were left)
  bool diskFull = false;  // the inbound's file system had no room for what the bundle holds
};

// Unpacks the bundle `bundleName` of `inboundDir` (an absolute path) with "lha x", started
// without a shell and waited for. B_OK when lha ran, ended with status 0, and every entry it
// extracted was moved up (at least one). B_ERROR when it could not be started, failed, left
// nothing (lha reports success for a file that is no archive), or left entries that could not
// be moved: those stay in the private directory, which is then kept beside the bundle as
// "<bundle>.unpacked" (or ".unpacked.2", ...) so that their mail is not lost; the error of the
// file system when the private directory could not be made. B_DEVICE_FULL (and diskFull) when
// there was no room to unpack: the private directory goes, what was moved up stays, and the
// bundle holds the rest for another try. The bundle itself is left in place.
status_t UnpackBundle(const char* inboundDir, const char* bundleName,
                      UnpackResult* result = nullptr);

// True for the name of a private unpacking directory (".unpack-XXXXXX").
bool IsUnpackDirectoryName(const char* name);

// Removes the private unpacking directories a run left in `inboundDir` when it was killed, links
// not followed. Only for the holder of the import lock: no other run can be using one then. What
// such a directory holds is still in its bundle, which goes only after it was unpacked whole.
void RemoveDeadUnpackDirectories(const char* inboundDir);

// The archiver program; tests point it at another program. Looked up on the search path.
void SetArchiverProgram(const char* program);
