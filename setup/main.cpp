#include "SetupAppl.h"
#include "SingleLaunch.h"

#include <cstdio>

int main() {
  SetupAppl* app = new SetupAppl();
  app_info info;
  app->GetAppInfo(&info);
  SingleLaunch launch(info.ref.Path().c_str());
  if (launch.InitCheck() == B_BUSY) {
    printf("SetupMobek is running already.\n");
  } else {
    app->Run();
  }
  delete app;
  return 0;
}
