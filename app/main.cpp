#include "app/ExchangeRunner.h"
#include "app/MobekAppl.h"
#include "app/QuitOnSignal.h"
#include "app/Worker.h"
#include "interface/SingleLaunch.h"

int main() {
  // One reader per user: a message file opened while it runs is shown by the running one.
  SingleLaunch::SetEnabled(true);
  MobekAppl* app = new MobekAppl();
  QuitOnSignal::Start();
  app->Run();
  QuitOnSignal::Stop();
  // A message being sent reaches the disk before the program ends (a minute at most, should a
  // disk hang).
  Worker::WaitForAll(60 * 1000000LL);
  delete app;
  // A run asked to stop at quit finishes what it writes (the export its message, binkd its
  // session); whatever is left after this long is mended by the next run.
  ExchangeRunner::WaitForRunsToEnd(30 * 1000 * 1000);
  return 0;
}
