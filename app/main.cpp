#include "app/MobekAppl.h"
#include "app/QuitOnSignal.h"
#include "interface/SingleLaunch.h"

int main() {
  // One reader per user: a message file opened while it runs is shown by the running one.
  SingleLaunch::SetEnabled(true);
  MobekAppl* app = new MobekAppl();
  QuitOnSignal::Start();
  app->Run();
  QuitOnSignal::Stop();
  delete app;
  return 0;
}
