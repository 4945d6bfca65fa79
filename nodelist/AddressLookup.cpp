#include "nodelist/AddressLookup.h"

#include <charconv>

#include "nodelist/AddressBook.h"
#include "nodelist/NodelistIndex.h"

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

bool ReadNumber(std::string_view* text, char stop, int16* value) {
  const size_t end = stop == 0 ? text->size() : text->find(stop);
  if (end == std::string_view::npos || end == 0) return false;
  int number = -1;
  const auto [last, error] = std::from_chars(text->data(), text->data() + end, number);
  if (error != std::errc() || last != text->data() + end || number < 0 || number > 32767)
    return false;
  *value = static_cast<int16>(number);
  text->remove_prefix(stop == 0 ? end : end + 1);
  return true;
}

}  // namespace

bool ParseTypedAddress(std::string_view text, FidoAddr* address) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  FidoAddr parsed;
  if (!ReadNumber(&text, ':', &parsed.zone) || !ReadNumber(&text, '/', &parsed.net)) return false;
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    if (!ReadNumber(&text, 0, &parsed.node)) return false;
  } else if (!ReadNumber(&text, '.', &parsed.node) || !ReadNumber(&text, 0, &parsed.point)) {
    return false;
  }
  if (parsed.zone == 0) return false;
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
