#pragma once
// What the reader writes to an AreaFix robot: a netmail to "AreaFix" at the node, the AreaFix
// password as its subject (as every robot expects it), and commands as its text.

#include <string>
#include <vector>

#include "app/SupportDefs.h"
#include "store/FidoAddr.h"

struct FidoMessage;

extern const char* const AREAFIX_ROBOT_NAME;  // "AreaFix"

// "%LIST" and "%QUERY": what the node offers and what the point is linked to.
std::string ListRequestText();
// One "+AREA" line per echo to add and one "-AREA" per echo to drop.
std::string ChangeRequestText(const std::vector<std::string>& add,
                              const std::vector<std::string>& drop);

struct AreaFixSender {
  std::string name;         // the point's name
  FidoAddr address;         // the point's address
  std::string netmailArea;  // where the request is stored (the point's netmail area)
};

// Fills `msg` with the request to `node`; B_BAD_VALUE when the text holds no command.
status_t MakeAreaFixRequest(const AreaFixSender& sender, const FidoAddr& node,
                            const std::string& password, const std::string& text, FidoMessage* msg);
