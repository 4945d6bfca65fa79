#pragma once
// SearchWin: "Find…": words or a phrase, in From, To, Subject or the text, in one area or all;
// the store's catalog answers on a worker, and the hits come into the window's own list with
// their area (HitList), each opened like a row of a message list. There is one search window;
// "Find…" brings it forward with the area of the window it was chosen in.

#include <string>

#include "interface/Window.h"
#include "shell/ApplicationLink.h"
#include "store/MailCatalog.h"

class BButton;
class BMenuField;
class BStringView;
class BTextControl;
class HitList;

enum : uint32 {
  MSG_SEARCH_START = 'SRgo',
  MSG_SEARCH_DONE = 'SRdn',  // from the worker: "generation", "status", "more", the hits
};

class SearchWin : public BWindow {
 public:
  explicit SearchWin(const char* area = "");  // builds and shows the window
  ~SearchWin() override;

  void MessageReceived(BMessage* message) override;
  void Quit() override;

  // Proposes the area of the window "Find…" was chosen in ("" for all areas).
  void ProposeArea(const char* area);
  // The query the fields make now.
  SearchQuery Query() const;
  bool IsSearching() const { return searching_; }
  HitList* Hits() const { return hits_; }
  const char* Status() const;

  static constexpr size_t kMaxHits = 1000;

 private:
  void StartSearch();
  void SearchDone(BMessage* result);

  BTextControl* text_ = nullptr;
  BMenuField* field_ = nullptr;
  BMenuField* match_ = nullptr;
  BMenuField* area_ = nullptr;
  HitList* hits_ = nullptr;
  BStringView* status_ = nullptr;
  uint32 generation_ = 0;
  bool searching_ = false;
  ApplicationLink link_;
};
