#pragma once
// A child process that takes one step and then waits to be killed: how tests leave what a
// process holds or has half done at the moment it dies (by SIGKILL, as in a crash).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks; the child runs `step` (true when it went well), tells the parent, and waits. Returns
// the child's id once it has taken its step (-1 when there is no child); *ok tells how it went.
template <typename Step>
pid_t ForkHeldAfter(Step step, bool* ok) {
  *ok = false;
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const char byte = step() ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  if (child > 0 && read(ready[0], &byte, 1) == 1) *ok = byte == 'y';
  close(ready[0]);
  return child;
}

// Kills a held child and waits for it; true when it is gone.
inline bool KillHeld(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  return waitpid(child, &status, 0) == child;
}
