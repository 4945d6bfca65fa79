#pragma once
// Inbound mail bundles: archives with a day-of-week extension (.MO0, .fr3, ...) that the
// importer unpacks with the external archiver lha.
//
// An archive is outside input, so it is never unpacked straight into the inbound directory:
// lha runs in a fresh private directory inside it, and only plain files whose names are a
// single safe component are then moved up, never replacing a file that is already there (a
// name already taken gets a numbered prefix, "u1_<name>").
// Links, directories and anything else the archive held are thrown away with the private
// directory.

#include <string>

#include "app/SupportDefs.h"

// True when the first two characters after the name's last dot are a day of the week
// (MO, TU, WE, TH, FR, SA, SU), compared without regard to case.
bool IsBundleName(const char* name);

// The command line that unpacking `bundleName` runs, for the error trace: "lha x <name>".
std::string BundleCommandLine(const char* bundleName);

// Unpacks the bundle `bundleName` of `inboundDir` (an absolute path) with "lha x", started
// without a shell and waited for. B_OK when lha ran, ended with status 0 and extracted
// something; B_ERROR when it could not be started, failed, or left nothing (lha reports
// success for a file that is no archive); the error of the file system when the private directory
// could not be made. The bundle itself is left in place.
status_t UnpackBundle(const char* inboundDir, const char* bundleName);

// The archiver program; tests point it at another program. Looked up on the search path.
void SetArchiverProgram(const char* program);
