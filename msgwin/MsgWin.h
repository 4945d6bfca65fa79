#pragma once
// MsgWin: the window in which one message record is read, written, replied to and sent, its
// header (MsgHeaderView) above the body (MyTextView); it reaches other windows only through the
// application (shell/ReaderProtocol.h).

#include <memory>
#include <string>
#include <vector>

#include "app/EntryRef.h"
#include "app/Geometry.h"
#include "interface/Window.h"
#include "msgwin/Reformat.h"
#include "shell/ApplicationLink.h"
#include "store/AreaDefaults.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"

class BFilePanel;
class BMenuItem;
class MsgHeaderView;
class MyTextView;
class ToCompletion;

// Command codes of the message window's own menus and panel.
enum : uint32 {
  MSG_REPLY = 'RPY',
  MSG_MATRIX_REPLY = 'MRPY',
  MSG_SEND = 'SND',
  MSG_SAVE_AS = 'SAVE',
  MSG_TOGGLE_UNANSWERED = 'TOGU',
  MSG_TOGGLE_KEEP = 'TKEP',
  MSG_TOGGLE_EXPORT = 'TOGE',
  MSG_ATTACH = 'FATT',
  MSG_DELETE = 'DELM',
  MSG_EDIT = 'EDTB',
  MSG_SHOW = 'SHOW',
  MSG_ATTACH_CHOSEN = 'REFA',
};

class MsgWin : public BWindow {
 public:
  // `frame`: the frame to restore, or null for the default; `ref`: a message file to show;
  // `defaults`: the point's area defaults, which the application sends again when they change.
  MsgWin(BRect* frame, entry_ref* ref, const AreaDefaults& defaults = AreaDefaults());
  ~MsgWin() override;

  // True while the user edits the message ("Edit enabled" is marked) and it is not on its
  // way to the store.
  bool IsEditing() const;
  // True from "Send message" until the store has the message on disk (or failed to).
  bool IsSending() const { return sending_; }
  // True when the content may be replaced; while editing it asks the user first.
  bool IsSaved();

  status_t Archive(BMessage* into, bool deep = true) const override;
  void DispatchMessage(BMessage* message, BHandler* target) override;
  void MessageReceived(BMessage* message) override;
  bool QuitRequested() override;
  void Quit() override;  // tells the application, however the window goes
  void FrameResized(float width, float height) override;
  // Opens one window per archived state in `from`; returns the first, or null.
  static MsgWin* Instantiate(BMessage* from, const AreaDefaults& defaults = AreaDefaults());
  static void ClearArchive(BMessage* from);

  void MakeEditable(bool editable);
  void CancelAttach();
  // Shows the record; with `flagsOnly` only the flags indicator.
  void MsgToWin(bool flagsOnly);
  // The record's body as shown now (the caller frees it), quoted with `prefix` when given.
  char* Reformat(const char* prefix) const;
  // Takes the fields and the text into the record.
  status_t WinToMsg();
  void StartAttach();
  void AttachRefReceived(BMessage* message);

  // The record shown (for tests and the application; read with the window locked).
  const FidoMessage& Message() const { return msg_; }
  const ToCompletion& Completion() const { return *completion_; }

 private:
  void BuildMenus();
  void BuildHeader();
  void ReadMessage(BMessage* message);
  void ToggleSwitch(BMessage* message);
  void MessageChanged(BMessage* message);
  void MessageDeleted(BMessage* message);
  void NewMessage(BMessage* message);
  void Reply(bool matrix);
  void EditAgain();
  void Send();
  // The worker's answer to Send(): the message is stored, or the window edits it again.
  void SendDone(BMessage* result);
  // While a send is on its way the fields take no typing and the commands on the record wait.
  void SetSending(bool sending);
  static bool WaitsForSend(uint32 what);
  void RunDeferred();
  void ToggleFlag(uint16 flag);
  void MarkAsNew();
  void DeleteMessage();
  // The title for the record: its area and MSGID, the area alone for a message not yet
  // stored, the window's own name for none.
  void ShowTitle();
  // The area record of `name` with the point's defaults filled in where it has no value.
  status_t LoadArea(const char* name, FidoArea* area) const;
  status_t LoadArea(const entry_ref& ref, FidoArea* area) const;
  DisplaySwitches Switches() const;

  MsgHeaderView* header_ = nullptr;
  MyTextView* body_ = nullptr;
  std::unique_ptr<ToCompletion> completion_;  // names and nodelist lookups while writing netmail

  BMenuItem* editItem_ = nullptr;
  BMenuItem* cutItem_ = nullptr;
  BMenuItem* copyItem_ = nullptr;
  BMenuItem* pasteItem_ = nullptr;
  BMenuItem* sendItem_ = nullptr;
  BMenuItem* kludgesItem_ = nullptr;
  BMenuItem* seenByItem_ = nullptr;
  BMenuItem* pathItem_ = nullptr;
  BMenuItem* stylesItem_ = nullptr;
  BMenuItem* attachItem_ = nullptr;

  FidoMessage msg_;
  bigtime_t lastDisplay_ = 0;
  BFilePanel* attachPanel_ = nullptr;
  // The path picked in the attach panel, written as the message's local attach when it is
  // sent; empty when none was picked.
  std::string attachPath_;
  bool sending_ = false;
  std::vector<BMessage> deferred_;  // commands that came while sending, in order
  bool quitAfterSend_ = false;
  // The netmail area a matrix reply is to create, with the settings of the area answered;
  // null when the reply's area exists or the message is no matrix reply.
  std::unique_ptr<FidoArea> netmailArea_;
  AreaDefaults defaults_;  // the point's, as the application last sent them
  ApplicationLink link_;
};
