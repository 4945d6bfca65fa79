#pragma once
// ToCompletion: what a message window offers while netmail is written. Typing in the To name
// field offers the people written to before (the address book) and the sysops of the nodelist
// whose names begin with the text; taking one fills the name and its Fido address. Typing an
// address shows what the nodelist says of it next to the field ("System, Place, Sysop" or "not in
// the nodelist"). Each netmail sent is noted in the address book.

#include <string>
#include <vector>

#include "app/SupportDefs.h"
#include "interface/ListView.h"
#include "nodelist/AddressLookup.h"

class BScrollView;
class BWindow;
class MsgHeaderView;
struct FidoMessage;

enum : uint32 {
  MSG_TO_NAME_TYPED = 'TNTY',
  MSG_TO_ADDR_TYPED = 'TATY',
  MSG_TO_PICKED = 'TPCK',
};

// The names offered: a click takes one (MSG_TO_PICKED with "index").
class CompletionList : public BListView {
 public:
  explicit CompletionList(BRect frame);
  ~CompletionList() override;  // deletes its rows
  void MouseDown(BPoint where) override;
  void DeleteRows();
};

class ToCompletion {
 public:
  static constexpr size_t kMaxOffered = 8;

  // The window holds the offer above its header; the header's To fields are the ones served.
  ToCompletion(BWindow* window, MsgHeaderView* header);

  // Offers names and shows what the list says only while netmail is being written.
  void SetActive(bool writingNetmail);
  bool IsActive() const { return active_; }
  void NameTyped();
  void AddressTyped();
  // Fills the To fields with offer `index`.
  void Pick(int32 index);
  // A key typed in the To name field while names are offered; true when it was used.
  bool Key(char key);
  // The address book a netmail sent is noted in; empty without a mail directory.
  std::string AddressBookPath() const;
  // Notes the addressee of a netmail just stored in the book at `bookPath`. The book is written
  // and synced, so a worker calls this, never a window's handler.
  static void NoteSent(const std::string& bookPath, const FidoMessage& msg);

  bool IsOffering() const;
  const std::vector<Completion>& Offered() const { return offered_; }

 private:
  AddressLookup Lookup() const;
  void Close();

  BWindow* window_;
  MsgHeaderView* header_;
  CompletionList* list_;
  BScrollView* frame_;
  std::vector<Completion> offered_;
  bool active_ = false;
};
