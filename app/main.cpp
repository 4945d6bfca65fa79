#include "app/MobekAppl.h"

int main() {
  MobekAppl* app = new MobekAppl();
  app->Run();
  delete app;
  return 0;
}
