#include "app/MobekAppl.h"

#include "msgwin/MsgWin.h"

const char* const APP_SIGNATURE = "application/x-Varnok-Mobek";
const char* const APP_VERSION = "1.2.0";

// Placeholder until the application shell lands: opens one message window.
MobekAppl::MobekAppl() : BApplication(APP_SIGNATURE) {}

MobekAppl::~MobekAppl() = default;

void MobekAppl::MessageReceived(BMessage* message) {
  BApplication::MessageReceived(message);
}

bool MobekAppl::QuitRequested() {
  return true;
}

void MobekAppl::ReadyToRun() {
  msgWin = new MsgWin(nullptr, nullptr);
}

void MobekAppl::RefsReceived(BMessage* message) {}

void MobekAppl::AboutRequested() {}

MobekAppl* MobekAppl::Running() {
  return dynamic_cast<MobekAppl*>(be_app);
}

AreaDefaults MobekAppl::CurrentAreaDefaults() {
  MobekAppl* app = Running();
  if (app == nullptr) return AreaDefaults();
  return ReadAreaDefaults(app->settings);
}
