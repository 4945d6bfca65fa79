#include "store/AreaOrder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "app/EntryRef.h"
#include "storage/Directory.h"
#include "store/CaseFold.h"
#include "store/FidoAddr.h"
#include "store/MailStore.h"
#include "store/StoreListing.h"

std::string NetmailAreaName(const FidoAddr& address) {
  char name[64];
  std::snprintf(name, sizeof name, "NET_%d_%d_%d_%d", address.zone, address.net, address.node,
                address.point);
  return name;
}

bool IsNetmailAreaName(std::string_view name) {
  return name.starts_with("NET_");
}

bool AreaOrderLess(const std::string& a, const std::string& b) {
  const bool netA = IsNetmailAreaName(a);
  const bool netB = IsNetmailAreaName(b);
  if (netA != netB) return netA;
  const int folded = CompareIgnoringCase(a, b);
  if (folded != 0) return folded < 0;
  return a < b;  // names that differ only in letter case keep one order
}

std::vector<std::string> ListedAreas() {
  std::vector<std::string> names;
  if (MailDir == nullptr || MailDir->InitCheck() != B_OK) return names;
  // A copy with a read position of its own, so other users of MailDir are not disturbed.
  BDirectory areas(*MailDir);
  areas.Rewind();
  entry_ref entry;
  while (GetNextListedRef(&areas, &entry) == B_OK) {
    struct stat st;
    if (areas.GetStatFor(entry.name.c_str(), &st) == B_OK && S_ISDIR(st.st_mode))
      names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end(), AreaOrderLess);
  return names;
}
