#include "packets/ExportMessage.h"

#include <strings.h>

#include "packets/ByteBuffer.h"
#include "packets/MessageText.h"
#include "packets/PackedMessage.h"
#include "packets/PacketDate.h"
#include "store/AreaOrder.h"

bool IsNetmailArea(const char* areaName) {
  return IsNetmailAreaName(areaName);
}

std::string AttachSubject(const char* subject, const std::string& attachPath) {
  const std::string path = attachPath.empty() ? std::string(subject) : attachPath;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRobotAddressee(const char* toName) {
  for (const char* robot : {"AreaFix", "AreaMgr", "FileFix", "FileMgr", "AllFix", "SBBSecho"}) {
    if (strcasecmp(toName, robot) == 0) return true;
  }
  return false;
}

void AppendExportMessage(const FidoMessage& message, const FidoArea& area, const CharSet& set,
                         const char* charSetName, const char* origin, const struct tm& localTime,
                         std::string* out, const std::string& attachPath) {
  const bool gateway = !area.gatewayAddr.IsEmpty();
  const FidoAddr toAddr = gateway ? area.gatewayAddr : message.toAddr;

  OutgoingText text;
  text.netmail = IsNetmailArea(message.area);
  text.gateway = gateway;
  text.areaName = message.area;
  text.fromAddr = message.fromAddr;
  text.toAddr = toAddr;
  // The file name may be cut or numbered beside others of the MSGID; the MSGID is whole.
  text.msgId = message.wholeMsgId[0] != '\0' ? message.wholeMsgId : message.msgId;
  text.reply = message.reply;
  text.charSetName = charSetName != nullptr ? charSetName : "";
  text.toName = message.to;
  text.body = message.body != nullptr ? message.body : "";
  text.origin = origin != nullptr ? origin : "";
  text.yourAddr = area.yourAddr;
  std::string lines;
  AppendOutgoingText(text, set, &lines);

  const std::string toName = set.FromUtf8(message.to, kWrittenNameBytes);
  const std::string fromName = set.FromUtf8(message.from, kWrittenNameBytes);
  const std::string subject =
      (message.flags & MSGF_ATTACH)
          ? set.FromUtf8(AttachSubject(message.subject, attachPath).c_str(), kWrittenSubjectBytes)
          : set.FromUtf8(message.subject, kWrittenSubjectBytes);

  PackedMessage packed;
  packed.origNode = static_cast<uint16>(message.fromAddr.node);
  packed.destNode = static_cast<uint16>(toAddr.node);
  packed.origNet = static_cast<uint16>(message.fromAddr.net);
  packed.destNet = static_cast<uint16>(toAddr.net);
  packed.attributes = (message.flags & MSGF_ATTACH) ? kPackedAttributeFileAttached : 0;
  FormatPacketDate(localTime, packed.date);
  packed.toName = toName;
  packed.fromName = fromName;
  packed.subject = subject;
  packed.text = lines;
  ByteWriter writer(out);
  packed.Write(&writer, set);
}
