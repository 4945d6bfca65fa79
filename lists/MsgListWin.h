#pragma once
// MsgListWin: the messages of one area in the order the user chose (a column either way, or
// threads), read on a worker (MsgListReader) so the window never waits for the files, and kept
// current from the store's notices. No handler of the window does work that grows with the
// area: rows come in batches that know their places, notices' results are applied a slice at
// a time, and sorts and threads are worked out on the worker.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/EntryRef.h"
#include "app/Geometry.h"
#include "interface/Window.h"
#include "lists/CmpItems.h"
#include "lists/MsgListReader.h"
#include "lists/MsgListRows.h"
#include "shell/ApplicationLink.h"
#include "store/AreaDefaults.h"
#include "store/FidoArea.h"

class BMenuItem;
class BStringView;
class MsgList;

class MsgListWin : public BWindow {
 public:
  // Notices' results applied per handler; the rest follow in the next turn.
  static constexpr size_t kChangesPerTurn = 2000;

  // Both may be null: no frame keeps the initial one, no reference shows no area. `defaults`:
  // the point's area defaults, which the application sends again when they change.
  MsgListWin(BRect* frame, entry_ref* area, const AreaDefaults& defaults = AreaDefaults(),
             const ListOrder& order = ListOrder());
  ~MsgListWin() override;

  status_t Archive(BMessage* into, bool deep = true) const override;
  void MessageReceived(BMessage* message) override;
  bool QuitRequested() override;
  void Quit() override;  // tells the application, however the window goes
  static MsgListWin* Instantiate(BMessage* from, const AreaDefaults& defaults = AreaDefaults());
  static void ClearArchive(BMessage* from);

  // Refills the list from the area directory (on the worker; the rows follow in batches).
  void ReadMsgs();
  // Whether rows of the last ReadMsgs are still on their way.
  bool IsReading() const { return reading_; }
  // Whether every row is in, in the order asked for, and every notice taken so far has
  // reached the rows.
  bool IsSettled() const;
  MsgList* List() const { return list_; }
  const FidoArea& Area() const { return area_; }
  // The order asked for last (shown once the worker has laid the rows out).
  const ListOrder& Order() const { return wantedOrder_; }
  void SetOrder(const ListOrder& order);

 private:
  void TakeEvents();
  void ApplyEvents();
  void ApplyChanges();
  // Hands a notice of this area to the worker, which reads what it names.
  void PassNotice(BMessage* message);
  void StartLayout();
  MsgListReader* Reader();
  void MarkAllRead();
  void MarkNew();
  void Dropped(BMessage* message);
  void ShowArea(const FidoArea& area, const entry_ref& ref);
  // Asks first, then stores the user's forward of `original` in this area for export.
  void Forward(const FidoMessage& original);
  void MoveSelection(uint32 what);
  void SortBy(ListColumn column);
  void DropAllRows();
  void SelectRow(int32 index);
  void ShowOrder();
  // The first new row, once the rows are in; the status says so when there is none.
  void SelectFirstNew();
  // The name the addressed-to-me marker compares with: the area's own, else the default.
  std::string YourName() const;

  MsgList* list_ = nullptr;
  BStringView* status_ = nullptr;
  BView* emptyNote_ = nullptr;  // how to fill the window, while it shows no area
  bool firstNewWhenRead_ = false;
  BView* container_ = nullptr;
  BMenuItem* threadsItem_ = nullptr;
  MsgListRows rows_;
  FidoArea area_;
  entry_ref areaRef_;
  std::string folderPath_;
  dev_t folderDevice_ = 0;
  ino_t folderInode_ = 0;
  std::shared_ptr<MsgListInbox> inbox_;
  MsgListReader* reader_ = nullptr;
  uint32 generation_ = 0;
  bool reading_ = false;
  // Jobs of this read that look at the rows (the read, layouts) and have not ended: while there
  // are any, notices' results wait and rows let go are retired, not deleted.
  int32 jobs_ = 0;
  std::deque<MsgListEvent> taken_;     // events taken from the inbox, in order
  std::deque<MsgListChange> changes_;  // notices' results waiting to be applied
  bool continuing_ = false;            // a turn to apply the rest is posted
  std::string yourName_;
  int32 noticesOut_ = 0;       // notices with the worker, not yet back
  int32 selectWhenRead_ = -1;  // the stored selection, once the rows are in
  ListOrder wantedOrder_;
  AreaDefaults defaults_;  // the point's, as the application last sent them
  ApplicationLink link_;
};
