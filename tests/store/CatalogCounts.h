#pragma once
// An area's counts as a test compares them: messages and new ones, -1 for none shown.

#include <ostream>

#include "app/SupportDefs.h"

struct Counts {
  int64 messages = -1;
  int64 fresh = -1;
  bool operator==(const Counts& other) const {
    return messages == other.messages && fresh == other.fresh;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Counts& counts) {
  return out << counts.messages << " (" << counts.fresh << " new)";
}
