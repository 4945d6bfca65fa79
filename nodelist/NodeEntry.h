#pragma once
// One system of the nodelist or of a point list, as the index keeps it: its address, its kind
// (the keyword of its line) and the three texts a reader shows: system name, place and sysop.

#include <string>

#include "app/SupportDefs.h"
#include "store/FidoAddr.h"

enum class NodeKind : uint8 {
  kNode = 0,  // a line without keyword
  kZone = 1,
  kRegion = 2,
  kHost = 3,
  kHub = 4,
  kPvt = 5,
  kHold = 6,
  kDown = 7,
  kPoint = 8,
};

struct NodeEntry {
  FidoAddr address;
  NodeKind kind = NodeKind::kNode;
  std::string system;  // underscores of the list are spaces here
  std::string place;
  std::string sysop;
};
