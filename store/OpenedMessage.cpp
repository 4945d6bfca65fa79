#include "store/OpenedMessage.h"

#include "store/CaseFold.h"
#include "store/FidoMessage.h"

bool IsAddressedTo(const char* to, const char* yourName) {
  return yourName != nullptr && yourName[0] != '\0' && SameTextIgnoringCase(to, yourName);
}

bool MarkOpened(FidoMessage* msg, const char* yourName) {
  if ((msg->flags & MSGF_NEW) == 0) return false;
  msg->flags &= static_cast<uint16>(~MSGF_NEW);
  if (IsAddressedTo(msg->to, yourName)) msg->flags |= MSGF_UNANSWERED;
  return true;
}
