#include "store/AreaDefaults.h"

#include "store/Settings.h"
#include "store/Utf8.h"

AreaDefaults ReadAreaDefaults(const BMessage& settings) {
  AreaDefaults defaults;
  const char* text = nullptr;
  if (settings.FindString(DEFAULT_YOURNAME, &text) == B_OK) defaults.yourName = text;
  if (settings.FindString(DEFAULT_CHARSET, &text) == B_OK) defaults.charSet = text;
  if (settings.FindString(DEFAULT_YOURFIDO, &text) == B_OK) defaults.yourAddr = text;
  if (settings.FindString(DEFAULT_EXPORTTO, &text) == B_OK) defaults.exportAddr = text;
  return defaults;
}

void AddAreaDefaults(const AreaDefaults& defaults, BMessage* message) {
  if (!defaults.yourName.empty()) message->AddString(DEFAULT_YOURNAME, defaults.yourName);
  if (!defaults.charSet.empty()) message->AddString(DEFAULT_CHARSET, defaults.charSet);
  if (!defaults.yourAddr.IsEmpty())
    message->AddString(DEFAULT_YOURFIDO, defaults.yourAddr.ToText());
  if (!defaults.exportAddr.IsEmpty())
    message->AddString(DEFAULT_EXPORTTO, defaults.exportAddr.ToText());
}

void ApplyAreaDefaults(const AreaDefaults& defaults, FidoArea* area) {
  if (area->yourAddr.IsEmpty()) area->yourAddr = defaults.yourAddr;
  if (area->exportAddr.IsEmpty()) area->exportAddr = defaults.exportAddr;
  if (area->yourName[0] == '\0') {
    CopyTextField(area->yourName, sizeof(area->yourName), defaults.yourName.c_str(),
                  FidoArea::kYourNameChars);
  }
  if (area->charSet[0] == '\0') {
    CopyTextField(area->charSet, sizeof(area->charSet), defaults.charSet.c_str(),
                  FidoArea::kCharSetChars);
  }
}
