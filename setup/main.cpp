#include "SetupAppl.h"
#include "interface/SingleLaunch.h"

int main() {
  // Two copies editing one settings file would overwrite each other's saves.
  SingleLaunch::SetEnabled(true);
  SetupAppl* app = new SetupAppl();
  app->Run();
  delete app;
  return 0;
}
