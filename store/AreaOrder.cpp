#include "store/AreaOrder.h"

#include "store/CaseFold.h"

bool IsNetmailAreaName(const std::string& name) {
  return name.compare(0, 4, "NET_") == 0;
}

bool AreaOrderLess(const std::string& a, const std::string& b) {
  const bool netA = IsNetmailAreaName(a);
  const bool netB = IsNetmailAreaName(b);
  if (netA != netB) return netA;
  const int folded = CompareIgnoringCase(a, b);
  if (folded != 0) return folded < 0;
  return a < b;  // names that differ only in letter case keep one order
}
