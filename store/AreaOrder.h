#pragma once
// The netmail areas' names ("NET_2_5020_17_4", where the importer files mail for the point's
// addresses) and the order in which the reader shows its areas: netmail first, then by name,
// letter case aside. The area window lists them so, and "Next area with new mail" goes on in
// the same order.

#include <string>
#include <string_view>
#include <vector>

struct FidoAddr;

// The netmail area that the importer files mail for `address` in: "NET_2_250_17_4".
std::string NetmailAreaName(const FidoAddr& address);
// True for an area whose name begins with "NET_".
bool IsNetmailAreaName(std::string_view name);
// True when area `a` comes before area `b`.
bool AreaOrderLess(const std::string& a, const std::string& b);
// The areas of MailDir (its directories, links not followed, the store's own names left out)
// in that order.
std::vector<std::string> ListedAreas();
