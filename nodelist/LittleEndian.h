#pragma once
// Little-endian words of the index file. Readers take offsets that the caller checked against
// the buffer first (NodelistIndex checks every count and offset once, when it reads a file).

#include <string>

#include "app/SupportDefs.h"

inline uint32 Get32(const std::string& bytes, size_t at) {
  const auto* p = reinterpret_cast<const uint8*>(bytes.data() + at);
  return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) |
         (static_cast<uint32>(p[2]) << 16) | (static_cast<uint32>(p[3]) << 24);
}

inline int16 Get16(const std::string& bytes, size_t at) {
  const auto* p = reinterpret_cast<const uint8*>(bytes.data() + at);
  return static_cast<int16>(static_cast<uint16>(p[0] | (p[1] << 8)));
}

inline void Put32(std::string* out, uint32 value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(value >> shift));
}

inline void Put16(std::string* out, int16 value) {
  const auto word = static_cast<uint16>(value);
  out->push_back(static_cast<char>(word & 0xFF));
  out->push_back(static_cast<char>(word >> 8));
}
