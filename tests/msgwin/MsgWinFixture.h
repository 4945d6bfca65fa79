#pragma once
// The message window under the test driver: a fresh mail directory installed as MailDir, a
// home of its own, an application that stands for the reader's, and helpers that make areas
// and store messages the way the importer leaves them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Message.h"
#include "app/WindowRoster.h"
#include "interface/MenuItem.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "interface/TextView.h"
#include "msgwin/MsgWin.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "testing/ControlDriver.h"
#include "testing/PrivateHome.h"
#include "testing/TestDriver.h"
#include "tests/store/MailSandbox.h"

// Stands for the reader's application: it quits after its last window, keeps the windows'
// notices apart, routes what one window sends another (app/WindowRoster.h) and records every
// other message windows pass on to it.
class ReaderTestApp : public BApplication {
 public:
  ReaderTestApp() : BApplication("application/x-vnd.mobek-msgwin-test") {
    SetQuitOnLastWindow(true);
  }
  void MessageReceived(BMessage* message) override {
    if (roster.Note(*message)) {
      notices.push_back(*message);
    } else if (const BMessenger target = roster.TargetOf(*message); target.IsValid()) {
      target.SendMessage(message);
    } else {
      handled.push_back(message->what);
    }
  }
  WindowRoster roster;
  std::vector<BMessage> notices;
  std::vector<uint32> handled;
};

class MsgWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = std::make_unique<MailSandbox>("mobek-msgwin");
    ASSERT_TRUE(sandbox_->Ready());
    root_ = sandbox_->Root();
    mailPath_ = sandbox_->Areas();
    home_ = std::make_unique<PrivateHome>(root_);
    TestDriver::Prepare();
    app_ = std::make_unique<ReaderTestApp>();
    driver_ = std::make_unique<TestDriver>(app_.get());
    ASSERT_TRUE(driver_->Start());
  }

  void TearDown() override {
    driver_.reset();
    app_.reset();
    home_.reset();
    sandbox_.reset();
  }

  // An area directory with its settings.
  FidoArea MakeArea(const char* name, const char* yourName, const char* yourAddr,
                    const char* mailingList = "", const char* charSet = "") {
    std::filesystem::create_directories(mailPath_ + "/" + name);
    FidoArea area;
    CopyField(area.name, sizeof area.name, name);
    CopyField(area.yourName, sizeof area.yourName, yourName);
    area.yourAddr = yourAddr;
    CopyField(area.mailingList, sizeof area.mailingList, mailingList);
    CopyField(area.charSet, sizeof area.charSet, charSet);
    EXPECT_EQ(area.Save(), B_OK);
    return area;
  }

  // A message as the importer stores it; returns its file.
  entry_ref Store(const char* area, const char* msgId, const char* from, const char* fromAddr,
                  const char* to, const char* subject, const std::string& body,
                  uint16 flags = MSGF_NEW) {
    FidoMessage msg;
    CopyField(msg.area, sizeof msg.area, area);
    CopyField(msg.msgId, sizeof msg.msgId, msgId);
    CopyField(msg.from, sizeof msg.from, from);
    msg.fromAddr = fromAddr;
    CopyField(msg.to, sizeof msg.to, to);
    CopyField(msg.subject, sizeof msg.subject, subject);
    msg.SetBody(body.data(), body.size());
    msg.flags = flags;
    msg.written = 1700000000;
    EXPECT_EQ(msg.Save(), B_OK);
    return RefOf(area, msgId);
  }

  entry_ref RefOf(const char* area, const char* msgId) {
    BEntry entry((mailPath_ + "/" + area + "/" + msgId).c_str());
    entry_ref ref;
    EXPECT_EQ(entry.GetRef(&ref), B_OK) << area << "/" << msgId;
    return ref;
  }

  std::string MailPath(const std::string& relative) const { return mailPath_ + "/" + relative; }

  FidoMessage Stored(const char* area, const char* msgId) {
    FidoMessage msg;
    EXPECT_EQ(msg.Load(RefOf(area, msgId)), B_OK);
    return msg;
  }

  // A window as the application makes it; the driver runs until it is up.
  MsgWin* Open(entry_ref* ref = nullptr, BRect* frame = nullptr) {
    MsgWin* window = new MsgWin(frame, ref);
    EXPECT_TRUE(driver_->RunUntilWorkersDone());
    return window;
  }

  void Post(MsgWin* window, uint32 what, const entry_ref* ref = nullptr) {
    BMessage message(what);
    if (ref != nullptr) message.AddRef("refs", ref);
    window->PostMessage(&message);
    ASSERT_TRUE(driver_->RunUntilWorkersDone());
  }

  status_t Menu(MsgWin* window, const ControlDriver::MenuPath& path) {
    const status_t status = ControlDriver::InvokeMenuItem(window, path);
    EXPECT_TRUE(driver_->RunUntilWorkersDone());
    return status;
  }

  // What the window shows, read with its lock held.
  std::string FieldText(MsgWin* window, const char* label) {
    return ControlDriver::FieldText(window, label);
  }
  // The second of two fields that share a label ("Fido" on rows 1 and 2).
  BTextControl* Field(MsgWin* window, const char* label, int index = 0) {
    int seen = 0;
    for (BView* view : ControlDriver::AllViews(window)) {
      auto* field = dynamic_cast<BTextControl*>(view);
      if (field != nullptr && std::strcmp(field->Label(), label) == 0 && seen++ == index)
        return field;
    }
    return nullptr;
  }
  BTextView* Body(MsgWin* window) { return dynamic_cast<BTextView*>(window->FindView("Body")); }
  std::string BodyText(MsgWin* window) {
    window->Lock();
    std::string text = Body(window)->Text();
    window->Unlock();
    return text;
  }
  std::string FlagsText(MsgWin* window) {
    for (BView* view : ControlDriver::AllViews(window)) {
      if (auto* flags = dynamic_cast<BStringView*>(view)) return flags->Text();
    }
    return "<no flags>";
  }
  bool Marked(MsgWin* window, const ControlDriver::MenuPath& path) {
    return ControlDriver::ReadMenuItem(window, path).marked;
  }
  bool Enabled(MsgWin* window, const ControlDriver::MenuPath& path) {
    return ControlDriver::ReadMenuItem(window, path).enabled;
  }

  static void CopyField(char* field, size_t size, const char* text) {
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
  }

  std::string root_;
  std::string mailPath_;
  std::unique_ptr<MailSandbox> sandbox_;
  std::unique_ptr<ReaderTestApp> app_;
  std::unique_ptr<TestDriver> driver_;
  std::unique_ptr<PrivateHome> home_;
};
