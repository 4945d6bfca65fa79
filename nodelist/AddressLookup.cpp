#include "nodelist/AddressLookup.h"

#include "nodelist/AddressBook.h"
#include "nodelist/NodelistIndex.h"
#include "store/AddressText.h"

namespace {

std::string Joined(const NodeEntry& entry) {
  std::string text = entry.system;
  for (const std::string* part : {&entry.place, &entry.sysop}) {
    if (part->empty()) continue;
    if (!text.empty()) text += ", ";
    text += *part;
  }
  return text;
}

}  // namespace

bool ParseTypedAddress(std::string_view text, FidoAddr* address) {
  // An empty text, which the store's reader takes for "no address", is none here.
  FidoAddr parsed;
  if (!ReadAddressText(std::string(text).c_str(), &parsed) || parsed.zone == 0) return false;
  *address = parsed;
  return true;
}

AddressLookup::AddressLookup(std::string mailDir) : mailDir_(std::move(mailDir)) {}

std::string AddressLookup::IndexPath() const {
  return mailDir_ + "/" + NODELIST_INDEX_NAME;
}

std::string AddressLookup::AddressBookPath() const {
  return mailDir_ + "/" + ADDRESS_BOOK_NAME;
}

bool AddressLookup::HasNodelist() const {
  return NodelistIndex::Shared(IndexPath()) != nullptr;
}

std::vector<Completion> AddressLookup::Complete(std::string_view typed, size_t limit) const {
  std::vector<Completion> found;
  if (typed.empty() || mailDir_.empty()) return found;
  const std::shared_ptr<const NodelistIndex> index = NodelistIndex::Shared(IndexPath());
  auto known = [&found](const std::string& name, const FidoAddr& address) {
    for (const Completion& completion : found) {
      if (completion.address == address && completion.name == name) return true;
    }
    return false;
  };
  for (const Person& person : AddressBook::Load(AddressBookPath()).StartingWith(typed, limit)) {
    Completion completion{person.name, person.address, ""};
    NodeEntry entry;
    if (index != nullptr && index->Find(person.address, &entry)) completion.detail = Joined(entry);
    found.push_back(std::move(completion));
  }
  if (index != nullptr && found.size() < limit) {
    // Asked for a few more than fit, since some may be people of the book already.
    for (const NodeEntry& entry : index->SysopsStartingWith(typed, limit + found.size())) {
      if (found.size() >= limit) break;
      if (known(entry.sysop, entry.address)) continue;
      std::string detail = entry.system;
      if (!entry.place.empty()) detail += (detail.empty() ? "" : ", ") + entry.place;
      found.push_back({entry.sysop, entry.address, detail});
    }
  }
  return found;
}

std::string AddressLookup::Describe(const FidoAddr& address) const {
  if (address.IsEmpty()) return "";
  const std::shared_ptr<const NodelistIndex> index = NodelistIndex::Shared(IndexPath());
  NodeEntry entry;
  if (index == nullptr || !index->Find(address, &entry)) return "not in the nodelist";
  return Joined(entry);
}
