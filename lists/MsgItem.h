#pragma once
// MsgItem: one row of the message list: what the list shows and sorts by of one message file
// (never its text), kept small since an area may hold a hundred thousand of them: the subject,
// names, MSGID (the file's name, and the whole MSGID where that differs) and REPLY texts in one
// block sized to them, the time written, the flags and their five-letter text. The row's file
// lies in the directory its list shows.

#include <ctime>
#include <memory>

#include "interface/ListItem.h"

struct FidoMessage;

class MsgItem : public BListItem {
 public:
  // A row for the header of a loaded message (whose msgId names its file).
  explicit MsgItem(const FidoMessage& header);
  MsgItem(const MsgItem&) = delete;
  MsgItem& operator=(const MsgItem&) = delete;

  // Takes the header and to-me marker of a fresher row of the same file; the indent stays.
  void TakeHeader(MsgItem& fresher);

  const char* Subject() const { return text_.get(); }
  const char* From() const { return text_.get() + fromAt_; }
  const char* To() const { return text_.get() + toAt_; }
  const char* MsgId() const { return text_.get() + msgIdAt_; }
  const char* Reply() const { return text_.get() + replyAt_; }
  // The MSGID whole, as a REPLY names it (the file name when that holds it all).
  const char* WholeMsgId() const {
    return text_[wholeAt_] != '\0' ? text_.get() + wholeAt_ : MsgId();
  }
  time_t Written() const { return written_; }
  uint16 Flags() const { return flags_; }
  const char* FlagText() const { return flagText_; }

  // Addressed to the user: the To column draws bold.
  bool ToUser() const { return toUser_; }
  void SetToUser(bool toUser) { toUser_ = toUser; }
  // Levels of indent under the message it answers (threads); 0 for a root.
  uint16 Depth() const { return depth_; }
  void SetDepth(uint16 depth) { depth_ = depth; }
  // Where the row stands in its window's bookkeeping (MsgListRows); 0 once it is in the list.
  uint8 Mark() const { return mark_; }
  void SetMark(uint8 mark) { mark_ = mark; }

  void DrawItem(BView* owner, BRect frame, bool complete = false) override;
  // Takes the row height from the owner, as the list measured it.
  void Update(BView* owner, const BFont* font) override;

 private:
  void SetFlags(uint16 flags);

  // Subject, from, to, file name, REPLY and the whole MSGID (empty when it is the file name),
  // each with its NUL.
  std::unique_ptr<char[]> text_;
  uint16 fromAt_ = 0;
  uint16 toAt_ = 0;
  uint16 msgIdAt_ = 0;
  uint16 replyAt_ = 0;
  uint16 wholeAt_ = 0;
  time_t written_ = 0;
  uint16 flags_ = 0;
  uint16 depth_ = 0;
  bool toUser_ = false;
  uint8 mark_ = 0;
  char flagText_[6] = "_____";
};

// The Written column's text of a time: day, month, year and time of day in local time.
void FormatWritten(time_t written, char* text, size_t size);
