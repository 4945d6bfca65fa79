#pragma once
// What a message window asks of the nodelist and the address book while netmail is written: the
// names a typed beginning completes to (people written to before first, then the sysops of the
// list) and what the list says of a typed address. Both files lie in the mail directory; each
// question reads what is there now, so a list compiled meanwhile answers at once.

#include <string>
#include <string_view>
#include <vector>

#include "store/FidoAddr.h"

struct Completion {
  std::string name;
  FidoAddr address;
  std::string detail;  // system and place, as the list names them; empty for unlisted people
};

class AddressLookup {
 public:
  explicit AddressLookup(std::string mailDir);

  std::vector<Completion> Complete(std::string_view typed, size_t limit) const;
  // "System, Place, Sysop" for a listed address, else "not in the nodelist"; empty when the
  // text is no address.
  std::string Describe(const FidoAddr& address) const;
  // Whether a compiled nodelist is there to ask.
  bool HasNodelist() const;

  std::string IndexPath() const;
  std::string AddressBookPath() const;

 private:
  std::string mailDir_;
};

// The address typed in a text, read exactly as every address field reads it (store/AddressText.h):
// "2:5020/1042", "2:5020/1042.7", "2:5020/1042@fidonet"; false otherwise, and for an empty text.
bool ParseTypedAddress(std::string_view text, FidoAddr* address);
