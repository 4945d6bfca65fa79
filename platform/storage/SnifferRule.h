#pragma once
// Sniffer rules: how a file type is told by the first bytes of a file, as BMimeType takes them
// in text, and their form as the <magic> element of a shared-mime-info package, which desktops
// apply to files they have no other rule for.
//
//   rule     := priority conjunct { conjunct }      0.40 ("\n\001")
//   priority := a decimal number from 0 to 1        (the package's 0 to 100)
//   conjunct := [range] "(" pattern { "|" pattern } ")"
//   range    := "[" offset [ ":" offset ] "]"       where a pattern may start; [0] without one
//   pattern  := string [ "&" string ]               bytes, and a mask of as many bytes
//   string   := "..." or '...' or 0x and hexadecimal digits (two per byte)
//
// Inside quotes \\ \" \' \n \r \t, \xHH and \NNN (octal) stand for their bytes. A file has the
// type when every conjunct matches, and a conjunct matches when one of its patterns does.
// Blanks may stand between all parts.

#include <cstdint>
#include <string>
#include <vector>

#include "app/SupportDefs.h"

struct SnifferRule {
  struct Pattern {
    std::string bytes;
    std::string mask;  // empty: every bit counts
  };
  struct Conjunct {
    uint32 start = 0;
    uint32 end = 0;  // the last offset a pattern may start at
    std::vector<Pattern> patterns;
  };
  double priority = 0;
  std::vector<Conjunct> conjuncts;

  // Limits that keep a rule, and the package it becomes, small.
  static constexpr size_t kMaxTextBytes = 1024;
  static constexpr size_t kMaxPatternBytes = 256;
  static constexpr uint32 kMaxOffset = 1 << 16;
  static constexpr size_t kMaxConjuncts = 4;
  static constexpr size_t kMaxPatterns = 8;

  // B_OK, or B_BAD_VALUE for a text that is no rule (what is wrong in `error`, when given).
  static status_t Parse(const char* text, SnifferRule* rule, std::string* error = nullptr);

  // The <magic> element, each line after `indent`, ending in a line feed.
  std::string MagicXml(const std::string& indent) const;
};
