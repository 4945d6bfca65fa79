// A second start of a program for the single-launch test: it runs an application with single
// launch on, under the server name the test gives in MOBEK_TEST_LAUNCH_SERVER, with the files
// on its command line. It ends with 0 when it handed them to a running instance, and with 3 when
// it found none and would have run itself.

#include <cstdlib>

#include <QTimer>

#include "app/Application.h"
#include "interface/SingleLaunch.h"

int main() {
  const char* server = std::getenv("MOBEK_TEST_LAUNCH_SERVER");
  if (server == nullptr) return 2;
  SingleLaunch::SetServerNameForTesting(server);
  SingleLaunch::SetEnabled(true);
  BApplication app("application/x-vnd.mobek-single-launch-test");
  bool ranItself = false;
  QTimer::singleShot(0, [&] {
    ranItself = true;
    app.Quit();
  });
  app.Run();
  return ranItself ? 3 : 0;
}
