#pragma once
// QuitOnSignal: the end of a desktop session (SIGTERM, SIGHUP) or Ctrl+C in a terminal (SIGINT)
// asks the application to quit as the "Quit" menu item does, so the program saves its state on
// its way out instead of dying where it stands; a second signal ends it at once. A signal
// handler only writes to a pipe; a small thread reads it and posts B_QUIT_REQUESTED to be_app.
// Child programs start with the default handlers again, as exec always gives them.

#include "app/SupportDefs.h"

class QuitOnSignal {
 public:
  // Installs the handlers and starts the thread; B_OK, or the error of making the pipe.
  // Calling it again while it runs does nothing.
  static status_t Start();
  // Restores the default handlers and ends the thread.
  static void Stop();
};
