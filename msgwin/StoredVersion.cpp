#include "msgwin/StoredVersion.h"

#include <cstring>

#include "store/FidoMessage.h"

namespace {

bool SameText(const char* a, const char* b) {
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

}  // namespace

bool SameAsStored(const FidoMessage& shown, const FidoMessage& stored) {
  return shown.flags == stored.flags && shown.written == stored.written &&
         shown.changed == stored.changed && shown.fromAddr == stored.fromAddr &&
         shown.toAddr == stored.toAddr && SameText(shown.from, stored.from) &&
         SameText(shown.to, stored.to) && SameText(shown.subject, stored.subject) &&
         SameText(shown.reply, stored.reply) && SameText(shown.charSet, stored.charSet) &&
         SameText(shown.body, stored.body);
}
