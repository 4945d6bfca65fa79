#include "store/NewMessage.h"

#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/Utf8.h"

void ComposeNewMessage(FidoMessage* msg, const FidoArea& area, time_t now) {
  msg->Clear();
  CopyTextField(msg->area, sizeof msg->area, area.name, FidoMessage::kAreaChars);
  CopyTextField(msg->from, sizeof msg->from, area.yourName, FidoMessage::kNameChars);
  msg->fromAddr = area.yourAddr;
  msg->toAddr = area.yourAddr;
  msg->toAddr.point = 0;
  CopyTextField(msg->to, sizeof msg->to, area.mailingList, FidoMessage::kNameChars);
  msg->flags = MSGF_EXPORT;
  msg->written = now;
}
