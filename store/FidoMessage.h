#pragma once
// FidoMessage: one message in memory. Its file lies at <MailDir>/<area>/<msgId>: the file's data
// is the text, the header fields and flags are attributes of the file (see AttrNames.h).
//
// Text fields hold UTF-8; their limits count characters, and each field has room for that many
// characters of up to four bytes, so a subject of 72 Cyrillic characters fits whole.

#include <ctime>
#include <string>

#include "app/EntryRef.h"
#include "app/SupportDefs.h"
#include "store/FidoAddr.h"

class BEntry;
class BFile;
class BMessage;
class BNode;
class BDirectory;
struct node_ref;

enum : uint16 {
  MSGF_EXPORT = 0x01,
  MSGF_NEW = 0x02,
  MSGF_UNANSWERED = 0x04,
  MSGF_KEEP = 0x08,
  MSGF_ATTACH = 0x10,
};

constexpr size_t UTF8_FIELD(size_t chars) {
  return chars * 4 + 2;
}

struct FidoMessage {
  static constexpr size_t kNameChars = 60;
  static constexpr size_t kSubjectChars = 72;
  static constexpr size_t kAreaChars = 79;
  static constexpr size_t kMsgIdChars = 79;
  // A MSGID is kept whole up to this many bytes as it stands in a packet (the longest kludge
  // value the packet reader takes), whatever its file name had to give up.
  static constexpr size_t kWholeIdBytes = 159;
  // Its stored form (see SafeName.h) counts an escaped byte as three characters and five bytes.
  static constexpr size_t kWholeIdChars = kWholeIdBytes * 3;
  static constexpr size_t kWholeIdFieldSize = kWholeIdBytes * 5 + 1;
  static constexpr size_t kReplyChars = kWholeIdChars;
  static constexpr size_t kCharSetChars = 79;
  // Messages of one MSGID kept side by side in an area at most; a further one counts as a
  // duplicate, so a flood of one MSGID cannot fill the area.
  static constexpr int kMaxSameIdMessages = 100;

  char from[UTF8_FIELD(kNameChars)];
  FidoAddr fromAddr;
  char to[UTF8_FIELD(kNameChars)];
  FidoAddr toAddr;
  char subject[UTF8_FIELD(kSubjectChars)];
  char area[UTF8_FIELD(kAreaChars)];
  // The file name: the MSGID as the store names it (cut to the field, numbered beside other
  // messages of one MSGID).
  char msgId[UTF8_FIELD(kMsgIdChars)];
  // The MSGID of the message answered, whole, in the stored form of wholeMsgId.
  char reply[kWholeIdFieldSize];
  char* body;
  char* buffer;
  time_t written;
  time_t changed;
  uint16 flags;
  // The character set the message arrived in or is to leave in when it differs from its
  // area's (attribute MSGCHARSET); empty for the area's own set.
  char charSet[UTF8_FIELD(kCharSetChars)];
  // The message's MSGID whole as it arrived (attribute MSGIDWHOLE), in the store's form of
  // names from outside (NameFromOutside, never cut): what a REPLY to it carries, and what a
  // reply's `reply` is compared with. Loading fills it from the file name when the attribute is
  // missing; a new message that Save names itself carries that name.
  char wholeMsgId[kWholeIdFieldSize];

  // A record starts cleared and frees its buffer when it goes; copies get a buffer of their own
  // (CopyFrom), so two records never share one.
  FidoMessage() { ClearFields(); }
  ~FidoMessage();
  FidoMessage(const FidoMessage& other);
  FidoMessage& operator=(const FidoMessage& other);
  FidoMessage(FidoMessage&& other) noexcept;
  FidoMessage& operator=(FidoMessage&& other) noexcept;

  void Clear();
  bool IsValid() const { return body != nullptr; }

  // A text longer than this is no message (the largest real ones are a few hundred KiB), so a
  // huge file dropped into an area fails as B_BAD_TYPE before any of it is read.
  static constexpr off_t kMaxTextBytes = off_t{64} << 20;

  status_t Load(const entry_ref& ref);
  // As Load, for a message about to leave: B_BAD_DATA when its attribute record cannot be read
  // whole (a damaged record reads as empty fields), so nothing goes out half described.
  status_t LoadWhole(const entry_ref& ref);
  status_t LoadHeader(const entry_ref& ref);
  status_t Load(const char* area, const char* msgId);
  status_t LoadHeader(const char* area, const char* msgId);
  // Writes the record as a new file, named by msgId (formed from fromAddr and a serial when
  // empty) in the directory of area, both made safe by StoreFileName. The file appears
  // complete or not at all: B_FILE_EXISTS (with a "Dupe" trace) when the name is taken, and
  // the error when the text or attributes cannot be written. kStartNow starts writing the text
  // to disk before Save returns, so a sync later finds less to do.
  enum class WriteBack { kLater, kStartNow };
  // What a taken name means. kDuplicate: the message is there already. kCompareContent (mail
  // from outside): a duplicate only when the stored message is the same (SameMessage.h);
  // another message of that MSGID is stored beside it under a name of its own (SiblingName),
  // with a trace, and the record gets that name.
  enum class TakenName { kDuplicate, kCompareContent };
  status_t Save(WriteBack writeBack = WriteBack::kLater,
                TakenName takenName = TakenName::kDuplicate);
  // Replaces the record's file by a new one in a single rename; on failure the old file stays.
  status_t Update();
  // Writes `flags` to the file (the export attribute with them) and tells the windows; the
  // error of the write or of the index update that goes with it.
  status_t UpdateFlags() const;
  // Clears `mask` in the flags the file holds now, which may differ from the record's if
  // someone changed them since it was loaded; the record gets the result. As UpdateFlags.
  status_t ClearFlags(uint16 mask);
  status_t Delete();
  BEntry* GetEntry() const;  // the caller deletes it
  void Broadcast(BMessage* message, const BEntry* entry) const;
  void PrintToStream() const;

  // Copies `text` into the owned buffer and points body at it (frees the old buffer).
  status_t SetBody(const char* text, size_t length);
  // A deep copy: the copy owns a buffer of its own.
  void CopyFrom(const FidoMessage& other);

 private:
  // Names the record after the area and MSGID and finds the file that goes by them.
  status_t RefForName(const char* areaName, const char* id, entry_ref* ref);
  void ClearFields();                             // every field zero or empty, without freeing
  void CopyHeaderFrom(const FidoMessage& other);  // every field but body and buffer
  status_t WriteMessageFile(BFile* file) const;   // data, attributes and time
  // The pending file named `fileName` without replacing, through the index only when needed.
  status_t NameNew(class PendingFile* pending, const std::string& fileName) const;
  // Names the pending file beside the messages whose file name `*fileName` is taken, unless one
  // of them is this message: B_FILE_EXISTS for a duplicate, B_OK with *fileName the new name.
  status_t NameBesideSameId(class PendingFile* pending, const BDirectory* areaDir,
                            const node_ref& dirNode, std::string* fileName);
  status_t LoadFile(const entry_ref& ref, bool wholeRecord);
  // `size` (if given) receives the file's size from the same look at its status. With
  // `wholeRecord` a record that cannot be read is B_BAD_DATA instead of empty fields.
  status_t ReadHeader(BNode* node, const entry_ref& ref, off_t* size = nullptr,
                      bool wholeRecord = false);
};
