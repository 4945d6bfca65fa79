#include "areafix/AreaFixRequest.h"

#include <ctime>

#include "store/FidoMessage.h"
#include "store/Utf8.h"

const char* const AREAFIX_ROBOT_NAME = "AreaFix";

std::string ListRequestText() {
  return "%LIST\n%QUERY\n";
}

std::string ChangeRequestText(const std::vector<std::string>& add,
                              const std::vector<std::string>& drop) {
  std::string text;
  for (const std::string& tag : add) text += "+" + tag + "\n";
  for (const std::string& tag : drop) text += "-" + tag + "\n";
  return text;
}

status_t MakeAreaFixRequest(const AreaFixSender& sender, const FidoAddr& node,
                            const std::string& password, const std::string& text,
                            FidoMessage* msg) {
  if (text.empty() || node.IsEmpty() || sender.netmailArea.empty()) return B_BAD_VALUE;
  msg->Clear();
  CopyTextField(msg->area, sizeof msg->area, sender.netmailArea.c_str(), FidoMessage::kAreaChars);
  CopyTextField(msg->from, sizeof msg->from, sender.name.c_str(), FidoMessage::kNameChars);
  CopyTextField(msg->to, sizeof msg->to, AREAFIX_ROBOT_NAME, FidoMessage::kNameChars);
  CopyTextField(msg->subject, sizeof msg->subject, password.c_str(), FidoMessage::kSubjectChars);
  msg->fromAddr = sender.address;
  msg->toAddr = node;
  msg->flags = MSGF_EXPORT;
  msg->written = std::time(nullptr);
  return msg->SetBody(text.data(), text.size());
}
