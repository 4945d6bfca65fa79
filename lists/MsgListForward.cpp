#include "lists/MsgListForward.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "store/BodyLines.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/NewMessage.h"
#include "store/Utf8.h"

namespace {

// A name and its address in parentheses, or the name alone for a message without one.
std::string NameAndAddress(const char* name, const FidoAddr& address) {
  std::string text = name;
  if (!address.IsEmpty()) text += std::string(" (") + address.ToText().c_str() + ")";
  return text;
}

// The date the original was written, in the reader's local time; English month names, as the
// wire's dates have them, whatever the locale.
std::string WrittenText(time_t written) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm local {};
  if (localtime_r(&written, &local) == nullptr) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%02d %s %04d %02d:%02d:%02d", local.tm_mday,
                kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec);
  return text;
}

}  // namespace

std::string ForwardQuestion(const char* areaName) {
  return std::string("Forward the message to ") + areaName + "?";
}

std::string ForwardedBody(const char* body) {
  std::string out;
  if (body == nullptr) return out;
  std::string_view rest(body);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const bool ended = end != std::string_view::npos;
    std::string_view line = rest.substr(0, ended ? end : rest.size());
    rest.remove_prefix(ended ? end + 1 : rest.size());
    if (IsControlLine(line)) continue;
    if (IsTearLine(line)) {
      out.append("-+-");
      out.append(line.substr(3));
    } else if (IsOriginLine(line)) {
      out.append(" + Origin:");
      out.append(line.substr(10));
    } else {
      out.append(line);
    }
    if (ended) out.push_back('\n');
  }
  return out;
}

void ComposeForward(const FidoMessage& original, const FidoArea& target, time_t now,
                    FidoMessage* forward) {
  // Addressed as a new message of the area is: to its mailing list at its node, but to all
  // where it has none.
  ComposeNewMessage(forward, target, now);
  if (target.mailingList[0] == '\0')
    CopyTextField(forward->to, sizeof forward->to, "All", FidoMessage::kNameChars);
  CopyTextField(forward->subject, sizeof forward->subject, original.subject,
                FidoMessage::kSubjectChars);

  std::string text = "* Forwarded from " + std::string(original.area) + " by " +
                     NameAndAddress(target.yourName, target.yourAddr) + "\n";
  text += "* From: " + NameAndAddress(original.from, original.fromAddr) + "\n";
  text += "* To: " + std::string(original.to) + "\n";
  text += "* Subject: " + std::string(original.subject) + "\n";
  text += "* Date: " + WrittenText(original.written) + "\n\n";
  // The importer's text starts with a line feed; the header's blank line stands for it.
  const std::string quoted = ForwardedBody(original.body);
  text += std::string_view(quoted).substr(std::min(quoted.find_first_not_of('\n'), quoted.size()));
  forward->SetBody(text.data(), text.size());
}
