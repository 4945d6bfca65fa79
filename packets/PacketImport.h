#pragma once
// The import of one inbound packet: every packed message becomes a message file of its area,
// its text (and names and subject) converted to UTF-8 with the character set in force for it.
//
// Each message is converted with the set its CHRS kludge names, else its area's set, else the
// settings' default set ("LATIN-1" when there is none): nothing carries over from the message
// before it, so a packet that mixes areas converts each with its own set. A message without a
// MSGID is named by its content, so copies of it that arrive again are found as duplicates.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/SupportDefs.h"
#include "packets/CharSet.h"
#include "packets/PackedMessage.h"
#include "packets/PacketReader.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"

class BPositionIO;
class SaverPool;

// An area fed by a mailing list: mail whose sender is `address` goes into `area`.
struct MailingList {
  std::string address;
  std::string area;
};

struct ImportCounts {
  int32 imported = 0;
  int32 duplicates = 0;
};

// True for a failure that is the disk's rather than the packet's: no room or quota left
// (B_DEVICE_FULL) or a write the device could not do (B_IO_ERROR).
bool IsDiskFailure(status_t status);

class PacketImport {
 public:
  static constexpr size_t kTextBufferSize = 100000;
  // Conversion stops once this many bytes stand behind the text's leading LF.
  static constexpr size_t kTextLimit = 99990;

  // `lists` (may be null) outlives the import; the first entry whose address matches wins.
  // `savers` (may be null: messages are saved one by one on this thread) stores the messages
  // while the next ones are converted; the results are those of saving them in packet order.
  explicit PacketImport(const std::vector<MailingList>* lists, SaverPool* savers = nullptr);

  // Called after each message of a packet with its number (from 1) and the packet's count of
  // messages, so a run can show how far it has got.
  using Progress = std::function<void(int32 index, int32 count)>;
  void SetProgress(Progress progress) { progress_ = std::move(progress); }

  // The set of areas that name none of their own (the settings' DefaultCharSet); "" keeps
  // "LATIN-1".
  void SetDefaultCharSet(const std::string& name);

  // Imports every message of the packet in `file`. B_OK once all of them are saved (or found to
  // be duplicates) and on disk; B_FILE_ERROR when the file cannot be read whole, is too small or
  // too large, when a message could not be saved, or when the saved messages could not be
  // flushed to disk; B_BAD_VALUE for a wrong version or message type (the messages before it
  // stay saved); B_NO_MEMORY. A failure of the disk itself comes as B_DEVICE_FULL (no room, no
  // quota left) or B_IO_ERROR (IsDiskFailure): the packet is not to blame for it.
  status_t Import(BPositionIO* file, ImportCounts* counts);

  // Converts one packed message into `message` (its body points into this object's text
  // buffer, valid until the next call), with the packet address `packetAddr`.
  void Convert(const PackedMessage& packed, const FidoAddr& packetAddr, FidoMessage* message);

  const CharSet& Set() const { return set_; }

  // Why the last Import kept its packet, naming the message ("" when nothing more is known
  // than its status).
  const std::string& FailureText() const { return failure_; }

 private:
  // What the kludges of one message say beyond the fields they fill in directly.
  struct MessageKludges {
    bool haveChrs = false;
    std::string chrsName;
    bool haveReplyAddr = false;
    std::string_view replyAddr;
    bool haveMsgIdAddr = false;
    FidoAddr msgIdAddr;
    bool haveIntl = false;
    FidoAddr intlFrom;
    bool haveFmpt = false;
    int16 fmpt = 0;
  };
  // Reads the kludges of `text`: the MSGID, REPLY and TOPT into `message`, an AREA kludge into
  // *areaName (its settings loaded), the rest into *found.
  void ReadKludges(std::string_view text, int16 zone, std::string* areaName, bool* echomail,
                   MessageKludges* found, FidoMessage* message);
  // The author's address; false when only the link the echo came through is known.
  static bool ChooseAuthor(const MessageKludges& kludges, bool echomail, std::string_view text,
                           const FidoAddr& packetFrom, int16 zone, FidoAddr* author);
  // The settings of the area `name` into area_ (cleared when it does not exist); the set is
  // chosen by Convert once the kludges are read.
  void LoadArea(const std::string& name);
  // The set of the area loaded last: its own, or the default.
  std::string AreaSet() const;
  // Gives a message without a MSGID the name of its content.
  void NameByContent(bool addressFromText, FidoMessage* message);
  // Makes the directory of the message's area, as saving it will, before the next message
  // loads its area's settings: a message converted while an earlier one is still being saved
  // sees the store as saving one by one leaves it.
  void PrepareArea(const FidoMessage& message);
  void ConvertText(std::string_view text);
  // Records in the message the set a CHRS kludge named when it is not its area's own.
  void KeepArrivalSet(const std::string& arrivedIn, FidoMessage* message);
  std::string ConvertName(std::string_view raw, size_t maxChars);

  const std::vector<MailingList>* lists_;
  SaverPool* savers_;
  std::unordered_set<std::string> preparedAreas_;
  std::string defaultSet_;
  CharSet set_;
  FidoArea area_;
  std::unique_ptr<char[]> text_;
  std::string scratch_;
  std::string failure_;
  Progress progress_;
};
