#pragma once
// AddressBook: the people the user wrote netmail to, kept from each netmail sent in a message
// window, so the To field offers them again. One small file beside the store
// (".mobek-addressbook" in the mail directory): a flattened message with one value per person
// under "Name", "Address" and "When", the most recent first, at most kMaxPeople.

#include <string>
#include <string_view>
#include <vector>

#include "app/SupportDefs.h"
#include "store/FidoAddr.h"

extern const char* const ADDRESS_BOOK_NAME;  // ".mobek-addressbook"

struct Person {
  std::string name;
  FidoAddr address;
  int64 when = 0;  // seconds since 1970 of the last netmail to them
};

class AddressBook {
 public:
  static constexpr size_t kMaxPeople = 500;

  // Reads the book at `path`; a missing or damaged file gives an empty book.
  static AddressBook Load(const std::string& path);
  status_t Save(const std::string& path) const;

  // Puts `name` at `address` first, as written to at `when`; one entry per name and address.
  void Note(const std::string& name, const FidoAddr& address, int64 when);
  // The people whose name begins with `prefix` (letter case not counted), most recent first.
  std::vector<Person> StartingWith(std::string_view prefix, size_t limit) const;
  const std::vector<Person>& People() const { return people_; }

 private:
  std::vector<Person> people_;
};

// Notes one sent netmail in the book beside the store at `path` (read, changed, written back).
status_t NoteNetmailRecipient(const std::string& path, const std::string& name,
                              const FidoAddr& address, int64 when);
