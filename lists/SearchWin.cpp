#include "lists/SearchWin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/Message.h"
#include "app/Worker.h"
#include "interface/Button.h"
#include "interface/MenuBar.h"
#include "interface/MenuField.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/ScrollBar.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "lists/HitList.h"
#include "shell/SharedMenus.h"
#include "storage/Directory.h"
#include "store/AreaOrder.h"
#include "store/MailStore.h"
#include "store/StoreListing.h"

namespace {

const char* const kAllAreas = "All areas";
const char* const kFields[] = {"Subject", "From", "To", "Text"};
const SearchField kFieldCodes[] = {SearchField::kSubject, SearchField::kFrom, SearchField::kTo,
                                   SearchField::kText};
const char* const kAllWords = "All words";
const char* const kPhrase = "Phrase";

BPopUpMenu* ChoiceMenu(const std::vector<std::string>& labels) {
  auto* menu = new BPopUpMenu("", true, true);
  for (const std::string& label : labels) menu->AddItem(new BMenuItem(label.c_str(), nullptr));
  menu->ItemAt(0)->SetMarked(true);
  return menu;
}

const char* MarkedLabel(const BMenuField* field) {
  const BMenuItem* marked = field->Menu()->FindMarked();
  return marked != nullptr ? marked->Label() : "";
}

}  // namespace

SearchWin::SearchWin(const char* area)
    : BWindow(BRect(120, 120, 760, 519), "Mobek search", B_DOCUMENT_WINDOW, 0),
      link_(this, WindowKind::kSearch) {
  Lock();
  link_.Opened();
  BMenuBar* bar = AddSharedMenuBar(this);
  const float top = bar->Frame().bottom + 1;
  auto* back =
      new BView(BRect(0, top, Bounds().right, Bounds().bottom), "back", B_FOLLOW_ALL, B_WILL_DRAW);
  back->SetViewColor(bar->ViewColor());
  AddChild(back);
  const BRect bounds = back->Bounds();

  text_ = new BTextControl(BRect(8, 8, bounds.right - 100, 30), "find", "Find", "", nullptr,
                           B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  text_->SetDivider(40);
  back->AddChild(text_);
  float width = 0, height = 0;
  text_->GetPreferredSize(&width, &height);
  text_->ResizeTo(bounds.right - 108, height);
  auto* find = new BButton(BRect(bounds.right - 90, 6, bounds.right - 8, 30), "findbutton", "Find",
                           new BMessage(MSG_SEARCH_START), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
  back->AddChild(find);
  SetDefaultButton(find);

  const float y = text_->Frame().bottom + 8;
  std::vector<std::string> fields(std::begin(kFields), std::end(kFields));
  field_ = new BMenuField(BRect(8, y, 160, y + height), "in", "In", ChoiceMenu(fields));
  field_->SetDivider(40);
  back->AddChild(field_);
  match_ = new BMenuField(BRect(170, y, 330, y + height), "match", "Words",
                          ChoiceMenu({kAllWords, kPhrase}));
  match_->SetDivider(48);
  back->AddChild(match_);
  std::vector<std::string> areas = ListedAreas();
  areas.insert(areas.begin(), kAllAreas);
  area_ = new BMenuField(BRect(340, y, bounds.right - 8, y + height), "area", "Area",
                         ChoiceMenu(areas), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  area_->SetDivider(40);
  back->AddChild(area_);

  font_height line;
  be_plain_font->GetHeight(&line);
  const float statusHeight = line.ascent + line.descent + 6;
  status_ = new BStringView(BRect(8, bounds.bottom - statusHeight, bounds.right - 8, bounds.bottom),
                            "status", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
  back->AddChild(status_);
  hits_ = new HitList(BRect(0, y + height + 8, bounds.right - B_V_SCROLL_BAR_WIDTH,
                            bounds.bottom - statusHeight - 2));
  back->AddChild(hits_);
  ProposeArea(area);
  text_->MakeFocus(true);
  Unlock();
  Show();
}

SearchWin::~SearchWin() = default;

const char* SearchWin::Status() const {
  return status_->Text();
}

void SearchWin::ProposeArea(const char* area) {
  BMenuItem* item = area != nullptr && area[0] != '\0' ? area_->Menu()->FindItem(area) : nullptr;
  if (item == nullptr) item = area_->Menu()->ItemAt(0);
  item->SetMarked(true);
}

SearchQuery SearchWin::Query() const {
  SearchQuery query;
  query.text = text_->Text();
  const int32 field = field_->Menu()->FindMarkedIndex();
  query.field = kFieldCodes[field >= 0 && field < 4 ? field : 0];
  query.phrase = std::strcmp(MarkedLabel(match_), kPhrase) == 0;
  const char* area = MarkedLabel(area_);
  if (area_->Menu()->FindMarkedIndex() > 0) query.area = area;
  query.limit = kMaxHits;
  return query;
}

void SearchWin::StartSearch() {
  const SearchQuery query = Query();
  if (MatchExpression(query.text, query.phrase, query.field).empty()) {
    status_->SetText("Type a word to look for.");
    return;
  }
  BMessage result(MSG_SEARCH_DONE);
  result.AddInt32("generation", static_cast<int32>(++generation_));
  searching_ = true;
  status_->SetText("Searching…");
  const status_t started = Worker::Start(
      "Mobek search",
      [query](const Worker&, BMessage* reply) {
        std::vector<SearchHit> hits;
        bool more = false;
        const status_t status = MailCatalog::Search(query, &hits, &more);
        reply->AddInt32("status", status);
        reply->AddBool("more", more);
        for (const SearchHit& hit : hits) {
          reply->AddString("area", hit.area.c_str());
          reply->AddString("msgId", hit.msgId.c_str());
          reply->AddString("from", hit.from.c_str());
          reply->AddString("to", hit.to.c_str());
          reply->AddString("subject", hit.subject.c_str());
          reply->AddInt64("written", hit.written);
          reply->AddInt32("flags", hit.flags);
        }
      },
      result, BMessenger(this));
  if (started != B_OK) {
    searching_ = false;
    status_->SetText("The search could not be started.");
  }
}

void SearchWin::SearchDone(BMessage* result) {
  if (static_cast<uint32>(result->GetInt32("generation", 0)) != generation_) return;
  searching_ = false;
  const status_t status = result->GetInt32("status", B_ERROR);
  if (status != B_OK) {
    hits_->SetHits({});
    status_->SetText(status == B_ENTRY_NOT_FOUND || status == B_BUSY
                         ? "The search index is still being built; try again in a moment."
                         : "The search index cannot be read.");
    return;
  }
  std::vector<SearchHit> hits;
  const char* area = nullptr;
  for (int32 i = 0; result->FindString("area", i, &area) == B_OK; ++i) {
    auto text = [&](const char* name) {
      const char* value = "";
      result->FindString(name, i, &value);
      return std::string(value);
    };
    SearchHit hit;
    hit.area = area;
    hit.msgId = text("msgId");
    hit.from = text("from");
    hit.to = text("to");
    hit.subject = text("subject");
    int64 written = 0;
    result->FindInt64("written", i, &written);
    hit.written = written;
    int32 flags = 0;
    result->FindInt32("flags", i, &flags);
    hit.flags = static_cast<uint16>(flags);
    hits.push_back(std::move(hit));
  }
  const size_t count = hits.size();
  hits_->SetHits(std::move(hits));
  std::string text;
  if (count == 0)
    text = "Nothing found.";
  else if (result->GetBool("more", false))
    text = "The newest " + std::to_string(count) + " of more messages found.";
  else
    text = std::to_string(count) + (count == 1 ? " message found." : " messages found.");
  status_->SetText(text.c_str());
}

void SearchWin::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_SEARCH_START:
      StartSearch();
      break;
    case MSG_SEARCH_DONE:
      SearchDone(message);
      break;
    case MSG_FIND:
      ProposeArea(message->GetString(SHOWN_AREA, ""));
      text_->MakeFocus(true);
      break;
    case MSG_MESSAGE_DELETED:
      hits_->RemoveHit(message->GetString(SHOWN_AREA, ""), message->GetString("MsgID", ""));
      link_.PassOn(*message);
      break;
    default:
      link_.PassOn(*message);
  }
}

void SearchWin::Quit() {
  link_.Closed();
  BWindow::Quit();
}
