#pragma once
// A FidoNet address: zone, net, node and point, each a signed 16-bit number. All zero means
// "no address". Stored as a file attribute it is the four fields as 16-bit little-endian
// numbers in that order (8 bytes).

#include <array>
#include <string>

#include "app/SupportDefs.h"

struct FidoAddr {
  int16 zone = 0;
  int16 net = 0;
  int16 node = 0;
  int16 point = 0;

  // The text form of one conversion; it owns its characters, so later conversions on this or
  // another thread leave it alone.
  class Text {
   public:
    operator const char*() const { return text_.data(); }
    const char* c_str() const { return text_.data(); }

   private:
    friend struct FidoAddr;
    std::array<char, 32> text_{};
  };

  bool operator==(const FidoAddr& other) const;
  bool operator!=(const FidoAddr& other) const { return !(*this == other); }
  // Parses as "%hd:%hd/%hd.%hd" reads: fields not reached stay 0; nothing is reported.
  FidoAddr& operator=(const char* text);
  // "" for the empty address, otherwise "%d:%d/%d.%d" (the point is always written).
  operator Text() const { return ToText(); }
  Text ToText() const;
  bool IsEmpty() const { return zone == 0 && net == 0 && node == 0 && point == 0; }

  // The 8-byte stored form.
  static constexpr size_t kStoredSize = 8;
  void ToBytes(uint8 out[kStoredSize]) const;
  static FidoAddr FromBytes(const uint8 in[kStoredSize]);
};
