#pragma once
// The reader's one-button alerts, titled "Mobek" (APP_TITLE).

#include "interface/Alert.h"

extern const char* const APP_TITLE;  // "Mobek": the title of every alert of the reader

// Shows `text` with the one button "OK" and waits for it.
void ShowReaderAlert(const char* text, alert_type kind = B_INFO_ALERT);
