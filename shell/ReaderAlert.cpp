#include "shell/ReaderAlert.h"

const char* const APP_TITLE = "Mobek";

void ShowReaderAlert(const char* text, alert_type kind) {
  ShowAlert(APP_TITLE, text, kind);
}
