#pragma once
// The hidden names ".mobek-<pid>-<n>" that a message file has while it waits for its real name
// (where a file system has no unnamed files, and on its way over an older file). A crash leaves
// such files behind; the first write of this process into a directory removes them, and
// listings never show them (StoreListing.h).
//
// So that finding them takes no walk of a large area on every run, a process marks a directory
// (the extended attribute "user.mobek.passing.<pid>") before it makes its first passing file
// there and unmarks it once it has none left. The sweep reads the marks only: it walks the
// directory just when a mark names a process that is gone, which only a crash leaves. A
// directory never swept before (no "user.mobek.swept") is walked once.

#include <string>

#include "app/SupportDefs.h"

class BDirectory;
struct node_ref;

// A fresh passing name of this process, marked as in use until it is released.
std::string TakePassingName();
void ReleasePassingName(const std::string& name);

// True for a passing name; `pid` (if given) receives the process that made it.
bool IsPassingName(const char* name, long* pid = nullptr);

// Before this process makes a passing file in `dir`, and after it gave the file its name or
// removed it: the mark that lets a sweep find what a crash in between leaves.
void NotePassingFileIn(const BDirectory& dir);
void NotePassingFileGone(const BDirectory& dir);

// Once per directory and process: removes the passing files of processes that no longer run,
// and those of an earlier process with this one's id that this one does not use. `known`, the
// directory's node when the caller has it, spares the look at the directory every call costs.
void RemoveStalePassingFiles(const BDirectory& dir, const node_ref* known = nullptr);
