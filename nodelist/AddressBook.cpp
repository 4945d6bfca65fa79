#include "nodelist/AddressBook.h"

#include <algorithm>

#include "app/Message.h"
#include "store/CaseFold.h"
#include "store/StateFile.h"

const char* const ADDRESS_BOOK_NAME = ".mobek-addressbook";

namespace {

const char* const kName = "Name";
const char* const kAddress = "Address";
const char* const kWhen = "When";
constexpr off_t kMaxBookBytes = 1 << 20;

}  // namespace

AddressBook AddressBook::Load(const std::string& path) {
  AddressBook book;
  BMessage stored;
  if (LoadFlattenedFile(path, kMaxBookBytes, &stored) != B_OK) return book;
  const char* name = nullptr;
  const char* address = nullptr;
  int64 when = 0;
  for (int32 i = 0; stored.FindString(kName, i, &name) == B_OK &&
                    stored.FindString(kAddress, i, &address) == B_OK &&
                    stored.FindInt64(kWhen, i, &when) == B_OK && book.people_.size() < kMaxPeople;
       ++i) {
    Person person;
    person.name = name;
    person.address = address;
    person.when = when;
    if (!person.name.empty()) book.people_.push_back(std::move(person));
  }
  return book;
}

status_t AddressBook::Save(const std::string& path) const {
  BMessage stored('ADBK');
  for (const Person& person : people_) {
    stored.AddString(kName, person.name.c_str());
    stored.AddString(kAddress, person.address.ToText().c_str());
    stored.AddInt64(kWhen, person.when);
  }
  return SaveFlattenedFile(path, stored);
}

void AddressBook::Note(const std::string& name, const FidoAddr& address, int64 when) {
  if (name.empty()) return;
  people_.erase(std::remove_if(people_.begin(), people_.end(),
                               [&](const Person& person) {
                                 return person.address == address &&
                                        FoldedText(person.name) == FoldedText(name);
                               }),
                people_.end());
  people_.insert(people_.begin(), Person{name, address, when});
  if (people_.size() > kMaxPeople) people_.resize(kMaxPeople);
}

std::vector<Person> AddressBook::StartingWith(std::string_view prefix, size_t limit) const {
  std::vector<Person> found;
  const std::string key = FoldedText(prefix);
  if (key.empty()) return found;
  for (const Person& person : people_) {
    if (found.size() >= limit) break;
    if (StartsWithFolded(FoldedText(person.name), key)) found.push_back(person);
  }
  return found;
}

status_t NoteNetmailRecipient(const std::string& path, const std::string& name,
                              const FidoAddr& address, int64 when) {
  AddressBook book = AddressBook::Load(path);
  book.Note(name, address, when);
  return book.Save(path);
}
