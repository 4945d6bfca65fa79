#include "areafix/AreaFixSending.h"

#include <cstring>

#include "areafix/AreaFixRequest.h"
#include "store/AreaDefaults.h"
#include "store/AreaOrder.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/SendMessage.h"
#include "store/Settings.h"
#include "store/Utf8.h"

const char* const SENT_REQUEST_SUBJECT = "AreaFix request (password hidden)";

status_t SendAreaFixRequest(const BMessage& settings, const FidoAddr& node,
                            const std::string& commands, SentRequest* sent) {
  const AreaDefaults defaults = ReadAreaDefaults(settings);
  const std::string password = settings.GetString(AREAFIX_PASSWORD, "");
  if (node.IsEmpty()) {
    sent->problem = "Type the address of the node whose AreaFix robot to ask.";
    return B_BAD_VALUE;
  }
  if (password.empty()) {
    sent->problem = "No AreaFix password: set it in SetupMobek first.";
    return B_BAD_VALUE;
  }
  if (defaults.yourAddr.IsEmpty()) {
    sent->problem = "No Fido address of yours: set it in SetupMobek first.";
    return B_BAD_VALUE;
  }
  const AreaFixSender sender{defaults.yourName, defaults.yourAddr,
                             NetmailAreaName(defaults.yourAddr)};
  FidoMessage msg;
  status_t status = MakeAreaFixRequest(sender, node, password, commands, &msg);
  if (status != B_OK) {
    sent->problem = "Nothing to ask the robot.";
    return status;
  }
  // A netmail area made here goes to the point's own node, else to the node asked.
  FidoArea netmail;
  CopyTextField(netmail.name, sizeof netmail.name, sender.netmailArea.c_str(),
                FidoArea::kNameChars);
  netmail.yourAddr = defaults.yourAddr;
  netmail.exportAddr = defaults.exportAddr.IsEmpty() ? node : defaults.exportAddr;
  CopyTextField(netmail.yourName, sizeof netmail.yourName, defaults.yourName.c_str(),
                FidoArea::kYourNameChars);
  SendExtras extras;
  extras.newArea = &netmail;
  status = SendMessage(&msg, extras);
  if (status != B_OK) {
    sent->problem = "Error saving msg";
    return status;
  }
  sent->msgId = msg.msgId;
  sent->netmailArea = msg.area;
  sent->when = msg.written;
  return B_OK;
}

status_t HideSentPassword(const std::string& area, const std::string& msgId) {
  FidoMessage msg;
  if (msg.Load(area.c_str(), msgId.c_str()) != B_OK) return B_OK;
  if (msg.flags & MSGF_EXPORT) return B_BUSY;
  if (std::strcmp(msg.subject, SENT_REQUEST_SUBJECT) == 0) return B_OK;
  CopyTextField(msg.subject, sizeof msg.subject, SENT_REQUEST_SUBJECT, FidoMessage::kSubjectChars);
  return msg.Update();
}
