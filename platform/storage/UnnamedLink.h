#pragma once
// Giving an unnamed (O_TMPFILE) file its name in a directory.

namespace storage_detail {

// linkat's result and errno. Where the kernel lets a file's opener name it by its descriptor,
// that is one step; older kernels allow it only to privileged callers, and the file is then
// named through its /proc path, which costs a walk of that path.
int LinkUnnamedFile(int fd, int dirFd, const char* name);

// Tests of the /proc path on a kernel that would take the descriptor.
void LinkThroughProcForTesting(bool throughProc);

}  // namespace storage_detail
