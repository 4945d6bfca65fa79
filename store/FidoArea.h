#pragma once
// FidoArea: the settings of one area, held as attributes of its directory in MailDir.

#include "app/EntryRef.h"
#include "app/SupportDefs.h"
#include "store/FidoAddr.h"
#include "store/FidoMessage.h"

class BEntry;

struct FidoArea {
  static constexpr size_t kYourNameChars = 61;
  static constexpr size_t kNameChars = 79;
  static constexpr size_t kMailingListChars = 61;
  static constexpr size_t kCharSetChars = 79;

  FidoAddr yourAddr;
  FidoAddr gatewayAddr;
  FidoAddr exportAddr;
  char yourName[UTF8_FIELD(kYourNameChars)];
  char name[UTF8_FIELD(kNameChars)];
  char mailingList[UTF8_FIELD(kMailingListChars)];
  char charSet[UTF8_FIELD(kCharSetChars)];

  // A record starts cleared, so a first Load(name) compares against an empty name.
  FidoArea() { Clear(); }

  void Clear();
  status_t Load(const char* name);
  status_t Load(const BEntry& entry);
  status_t Load(const entry_ref& ref);
  // Writes the settings to the area's directory; B_OK only when every attribute was written.
  status_t Save() const;
};
