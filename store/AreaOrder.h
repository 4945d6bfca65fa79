#pragma once
// The order in which the reader shows its areas: netmail areas ("NET_...", where the importer
// files mail for the point's addresses) first, then by name, letter case aside. The area
// window lists them so, and "Next area with new mail" goes on in the same order.

#include <string>
#include <vector>

bool IsNetmailAreaName(const std::string& name);
// True when area `a` comes before area `b`.
bool AreaOrderLess(const std::string& a, const std::string& b);
// The areas of MailDir (its directories, links not followed, the store's own names left out)
// in that order.
std::vector<std::string> ListedAreas();
