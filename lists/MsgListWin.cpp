#include "lists/MsgListWin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/Application.h"
#include "app/Message.h"
#include "app/Worker.h"
#include "interface/Alert.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/StringView.h"
#include "lists/ListFoot.h"
#include "lists/MsgItem.h"
#include "lists/MsgList.h"
#include "lists/MsgListForward.h"
#include "shell/ReaderAlert.h"
#include "shell/SharedMenus.h"
#include "storage/Directory.h"
#include "store/Settings.h"
#include "store/StoreListing.h"
#include "store/Utf8.h"

namespace {

// Wide enough for five columns: a subject, two names, a date and the flags.
const BRect kInitialFrame(5, 330, 785, 579);
const char kInitialTitle[] = "Mobek area window";
// Room for a notification per message of a whole import that arrives while the window is busy.
constexpr int32 kQueueCapacity = 1 << 20;

enum : uint32 {
  kToggleThreads = 'MLth',
  kMarkedRead = 'MLmr',  // the worker of "All Read" is done (nothing to do: the notices tell)
};

}  // namespace

MsgListWin::MsgListWin(BRect* frame, entry_ref* area, const AreaDefaults& defaults,
                       const ListOrder& order)
    : BWindow(kInitialFrame, kInitialTitle, B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE,
              kQueueCapacity),
      rows_(nullptr),
      inbox_(std::make_shared<MsgListInbox>()),
      wantedOrder_(order),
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
  // The message window's moves with its keys, so reading on by keyboard goes on when a move into
  // another area brought this window to the front.
  message->AddItem(new BMenuItem("Next message", new BMessage(MSG_NEXT), '.'));
  message->AddItem(new BMenuItem("Previous message", new BMessage(MSG_PREVIOUS), ','));
  message->AddItem(
      new BMenuItem("Next new message", new BMessage(MSG_NEXT_NEW), '.', B_CONTROL_KEY));
  message->AddItem(
      new BMenuItem("Previous new message", new BMessage(MSG_PREVIOUS_NEW), ',', B_CONTROL_KEY));
  message->AddSeparatorItem();
  message->AddItem(new BMenuItem("All Read", new BMessage(MSG_ALL_READ), 'A'));
  message->AddItem(new BMenuItem("Mark as New", new BMessage(MSG_MARK_NEW)));
  AddFindingItems(message);
  bar->AddItem(message);
  auto* view = new BMenu("View");
  threadsItem_ = new BMenuItem("Threads", new BMessage(kToggleThreads));
  view->AddItem(threadsItem_);
  bar->AddItem(view);
  auto* window = new BMenu("Window");
  AddToWindowMenu(window);
  bar->AddItem(window);
  AddChild(bar);

  container_ = new BView(BRect(0, 19, 780, 249), nullptr, B_FOLLOW_ALL, B_WILL_DRAW);
  container_->SetViewColor(bar->ViewColor());
  AddChild(container_);
  list_ = new MsgList(BRect(0, 0, 780, 230), nullptr);
  status_ = AddStatusLine(container_, list_);
  container_->AddChild(list_);
  emptyNote_ = AddEmptyListNote(container_, list_);
  rows_ = MsgListRows(list_);
  ShowOrder();
  // Never so small that a column loses its label or fewer than three rows show beside all the
  // rest (menu bar, column buttons, status line, scroll bar).
  SetSizeLimits(list_->SmallestWidth() + Bounds().Width() - list_->Bounds().Width(), 32768,
                Bounds().Height() - list_->Bounds().Height() + 3 * list_->RowHeight(), 32768);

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
  DropAllRows();
  if (reader_ != nullptr) reader_->PostMessage(B_QUIT_REQUESTED);
}

void MsgListWin::DropAllRows() {
  std::vector<MsgItem*> rows = rows_.TakeAll();
  if (jobs_ > 0 && reader_ != nullptr) {
    // A job may still look at them: the worker frees them once it is done.
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    inbox_->retired.insert(inbox_->retired.end(), rows.begin(), rows.end());
    return;
  }
  for (MsgItem* row : rows) delete row;
}

std::string MsgListWin::YourName() const {
  FidoArea area = area_;
  ApplyAreaDefaults(defaults_, &area);
  return area.yourName;
}

bool MsgListWin::IsSettled() const {
  return !reading_ && jobs_ == 0 && noticesOut_ == 0 && taken_.empty() && changes_.empty() &&
         wantedOrder_ == rows_.Order();
}

void MsgListWin::ReadMsgs() {
  BDirectory dir(&areaRef_);
  struct stat folder;
  if (dir.InitCheck() != B_OK || dir.Path() == nullptr || dir.GetStatFor(".", &folder) != B_OK)
    return;
  // Generation 0 means "nothing wanted", so the count skips it. The worker sees the new one
  // before it can see the old rows let go, so no job of the old read starts on them.
  if (++generation_ == 0) ++generation_;
  inbox_->generation.store(generation_);
  DropAllRows();
  folderPath_ = dir.Path();
  folderDevice_ = folder.st_dev;
  folderInode_ = folder.st_ino;
  list_->SetFolder(folderPath_.c_str(), folderDevice_, folderInode_, area_.name);
  yourName_ = YourName();
  reading_ = true;
  jobs_ = 1;
  changes_.clear();  // for the rows that went; the read finds what the files hold now
  rows_.SetOrder(wantedOrder_);
  BMessage read(MSGLIST_READ);
  read.AddString("path", folderPath_.c_str());
  read.AddInt32("generation", static_cast<int32>(generation_));
  read.AddString("yourName", yourName_.c_str());
  read.AddInt32("order", wantedOrder_.Code());
  Reader()->PostMessage(&read);
}

MsgListReader* MsgListWin::Reader() {
  if (reader_ == nullptr) {
    reader_ = new MsgListReader(inbox_, BMessenger(this));
    reader_->Run();
  }
  return reader_;
}

void MsgListWin::TakeEvents() {
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    for (MsgListEvent& event : inbox_->events) taken_.push_back(std::move(event));
    inbox_->events.clear();
    inbox_->noticed = false;
  }
  ApplyEvents();
}

void MsgListWin::ApplyEvents() {
  // A read's batches and a job's layout are applied as they come; notices' results wait for
  // the end of the job that looks at the rows (the worker sent them in order, so they follow).
  while (!taken_.empty()) {
    MsgListEvent event = std::move(taken_.front());
    taken_.pop_front();
    if (auto* change = std::get_if<MsgListChange>(&event.what)) {
      noticesOut_--;
      if (event.generation == generation_) changes_.push_back(std::move(*change));
      continue;
    }
    if (event.generation != generation_) continue;  // of rows that are gone already
    if (auto* batch = std::get_if<MsgListBatch>(&event.what)) {
      rows_.AddBatch(*batch);
      continue;
    }
    rows_.ApplyLayout(std::get<MsgListLayout>(event.what));
    jobs_--;
    if (reading_) {
      reading_ = false;
      if (selectWhenRead_ >= 0 && selectWhenRead_ < list_->CountItems()) SelectRow(selectWhenRead_);
      selectWhenRead_ = -1;
      if (firstNewWhenRead_) SelectFirstNew();
    } else {
      list_->ScrollToSelection();  // the selected row stays in sight wherever it went
    }
  }
  // An order asked for while the rows were busy.
  if (jobs_ == 0 && !(wantedOrder_ == rows_.Order())) StartLayout();
  ApplyChanges();
}

void MsgListWin::ApplyChanges() {
  if (jobs_ > 0 || changes_.empty()) return;
  std::vector<MsgListChange> slice;
  while (!changes_.empty() && slice.size() < kChangesPerTurn) {
    slice.push_back(std::move(changes_.front()));
    changes_.pop_front();
  }
  if (rows_.Apply(slice)) StartLayout();
  // The rest in another turn, after whatever else is waiting (keys, clicks, other windows).
  if (!changes_.empty() && jobs_ == 0 && !continuing_) {
    continuing_ = true;
    PostMessage(MSGLIST_BATCH);
  }
}

void MsgListWin::StartLayout() {
  if (jobs_ > 0 || reader_ == nullptr) {
    if (reader_ == nullptr) rows_.SetOrder(wantedOrder_);  // no rows to order
    return;
  }
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    inbox_->layoutJobs.push_back({generation_, wantedOrder_, rows_.RowsForLayout()});
  }
  jobs_++;
  Reader()->PostMessage(MSGLIST_LAYOUT);
}

void MsgListWin::SetOrder(const ListOrder& order) {
  wantedOrder_ = order;
  ShowOrder();
  StartLayout();
}

void MsgListWin::SortBy(ListColumn column) {
  ListOrder order = wantedOrder_;
  // A second click on the sorted column turns its order round.
  order.reversed = !order.threads && order.column == column && !order.reversed;
  order.column = column;
  order.threads = false;
  SetOrder(order);
  list_->MakeFocus(true);  // the keys go on moving through the rows, not the button clicked
}

void MsgListWin::ShowOrder() {
  list_->ShowOrder(wantedOrder_);
  threadsItem_->SetMarked(wantedOrder_.threads);
}

void MsgListWin::SelectRow(int32 index) {
  list_->Select(index);
  list_->ScrollToSelection();
}

void MsgListWin::SelectFirstNew() {
  firstNewWhenRead_ = false;
  for (int32 i = 0; i < list_->CountItems(); i++) {
    if (list_->Row(i)->Flags() & MSGF_NEW) {
      SelectRow(i);
      return;
    }
  }
  status_->SetText("No new messages in this area.");
}

void MsgListWin::PassNotice(BMessage* message) {
  std::string area;
  std::string msgId;
  entry_ref ref;
  if (!areaRef_.IsValid() || message->FindString("Area", &area) != B_OK || area != area_.name ||
      message->FindString("MsgID", &msgId) != B_OK || IsStoreOwnName(msgId.c_str()))
    return;
  const bool hasRef = message->FindRef("refs", &ref) == B_OK;
  // An area of another folder with the same name (a folder dropped from elsewhere).
  if (hasRef && (ref.device != folderDevice_ || ref.directory != folderInode_)) return;
  const bool changed = message->what == MSG_MESSAGE_CHANGED;
  if (changed && !hasRef) return;
  bool added = false;
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    auto [at, fresh] = inbox_->notices.try_emplace(msgId);
    at->second = changed ? ref : entry_ref();  // the latest notice of a message wins
    if (fresh) inbox_->noticeOrder.push_back(msgId);
    added = fresh;
    post = !inbox_->noticesPosted;
    inbox_->noticesPosted = true;
  }
  if (added) noticesOut_++;
  if (!post) return;
  BMessage job(MSGLIST_NOTICES);
  job.AddString("yourName", yourName_.c_str());
  if (Reader()->PostMessage(&job) != B_OK) {
    std::lock_guard<std::mutex> hold(inbox_->mutex);
    inbox_->noticesPosted = false;
  }
}

void MsgListWin::MarkAllRead() {
  const int32 count = rows_.CountNew();
  if (count == 0) return;
  if (count > 1) {
    const std::string question =
        "Mark all " + std::to_string(count) + " messages of " + area_.name + " as read?";
    auto* alert = new BAlert(APP_TITLE, question.c_str(), "Mark Read", "Cancel", nullptr,
                             B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    alert->SetShortcut(0, 'm');
    if (alert->Go() != 0) return;
  }
  // On a thread of its own, so the worker goes on reading what the store reports meanwhile;
  // the rows change when the notices of the written files come back.
  Worker::Start(
      "Mobek all read",
      [names = rows_.NewRowNames(), folder = folderPath_, device = folderDevice_,
       inode = folderInode_, yourName = yourName_](const Worker& worker, BMessage*) {
        MsgListReader::MarkRead(folder, device, inode, names, yourName,
                                [&worker] { return worker.Stopped(); });
      },
      BMessage(kMarkedRead), BMessenger(this));
}

void MsgListWin::MarkNew() {
  MsgItem* row = list_->Row(list_->CurrentSelection(0));
  if (row == nullptr) return;
  BMessage job(MSGLIST_MARK_NEW);
  const entry_ref ref = list_->RefOf(row);
  job.AddRef("refs", &ref);
  Reader()->PostMessage(&job);
}

void MsgListWin::MoveSelection(uint32 what) {
  const int32 count = list_->CountItems();
  if (count == 0) return;
  const int32 selected = list_->CurrentSelection(0);
  int32 target = -1;
  switch (what) {
    case MSG_NEXT:
      target = selected < 0 ? 0 : selected + 1;
      break;
    case MSG_PREVIOUS:
      target = selected <= 0 ? 0 : selected - 1;
      break;
    case MSG_NEXT_NEW:
    case MSG_PREVIOUS_NEW: {
      if (selected < 0) return;
      const int32 step = what == MSG_NEXT_NEW ? 1 : -1;
      for (int32 i = selected; i >= 0 && i < count && target < 0; i += step)
        if (list_->Row(i)->Flags() & MSGF_NEW) target = i;
      break;
    }
  }
  if (target >= 0 && target < count) {
    SelectRow(target);
  } else if (what == MSG_NEXT_NEW && selected >= 0) {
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
      continuing_ = false;
      TakeEvents();
      break;
    case MSG_ALL_READ:
      MarkAllRead();
      break;
    case MSG_MARK_NEW:
      MarkNew();
      break;
    case MSGLIST_SORT_BY:
      SortBy(static_cast<ListColumn>(
          std::clamp<int32>(message->GetInt32("column", 0), 0, kListColumns - 1)));
      break;
    case kToggleThreads: {
      ListOrder order = wantedOrder_;
      order.threads = !order.threads;
      SetOrder(order);
      break;
    }
    case kMarkedRead:
      break;
    case MSG_NEXT:
    case MSG_PREVIOUS:
    case MSG_NEXT_NEW:
    case MSG_PREVIOUS_NEW:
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
  into->AddInt32(AREAWIN_ORDER, wantedOrder_.Code());
  return B_OK;
}

MsgListWin* MsgListWin::Instantiate(BMessage* from, const AreaDefaults& defaults) {
  MsgListWin* first = nullptr;
  BRect frame;
  entry_ref ref;
  for (int32 i = 0; from->FindRect(AREAWIN_RECT, i, &frame) == B_OK &&
                    from->FindRef(AREAWIN_REF, i, &ref) == B_OK;
       i++) {
    int32 code = 0;
    if (from->FindInt32(AREAWIN_ORDER, i, &code) != B_OK) code = 0;
    auto* window =
        new MsgListWin(&frame, ref.IsValid() ? &ref : nullptr, defaults, ListOrder::FromCode(code));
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
  from->RemoveName(AREAWIN_ORDER);
}
