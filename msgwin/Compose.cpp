#include "msgwin/Compose.h"

#include <cstdlib>
#include <cstring>

#include "msgwin/QuotedText.h"
#include "msgwin/Reformat.h"
#include "msgwin/ReplyFields.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/Utf8.h"

bool ArrivedWithoutMsgId(const char* body) {
  if (body == nullptr) return false;
  bool kludges = false;
  for (std::string_view rest(body); !rest.empty();) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!line.empty() && line[0] == '\x01') {
      if (line.substr(1).starts_with("MSGID:")) return false;
      kludges = true;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return kludges;
}

void ComposeReply(FidoMessage* msg, const FidoArea& area, time_t now) {
  const std::string prefix = QuotePrefix(msg->from);
  char oldFrom[sizeof msg->from];
  std::memcpy(oldFrom, msg->from, sizeof oldFrom);
  const FidoAddr oldFromAddr = msg->fromAddr;
  CopyTextField(msg->to, sizeof msg->to, oldFrom, FidoMessage::kNameChars);
  CopyTextField(msg->from, sizeof msg->from, area.yourName, FidoMessage::kNameChars);
  msg->toAddr = oldFromAddr;
  msg->fromAddr = area.yourAddr;
  // The MSGID answered as it arrived: the file name may be cut or numbered. A message that
  // came without one is named by its content, a name no other system knows: no REPLY then.
  if (ArrivedWithoutMsgId(msg->body))
    msg->reply[0] = '\0';
  else
    CopyTextField(msg->reply, sizeof msg->reply,
                  msg->wholeMsgId[0] != '\0' ? msg->wholeMsgId : msg->msgId,
                  FidoMessage::kReplyChars);
  const std::string subject = ReplySubject(msg->subject);
  CopyTextField(msg->subject, sizeof msg->subject, subject.c_str(), FidoMessage::kSubjectChars);
  msg->msgId[0] = '\0';
  msg->wholeMsgId[0] = '\0';
  msg->flags = MSGF_EXPORT;
  msg->written = now;
  msg->changed = 0;
  // The character set stays: the reply leaves in the set the message answered arrived in.
  const std::string words = QuotedText(msg->body);
  if (char* quoted = Reformat(msg->body != nullptr ? words.c_str() : nullptr, DisplaySwitches(),
                              prefix.c_str())) {
    msg->SetBody(quoted, std::strlen(quoted));
    std::free(quoted);
  }
}

FidoArea NetmailAreaFor(const FidoArea& answered, const std::string& name) {
  FidoArea created = answered;
  CopyTextField(created.name, sizeof created.name, name.c_str(), FidoArea::kNameChars);
  created.mailingList[0] = '\0';
  return created;
}
