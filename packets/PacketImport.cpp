#include "packets/PacketImport.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "app/DataIO.h"
#include "app/Errors.h"
#include "packets/AuthorAddress.h"
#include "packets/BackgroundSync.h"
#include "packets/MessageText.h"
#include "packets/PacketDate.h"
#include "packets/SaveTally.h"
#include "packets/SaverPool.h"
#include "storage/Directory.h"
#include "store/AreaDirectory.h"
#include "store/AreaOrder.h"
#include "store/MailStore.h"
#include "store/SafeName.h"
#include "store/SameMessage.h"
#include "store/Utf8.h"

namespace {

constexpr const char* kDefaultSet = "LATIN-1";
// Every MSGID and REPLY value the kludge scanner gives is kept whole.
static_assert(kKludgeValueMax <= FidoMessage::kWholeIdBytes);

FidoAddr Address(int16 zone, uint16 net, uint16 node) {
  FidoAddr address;
  address.zone = zone;
  address.net = static_cast<int16>(net);
  address.node = static_cast<int16>(node);
  return address;
}

}  // namespace

PacketImport::PacketImport(const std::vector<MailingList>* lists, SaverPool* savers)
    : lists_(lists),
      savers_(savers),
      defaultSet_(kDefaultSet),
      text_(new (std::nothrow) char[kTextBufferSize]) {
  set_.SetTo(kDefaultSet);
}

bool IsDiskFailure(status_t status) {
  return status == B_DEVICE_FULL || status == B_IO_ERROR;
}

void PacketImport::SetDefaultCharSet(const std::string& name) {
  defaultSet_ = name.empty() ? kDefaultSet : name;
}

status_t PacketImport::Import(BPositionIO* file, ImportCounts* counts) {
  if (text_ == nullptr) return B_NO_MEMORY;
  if (file == nullptr) return B_FILE_ERROR;
  PacketReader reader;
  status_t status = reader.SetTo(file);
  if (status != B_OK) return status;
  const FidoAddr packetAddr = reader.Header().PacketAddress();

  SaveTally tally;
  FidoMessage message;
  PackedMessage packed;
  failure_.clear();
  int32 index = 0;
  const int32 count = progress_ ? reader.CountMessages() : 0;
  while ((status = reader.NextMessage(&packed)) == B_OK) {
    ++index;
    if (progress_) progress_(index, count);
    Convert(packed, packetAddr, &message);
    tally.Expect();
    if (message.area[0] == '\0') {
      // Saving could only refuse it; the trace says which message and why.
      const std::string what = "message " + std::to_string(index) + " (MSGID '" + message.msgId +
                               "') has an empty AREA line";
      tally.Done(B_BAD_VALUE, what.c_str());
      message.body = nullptr;
      continue;
    }
    if (savers_ == nullptr) {
      const status_t result =
          message.Save(FidoMessage::WriteBack::kLater, FidoMessage::TakenName::kCompareContent);
      tally.Done(result, result == B_OK ? nullptr : DescribeFailure(message, result).c_str());
      message.body = nullptr;  // the text buffer is ours, not the record's
      continue;
    }
    PrepareArea(message);
    // The saver gets a record of its own; the text buffer is reused by the next message.
    FidoMessage owned;
    owned.CopyFrom(message);
    message.body = nullptr;
    if (owned.body == nullptr) {
      tally.Done(B_NO_MEMORY, "out of memory for a message's text");
      continue;
    }
    savers_->Submit(std::move(owned), &tally);
  }
  message.body = nullptr;
  // Every message handed to a saver is stored (or refused) before anything is counted or the
  // packet can go.
  tally.WaitAll();
  counts->imported += tally.Imported();
  counts->duplicates += tally.Duplicates();
  // A message that could not be stored must not go with its packet: the packet is kept.
  const status_t saveError = tally.FirstError();
  if (saveError != B_OK) failure_ = tally.FirstErrorMessage();
  const status_t readStatus = status == B_ENTRY_NOT_FOUND ? B_OK : B_BAD_VALUE;
  // The packet may go only once every message of it is on disk, also when all of them were
  // duplicates: those may be the files of an earlier run that ended before its sync.
  const status_t syncStatus = BackgroundSync::SyncMailDirectory();
  // The disk's failure comes first: once there is room the packet is read again, and then
  // whatever else is wrong with it shows.
  if (IsDiskFailure(saveError)) return saveError;
  if (saveError == B_OK && IsDiskFailure(syncStatus)) {
    failure_ = std::string("the stored messages could not be written to disk (") +
               strerror_status(syncStatus) + ")";
    return syncStatus;
  }
  if (readStatus != B_OK) return readStatus;
  if (saveError == B_OK && syncStatus != B_OK) {
    failure_ = std::string("the stored messages could not be written to disk (") +
               strerror_status(syncStatus) + ")";
  }
  return saveError == B_OK && syncStatus == B_OK ? B_OK : B_FILE_ERROR;
}

void PacketImport::PrepareArea(const FidoMessage& message) {
  // Only what saving would create: names the store refuses make no directory.
  std::string areaName, fileName;
  if (StoreFileName(message.area, FidoMessage::kAreaChars, &areaName) != B_OK) return;
  // An area made ready before needs no look at this message's name.
  if (preparedAreas_.count(areaName) != 0) return;
  if (message.msgId[0] != '\0' &&
      StoreFileName(message.msgId, FidoMessage::kMsgIdChars, &fileName) != B_OK) {
    return;
  }
  BDirectory dir;
  if (OpenAreaDirectory(areaName.c_str(), true, &dir) == B_OK) preparedAreas_.insert(areaName);
}

void PacketImport::LoadArea(const std::string& name) {
  // An area that does not exist (yet) has no settings: nothing of the area loaded before
  // carries over to it.
  if (area_.Load(name.c_str()) != B_OK) area_.Clear();
}

std::string PacketImport::AreaSet() const {
  return area_.charSet[0] != '\0' ? area_.charSet : defaultSet_;
}

void PacketImport::Convert(const PackedMessage& packed, const FidoAddr& packetAddr,
                           FidoMessage* message) {
  message->Clear();
  const FidoAddr packetFrom = Address(packetAddr.zone, packed.origNet, packed.origNode);
  message->toAddr = Address(packetAddr.zone, packed.destNet, packed.destNode);
  if (packed.attributes & kPackedAttributeFileAttached) message->flags |= MSGF_ATTACH;
  message->written = PacketDateToTime(packed.date);
  message->changed = std::time(nullptr);

  // Area names and kludge values are kept as they stand in the packet, not in its set; their
  // bytes become store names one-to-one.
  std::string areaName;
  std::string_view areaLine, text;
  bool echomail = ReadAreaLine(packed.text, &areaLine, &text);
  if (echomail) {
    areaName = NameFromOutside(areaLine, OutsideName::Area, FidoMessage::kAreaChars);
  } else {
    areaName = NetmailAreaName(packetAddr);
  }
  // Every message starts from its own area's settings, whatever the message before it was in.
  LoadArea(areaName);

  MessageKludges kludges;
  kludges.intlFrom = packetFrom;
  ReadKludges(text, packetAddr.zone, &areaName, &echomail, &kludges, message);
  // A CHRS kludge wins over the area's set (or the settings' default), wherever it stands
  // among the kludges. The set is chosen once, after the scan, so messages that all name one
  // set other than their area's read its table once per packet, not twice per message.
  std::string arrivedIn;  // the set a CHRS kludge named, once it loaded
  if (!kludges.haveChrs) {
    set_.SetTo(AreaSet().c_str());
  } else if (set_.SetTo(kludges.chrsName.c_str()) == B_OK) {
    arrivedIn = set_.Name();
  }
  const bool addressFromText =
      ChooseAuthor(kludges, echomail, text, packetFrom, packetAddr.zone, &message->fromAddr);

  // Names and subject are in the message's set just as its text is.
  std::string name = ConvertName(packed.toName, kReadNameChars);
  CopyTextField(message->to, sizeof message->to, name.c_str(), FidoMessage::kNameChars);
  name = ConvertName(packed.fromName, kReadNameChars);
  CopyTextField(message->from, sizeof message->from, name.c_str(), FidoMessage::kNameChars);
  name = ConvertName(packed.subject, kReadSubjectChars);
  CopyTextField(message->subject, sizeof message->subject, name.c_str(),
                FidoMessage::kSubjectChars);
  if (kludges.haveReplyAddr) {
    CopyUtf8Field(message->from, sizeof message->from, kludges.replyAddr.data(),
                  kludges.replyAddr.size(), FidoMessage::kNameChars);
  }

  ConvertText(text);
  message->body = text_.get();

  CopyTextField(message->area, sizeof message->area, areaName.c_str(), FidoMessage::kAreaChars);
  if (lists_ != nullptr) {
    for (const MailingList& list : *lists_) {
      if (list.address == message->from) {
        CopyTextField(message->area, sizeof message->area, list.area.c_str(),
                      FidoMessage::kAreaChars);
        break;
      }
    }
  }
  if (!arrivedIn.empty()) KeepArrivalSet(arrivedIn, message);
  if (message->msgId[0] == '\0') NameByContent(addressFromText, message);
  message->flags |= MSGF_NEW;
}

void PacketImport::ReadKludges(std::string_view text, int16 zone, std::string* areaName,
                               bool* echomail, MessageKludges* found, FidoMessage* message) {
  KludgeScanner scanner(text);
  Kludge kludge;
  while (scanner.Next(&kludge)) {
    if (KludgeNameIs(kludge.name, "AREA")) {
      *areaName = NameFromOutside(kludge.value, OutsideName::Area, FidoMessage::kAreaChars);
      LoadArea(*areaName);
      *echomail = true;
    }
    if (KludgeNameIs(kludge.name, "CHRS")) {
      found->chrsName.assign(kludge.value.substr(0, kludge.value.find(' ')));
      found->haveChrs = true;
    }
    if (KludgeNameIs(kludge.name, "REPLYADDR")) {
      found->replyAddr = kludge.value;
      found->haveReplyAddr = true;
    }
    if (KludgeNameIs(kludge.name, "MSGID")) {
      // The MSGID names the message's file: '/' becomes '\\', and no two MSGIDs meet.
      const std::string id =
          NameFromOutside(kludge.value, OutsideName::MsgId, FidoMessage::kMsgIdChars);
      CopyTextField(message->msgId, sizeof message->msgId, id.c_str(), FidoMessage::kMsgIdChars);
      // The name may have to be cut; what a reply carries may not.
      const std::string whole = WholeFromOutside(kludge.value, OutsideName::MsgId);
      CopyTextField(message->wholeMsgId, sizeof message->wholeMsgId, whole.c_str(),
                    FidoMessage::kWholeIdChars);
      found->haveMsgIdAddr = MsgIdAddress(kludge.value, zone, &found->msgIdAddr);
    }
    // REPLYADDR and REPLYTO name other things than the message answered.
    if (kludge.name == "REPLY") {
      const std::string whole = WholeFromOutside(kludge.value, OutsideName::MsgId);
      CopyTextField(message->reply, sizeof message->reply, whole.c_str(), FidoMessage::kReplyChars);
      MsgIdAddress(kludge.value, zone, &message->toAddr);
    }
    int16 point;
    if (KludgeNameIs(kludge.name, "FMPT") && ParseKludgeNumber(kludge.value, &point)) {
      found->fmpt = point;
      found->haveFmpt = true;
    }
    if (KludgeNameIs(kludge.name, "TOPT") && ParseKludgeNumber(kludge.value, &point)) {
      message->toAddr.point = point;
    }
    if (KludgeNameIs(kludge.name, "INTL") &&
        ParseIntl(kludge.value, &message->toAddr, &found->intlFrom)) {
      found->haveIntl = true;
    }
  }
}

bool PacketImport::ChooseAuthor(const MessageKludges& kludges, bool echomail, std::string_view text,
                                const FidoAddr& packetFrom, int16 zone, FidoAddr* author) {
  // Netmail names its author in the packed message, INTL and FMPT; echomail comes through an
  // uplink whose address stands there, so its own lines tell: the MSGID's address, else the
  // origin line's.
  if (!echomail) {
    *author = kludges.haveMsgIdAddr ? kludges.msgIdAddr : packetFrom;
    if (kludges.haveIntl) {
      author->zone = kludges.intlFrom.zone;
      author->net = kludges.intlFrom.net;
      author->node = kludges.intlFrom.node;
    }
    if (kludges.haveFmpt) author->point = kludges.fmpt;
    return true;
  }
  if (kludges.haveMsgIdAddr) {
    *author = kludges.msgIdAddr;
    return true;
  }
  if (OriginAddress(text, zone, author)) return true;
  // Only the link it came through is known.
  *author = packetFrom;
  return false;
}

void PacketImport::NameByContent(bool addressFromText, FidoMessage* message) {
  // Copies of one message from several links get one name, so the store finds the second one
  // a duplicate; the address in it is the author's only where the text gave it.
  const FidoAddr named = addressFromText ? message->fromAddr : FidoAddr();
  std::snprintf(message->msgId, sizeof message->msgId, "%d:%d\\%d.%d %08lX", named.zone, named.net,
                named.node, named.point, static_cast<unsigned long>(MessageContentHash(*message)));
}

void PacketImport::KeepArrivalSet(const std::string& arrivedIn, FidoMessage* message) {
  // The area's own set, from the record already loaded when it is the message's area.
  std::string areaSet;
  if (std::strcmp(area_.name, message->area) == 0) {
    areaSet = AreaSet();
  } else {
    FidoArea other;
    areaSet =
        other.Load(message->area) == B_OK && other.charSet[0] != '\0' ? other.charSet : defaultSet_;
  }
  if (strcasecmp(areaSet.c_str(), arrivedIn.c_str()) == 0) return;
  CopyTextField(message->charSet, sizeof message->charSet, arrivedIn.c_str(),
                FidoMessage::kCharSetChars);
}

std::string PacketImport::ConvertName(std::string_view raw, size_t maxChars) {
  return set_.ToUtf8(raw.substr(0, set_.PrefixBytes(raw, maxChars)));
}

void PacketImport::ConvertText(std::string_view text) {
  char* const start = text_.get();
  char* out = start;
  *out++ = '\n';
  char* const limit = start + 1 + kTextLimit;
  std::string_view source = text;
  if (set_.IsUtf8()) {
    scratch_.clear();
    set_.AppendToUtf8(text, &scratch_);
    source = scratch_;
  }
  size_t i = 0;
  if (set_.IsUtf8()) {
    // Checked UTF-8 is copied; a cut only ever falls between two characters.
    for (; i < source.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(source[i]);
      if (out >= limit && (c & 0xC0) != 0x80) break;
      *out++ = c == '\r' ? '\n' : static_cast<char>(c);
    }
  } else {
    for (; i < source.size() && out < limit; ++i) {
      const unsigned char c = static_cast<unsigned char>(source[i]);
      if (c >= 0x80) {
        set_.asciiToUTF2(c, out);
      } else {
        *out++ = c == '\r' ? '\n' : static_cast<char>(c);
      }
    }
  }
  if (i < source.size()) {
    std::printf("!! INTERNAL BUFFER OVERFLOW, please inform programmer.\n");
    std::fflush(stdout);
  }
  *out = '\0';
}
