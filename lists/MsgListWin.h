#pragma once
// MsgListWin: the messages of one area sorted by subject, read on a worker (MsgListReader) so
// the window never waits for the files, and kept current from the store's notices.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/EntryRef.h"
#include "app/Geometry.h"
#include "interface/Window.h"
#include "shell/ApplicationLink.h"
#include "store/AreaDefaults.h"
#include "store/FidoArea.h"

class MsgItem;
class MsgList;
class MsgListReader;
class BStringView;
struct MsgListChange;
struct MsgListInbox;

class MsgListWin : public BWindow {
 public:
  // Both may be null: no frame keeps the initial one, no reference shows no area. `defaults`:
  // the point's area defaults, which the application sends again when they change.
  MsgListWin(BRect* frame, entry_ref* area, const AreaDefaults& defaults = AreaDefaults());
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
  // Whether every row is in and every notification taken so far has reached the rows.
  bool IsSettled() const { return !reading_ && pendingChanges_ == 0; }
  MsgList* List() const { return list_; }
  const FidoArea& Area() const { return area_; }

 private:
  void TakeBatches();
  // Hands a notification of this area to the worker, which reads what it names.
  void PassNotice(BMessage* message);
  void ApplyChange(MsgListChange& change);
  void ApplyRemoval(const std::string& msgId);
  MsgListReader* Reader();
  void MarkAllRead();
  void Dropped(BMessage* message);
  void ShowArea(const FidoArea& area, const entry_ref& ref);
  // Asks first, then stores the user's forward of `original` in this area for export.
  void Forward(const FidoMessage& original);
  void MoveSelection(uint32 what);
  void InsertSorted(MsgItem* row);
  void DeleteAllRows();
  void SelectRow(int32 index);
  // The first new row, once the rows are in; the status says so when there is none.
  void SelectFirstNew();
  // The name the addressed-to-me marker compares with: the area's own, else the default.
  std::string YourName() const;

  MsgList* list_ = nullptr;
  BStringView* status_ = nullptr;
  BView* emptyNote_ = nullptr;  // how to fill the window, while it shows no area
  bool firstNewWhenRead_ = false;
  BView* container_ = nullptr;
  FidoArea area_;
  entry_ref areaRef_;
  std::unordered_map<std::string, MsgItem*> byId_;
  std::shared_ptr<MsgListInbox> inbox_;
  MsgListReader* reader_ = nullptr;
  uint32 generation_ = 0;
  bool reading_ = false;
  std::string yourName_;
  int32 pendingChanges_ = 0;   // notifications with the worker, not yet back
  int32 selectWhenRead_ = -1;  // the stored selection, once the rows are in
  AreaDefaults defaults_;      // the point's, as the application last sent them
  ApplicationLink link_;
};
