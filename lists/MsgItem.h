#pragma once
// MsgItem: one row of the message list: the header of one message file (never its text), the
// four column texts pointing into it and the five-letter flag text.

#include "app/EntryRef.h"
#include "interface/ListItem.h"
#include "store/FidoMessage.h"

class MsgList;

class MsgItem : public BListItem {
 public:
  static constexpr int kColumns = 4;

  explicit MsgItem(MsgList* owner);

  // Points the column texts at the header and builds the flag text from its flags; called
  // after every load of the header.
  void Fill();
  void DrawItem(BView* owner, BRect frame, bool complete = false) override;
  // Takes the row height from the owner, as the list measured it.
  void Update(BView* owner, const BFont* font) override;

  entry_ref ref;
  MsgList* owner;
  FidoMessage header;
  const char* columns[kColumns] = {"", "", "", ""};
  char flagText[6] = "_____";
  bool toUser = false;
};

// The sort order of the list, for BListView::SortItems (each argument the address of a
// MsgItem*): by subject without a "Re: " style prefix, byte by byte, then the earlier written.
int CmpItems(const void* a, const void* b);
// The same on two rows.
int CompareRows(const MsgItem* a, const MsgItem* b);
// The key a subject sorts by: from its fifth character on when its third is ':'.
const char* SortKey(const char* subject);
