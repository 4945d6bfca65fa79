#include "lists/MsgListWin.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/StringView.h"
#include "lists/ListFoot.h"
#include "lists/MsgItem.h"
#include "lists/MsgList.h"
#include "lists/MsgListForward.h"
#include "lists/MsgListReader.h"
#include "shell/ReaderAlert.h"
#include "shell/SharedMenus.h"
#include "storage/Directory.h"
#include "store/Settings.h"
#include "store/Utf8.h"

namespace {

const BRect kInitialFrame(5, 330, 605, 579);
const char kInitialTitle[] = "Mobek area window";
// Room for a notification per message of a whole import that arrives while the window is busy.
constexpr int32 kQueueCapacity = 1 << 20;

}  // namespace

MsgListWin::MsgListWin(BRect* frame, entry_ref* area, const AreaDefaults& defaults)
    : BWindow(kInitialFrame, kInitialTitle, B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE,
              kQueueCapacity),
      inbox_(std::make_shared<MsgListInbox>()),
      defaults_(defaults),
      link_(this, WindowKind::kMessageList) {
  area_.Clear();
  Lock();
  link_.Opened();
  auto* bar = new BMenuBar(BRect(0, 0, 1000, 15), "MainMenu");
  auto* file = new BMenu("File");
  AddToFileMenu(file);
  bar->AddItem(file);
  auto* message = new BMenu("Message");
  message->AddItem(new BMenuItem("All Read", new BMessage('ALLR'), 'A'));
  AddFindingItems(message);
  bar->AddItem(message);
  auto* window = new BMenu("Window");
  AddToWindowMenu(window);
  bar->AddItem(window);
  AddChild(bar);

  container_ = new BView(BRect(0, 19, 600, 249), nullptr, B_FOLLOW_ALL, B_WILL_DRAW);
  container_->SetViewColor(bar->ViewColor());
  AddChild(container_);
  list_ = new MsgList(BRect(0, 0, 600, 230), nullptr);
  status_ = AddStatusLine(container_, list_);
  container_->AddChild(list_);
  emptyNote_ = AddEmptyListNote(container_, list_);

  if (frame != nullptr) {
    MoveTo(frame->left, frame->top);
    ResizeTo(frame->Width(), frame->Height());
  } else {
    PlaceClearOfOthers();
  }
  Show();
  FidoArea loaded;
  if (area != nullptr && loaded.Load(*area) == B_OK) ShowArea(loaded, *area);
  Unlock();
}

void MsgListWin::ShowArea(const FidoArea& area, const entry_ref& ref) {
  area_ = area;
  areaRef_ = ref;
  if (emptyNote_ != nullptr && emptyNote_->RemoveSelf()) {
    delete emptyNote_;
    emptyNote_ = nullptr;
  }
  status_->SetText("");
  SetTitle(area_.name);
  link_.Shows(area_.name);
  ReadMsgs();
}

MsgListWin::~MsgListWin() {
  // The worker drops what it reads for this window and ends once its current job is done.
  inbox_->generation.store(0);
  if (reader_ != nullptr) reader_->PostMessage(B_QUIT_REQUESTED);
  DeleteAllRows();
}

void MsgListWin::DeleteAllRows() {
  list_->SetQuietSelection(true);
  std::vector<BListItem*> rows(list_->Items(), list_->Items() + list_->CountItems());
  list_->MakeEmpty();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) delete *it;
  byId_.clear();
  list_->SetQuietSelection(false);
}

std::string MsgListWin::YourName() const {
  FidoArea area = area_;
  ApplyAreaDefaults(defaults_, &area);
  return area.yourName;
}

void MsgListWin::ReadMsgs() {
  BDirectory dir(&areaRef_);
  if (dir.InitCheck() != B_OK || dir.Path() == nullptr) return;
  DeleteAllRows();
  yourName_ = YourName();
  // Generation 0 means "nothing wanted", so the count skips it.
  if (++generation_ == 0) ++generation_;
  inbox_->generation.store(generation_);
  reading_ = true;
  pendingChanges_ = 0;  // what is still with the worker belongs to the old rows
  BMessage read(MSGLIST_READ);
  read.AddString("path", dir.Path());
  read.AddInt32("generation", static_cast<int32>(generation_));
  read.AddString("yourName", yourName_.c_str());
  Reader()->PostMessage(&read);
}

MsgListReader* MsgListWin::Reader() {
  if (reader_ == nullptr) {
    reader_ = new MsgListReader(inbox_, BMessenger(this));
    reader_->Run();
  }
  return reader_;
}

void MsgListWin::TakeBatches() {
  std::deque<MsgListBatch> batches;
  std::deque<MsgListChange> changes;
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    batches.swap(inbox_->batches);
    changes.swap(inbox_->changes);
    inbox_->noticed = false;
  }
  // The worker takes jobs in order, so a read's batches all come before later notifications.
  for (MsgListBatch& batch : batches) {
    if (batch.generation != generation_ || !reading_) continue;  // an older read's rows go
    std::vector<BListItem*> rows;
    rows.reserve(batch.rows.size());
    for (std::unique_ptr<MsgItem>& row : batch.rows) {
      row->owner = list_;
      byId_[row->header.msgId] = row.get();
      rows.push_back(row.release());
    }
    list_->AddList(rows);
    if (!batch.last) continue;
    reading_ = false;
    if (selectWhenRead_ >= 0 && selectWhenRead_ < list_->CountItems()) SelectRow(selectWhenRead_);
    selectWhenRead_ = -1;
    if (firstNewWhenRead_) SelectFirstNew();
  }
  for (MsgListChange& change : changes) {
    if (change.generation != generation_) continue;  // for rows that are gone already
    pendingChanges_--;
    if (change.removed)
      ApplyRemoval(change.msgId);
    else
      ApplyChange(change);
  }
}

void MsgListWin::SelectRow(int32 index) {
  list_->Select(index);
  list_->ScrollToSelection();
}

void MsgListWin::SelectFirstNew() {
  firstNewWhenRead_ = false;
  for (int32 i = 0; i < list_->CountItems(); i++) {
    if ((static_cast<MsgItem*>(list_->ItemAt(i))->header.flags & MSGF_NEW) != 0) {
      SelectRow(i);
      return;
    }
  }
  status_->SetText("No new messages in this area.");
}

void MsgListWin::InsertSorted(MsgItem* row) {
  BListItem* const* items = list_->Items();
  const int32 count = list_->CountItems();
  // After the rows that sort before it or equal to it, as a stable full sort would place it.
  auto place =
      std::upper_bound(items, items + count, row, [](const BListItem* a, const BListItem* b) {
        return CompareRows(static_cast<const MsgItem*>(a), static_cast<const MsgItem*>(b)) < 0;
      });
  // Adding a row keeps the selected row selected, so nothing is sent.
  list_->AddItem(row, static_cast<int32>(place - items));
}

void MsgListWin::PassNotice(BMessage* message) {
  std::string area;
  std::string msgId;
  entry_ref ref;
  if (!areaRef_.IsValid() || message->FindString("Area", &area) != B_OK || area != area_.name ||
      message->FindString("MsgID", &msgId) != B_OK)
    return;
  const bool changed = message->what == MSG_MESSAGE_CHANGED;
  if (changed && message->FindRef("refs", &ref) != B_OK) return;
  BMessage job(MSGLIST_CHANGE);
  job.AddInt32("what", static_cast<int32>(message->what));
  job.AddString("MsgID", msgId.c_str());
  if (changed) job.AddRef("refs", &ref);
  job.AddInt32("generation", static_cast<int32>(generation_));
  job.AddString("yourName", yourName_.c_str());
  if (Reader()->PostMessage(&job) == B_OK) pendingChanges_++;
}

void MsgListWin::ApplyChange(MsgListChange& change) {
  if (!change.row) return;  // not (or no longer) a message file
  if (auto found = byId_.find(change.msgId); found != byId_.end()) {
    MsgItem* row = found->second;
    // The header is taken in place; the addressed-to-me marker stays as it was.
    row->header = change.row->header;
    row->ref = change.row->ref;
    row->Fill();
    const int32 index = list_->IndexOf(row);
    // A changed subject or time may move the row; it takes its selection along, quietly.
    auto* before = static_cast<MsgItem*>(list_->ItemAt(index - 1));
    auto* after = static_cast<MsgItem*>(list_->ItemAt(index + 1));
    if ((before != nullptr && CompareRows(before, row) > 0) ||
        (after != nullptr && CompareRows(row, after) > 0)) {
      const bool selected = row->IsSelected();
      list_->SetQuietSelection(true);
      list_->RemoveItem(index);
      InsertSorted(row);
      if (selected) list_->Select(list_->IndexOf(row));
      list_->SetQuietSelection(false);
    }
    list_->InvalidateItem(list_->IndexOf(row));
    return;
  }
  MsgItem* row = change.row.release();
  row->owner = list_;
  byId_[row->header.msgId] = row;
  InsertSorted(row);
}

void MsgListWin::ApplyRemoval(const std::string& msgId) {
  auto found = byId_.find(msgId);
  if (found == byId_.end()) return;
  MsgItem* row = found->second;
  byId_.erase(found);
  const int32 index = list_->IndexOf(row);
  const bool selected = row->IsSelected();
  list_->RemoveItem(index);
  delete row;
  // Only the selected row's going moves the selection: to the row that followed it.
  if (selected && index < list_->CountItems()) SelectRow(index);
}

void MsgListWin::MarkAllRead() {
  BMessage job(MSGLIST_ALLREAD);
  for (int32 i = list_->CountItems() - 1; i >= 0; i--) {
    auto* row = static_cast<MsgItem*>(list_->ItemAt(i));
    if ((row->header.flags & MSGF_NEW) == 0) continue;
    job.AddRef("refs", &row->ref);
    job.AddBool("toUser", row->toUser);
  }
  // The rows change when the store reports each written file ('mchg').
  if (job.HasData("refs", B_REF_TYPE)) Reader()->PostMessage(&job);
}

void MsgListWin::MoveSelection(uint32 what) {
  const int32 count = list_->CountItems();
  if (count == 0) return;
  const int32 selected = list_->CurrentSelection(0);
  int32 target = -1;
  switch (what) {
    case 'ANMS':
      target = selected < 0 ? 0 : selected + 1;
      break;
    case 'APMS':
      target = selected <= 0 ? 0 : selected - 1;
      break;
    case 'ANNM':
    case 'APNM': {
      if (selected < 0) return;
      const int32 step = what == 'ANNM' ? 1 : -1;
      for (int32 i = selected; i >= 0 && i < count; i += step) {
        if ((static_cast<MsgItem*>(list_->ItemAt(i))->header.flags & MSGF_NEW) != 0) {
          target = i;
          break;
        }
      }
      break;
    }
  }
  if (target >= 0 && target < count) {
    SelectRow(target);
  } else if (what == 'ANNM' && selected >= 0) {
    // Past the area's last new message: the application goes on to the next area with some.
    link_.Ask(BMessage(MSG_NEXT_AREA_NEW), area_.name);
  }
}

void MsgListWin::Forward(const FidoMessage& original) {
  // The user's own message in this area: the point's defaults stand in for what it lacks.
  FidoArea target = area_;
  ApplyAreaDefaults(defaults_, &target);
  if (target.name[0] != '\0') {
    const std::string question = ForwardQuestion(target.name);
    BAlert* alert = new BAlert(APP_TITLE, question.c_str(), "Forward", "Cancel", nullptr,
                               B_WIDTH_AS_USUAL, B_INFO_ALERT);
    if (alert->Go() != 0) return;
  }
  FidoMessage forward;
  ComposeForward(original, target, std::time(nullptr), &forward);
  // Stored without waiting for the disk, which a window must not: the export syncs its packet.
  if (forward.Save() != B_OK) ShowReaderAlert("Error forwarding message");
}

void MsgListWin::Dropped(BMessage* message) {
  entry_ref ref;
  if (message->FindRef("refs", &ref) != B_OK) return;
  FidoMessage msg;
  if (msg.Load(ref) == B_OK && std::strcmp(msg.area, area_.name) != 0) {
    Forward(msg);
    return;
  }
  FidoArea area;
  if (area.Load(ref) == B_OK) ShowArea(area, ref);
}

void MsgListWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSGLIST_BATCH:
      TakeBatches();
      break;
    case 'ALLR':
      MarkAllRead();
      break;
    case 'ANMS':
    case 'APMS':
    case 'ANNM':
    case 'APNM':
      MoveSelection(message->what);
      break;
    case MSG_WRITE_MESSAGE: {
      // The current message window starts the new message in this area.
      BMessage write(*message);
      if (areaRef_.IsValid()) write.AddRef("refs", &areaRef_);
      link_.PassOn(write);
      break;
    }
    case B_SIMPLE_DATA:
      Dropped(message);
      break;
    case MSG_MESSAGE_CHANGED:
    case MSG_MESSAGE_DELETED:
      PassNotice(message);
      break;
    case MSG_FIND:
    case MSG_NEXT_AREA_NEW:
      link_.Ask(*message, area_.name);
      break;
    case MSG_SELECT_FIRST_NEW:
      if (reading_)
        firstNewWhenRead_ = true;
      else
        SelectFirstNew();
      break;
    case MSG_SHOW_STATUS:
      status_->SetText(message->GetString(STATUS_TEXT, ""));
      break;
    case MSG_AREA_DEFAULTS:
      // The next read of the area applies them.
      defaults_ = ReadAreaDefaults(*message);
      break;
    default:
      link_.PassOn(*message);
  }
}

bool MsgListWin::QuitRequested() {
  return true;
}

void MsgListWin::Quit() {
  link_.Closed();
  BWindow::Quit();
}

status_t MsgListWin::Archive(BMessage* into, bool /*deep*/) const {
  into->AddRef(AREAWIN_REF, &areaRef_);
  into->AddRect(AREAWIN_RECT, Frame());
  int32 selected = list_->CurrentSelection(0);
  if (selected < 0 && reading_) selected = selectWhenRead_;
  into->AddInt32(AREAWIN_POS, selected);
  return B_OK;
}

MsgListWin* MsgListWin::Instantiate(BMessage* from, const AreaDefaults& defaults) {
  MsgListWin* first = nullptr;
  BRect frame;
  entry_ref ref;
  for (int32 i = 0; from->FindRect(AREAWIN_RECT, i, &frame) == B_OK &&
                    from->FindRef(AREAWIN_REF, i, &ref) == B_OK;
       i++) {
    auto* window = new MsgListWin(&frame, ref.IsValid() ? &ref : nullptr, defaults);
    if (first == nullptr) first = window;
    int32 pos = 0;
    if (from->FindInt32(AREAWIN_POS, i, &pos) != B_OK) pos = 0;
    window->Lock();
    if (window->reading_)
      window->selectWhenRead_ = pos;
    else if (pos >= 0 && pos < window->list_->CountItems())
      window->SelectRow(pos);
    window->Unlock();
  }
  return first;
}

void MsgListWin::ClearArchive(BMessage* from) {
  from->RemoveName(AREAWIN_RECT);
  from->RemoveName(AREAWIN_REF);
  from->RemoveName(AREAWIN_POS);
}
