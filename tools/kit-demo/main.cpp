// kit-demo [--screenshot file.png]: shows the demo window; with --screenshot it saves the
// window's drawing as a PNG and quits.

#include <cstring>

#include "DemoWindow.h"
#include "app/Application.h"
#include "app/Message.h"

namespace {

class DemoApp : public BApplication {
 public:
  explicit DemoApp(const char* screenshot)
      : BApplication("application/x-vnd.mobek-kit-demo"), screenshot_(screenshot) {}
  void ReadyToRun() override {
    auto* window = new DemoWindow(screenshot_);
    window->Show();
    // The grab waits in the window's queue behind its first layout and drawing.
    if (screenshot_ != nullptr) window->PostMessage('grab');
  }
  void MessageReceived(BMessage* message) override {
    void* window = nullptr;
    const char* path = nullptr;
    if (message->what == 'grab' && message->FindPointer("window", &window) == B_OK &&
        message->FindString("path", &path) == B_OK) {
      static_cast<DemoWindow*>(window)->SaveScreenshot(path);
      PostMessage(B_QUIT_REQUESTED);
      return;
    }
    BApplication::MessageReceived(message);
  }

 private:
  const char* screenshot_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* screenshot = nullptr;
  for (int i = 1; i + 1 < argc; i++)
    if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];
  DemoApp app(screenshot);
  app.SetQuitOnLastWindow(true);
  app.Run();
  return 0;
}
