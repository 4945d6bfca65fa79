#include "store/AddressText.h"

#include <cctype>
#include <string>
#include <string_view>

namespace {

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Digits at the front of `text`, as a number that fits a stored address field.
bool TakeNumber(std::string_view* text, int16* value) {
  size_t length = 0;
  long number = 0;
  while (length < text->size() && IsDigit((*text)[length])) {
    number = number * 10 + ((*text)[length] - '0');
    if (number > 32767) return false;
    ++length;
  }
  if (length == 0) return false;
  *value = static_cast<int16>(number);
  text->remove_prefix(length);
  return true;
}

bool TakeChar(std::string_view* text, char expected) {
  if (text->empty() || text->front() != expected) return false;
  text->remove_prefix(1);
  return true;
}

}  // namespace

bool ReadAddressText(const char* text, FidoAddr* address) {
  std::string_view rest = text != nullptr ? text : "";
  while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsSpace(rest.back())) rest.remove_suffix(1);
  FidoAddr read;
  if (rest.empty()) {
    *address = read;
    return true;
  }
  if (!TakeNumber(&rest, &read.zone) || !TakeChar(&rest, ':') || !TakeNumber(&rest, &read.net) ||
      !TakeChar(&rest, '/') || !TakeNumber(&rest, &read.node)) {
    return false;
  }
  if (TakeChar(&rest, '.') && !TakeNumber(&rest, &read.point)) return false;
  if (TakeChar(&rest, '@')) {
    if (rest.empty()) return false;
    for (char c : rest) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
        return false;
    }
    rest = {};
  }
  if (!rest.empty() || read.zone == 0) return false;
  *address = read;
  return true;
}

std::string NotAnAddressText(const char* typed, const char* label, const char* area) {
  std::string text =
      std::string("\"") + (typed != nullptr ? typed : "") + "\" in \"" + label + "\"";
  if (area != nullptr && area[0] != '\0') text += std::string(" of area ") + area;
  return text +
         " is not a FidoNet address.\nType it as zone:net/node.point, for example 2:500/17.3, or "
         "leave the field empty.";
}
