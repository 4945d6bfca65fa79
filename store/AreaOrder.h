#pragma once
// The order in which the reader shows its areas: netmail areas ("NET_...", where the importer
// files mail for the point's addresses) first, then by name, letter case aside. The area
// window lists them so, and "Next area with new mail" goes on in the same order.

#include <string>

bool IsNetmailAreaName(const std::string& name);
// True when area `a` comes before area `b`.
bool AreaOrderLess(const std::string& a, const std::string& b);
