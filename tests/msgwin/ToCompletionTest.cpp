// The To fields of a netmail being written: the name completes from the people written to
// before and from the nodelist's sysops, taking one fills the Fido address, and a typed address
// shows what the nodelist says of it. Run with MOBEK_SCREENSHOT_DIR set, the last case also
// writes the picture of the docs.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <Qt>

#include "MsgWinFixture.h"
#include "msgwin/MsgHeaderView.h"
#include "msgwin/ToCompletion.h"
#include "nodelist/AddressBook.h"
#include "nodelist/NodelistCompiler.h"
#include "nodelist/NodelistIndex.h"

namespace {

const char* const kList =
    ";A Test Nodelist -- Day number 003\r\n"
    "Zone,2,Europe,Europe,Zone_Coordinator,-Unpublished-,300,CM\r\n"
    "Host,5020,Moscow_Net,Moscow,Net_Host,7-495-1000,300,CM\r\n"
    ",1042,Sirius_BBS,Moscow,Ivan_Petrov,7-495-1042,300,IBN\r\n"
    ",1043,Polaris,Moscow,Irina_Volkova,7-495-1043,300,IBN\r\n"
    "Host,2400,Berlin_Net,Berlin,Host_Sysop,49-30-1000,300,CM\r\n"
    ",101,Spree_BBS,Berlin,Ivo_Schulz,49-30-1101,300,IBN\r\n";

class ToCompletionTest : public MsgWinTest {
 protected:
  void SetUp() override {
    MsgWinTest::SetUp();
    std::vector<NodeEntry> entries;
    CompileReport report;
    ReadListText(kList, "NODELIST.003", &entries, &report);
    std::ofstream(MailPath(NODELIST_INDEX_NAME), std::ios::binary)
        << BuildIndexBytes(entries, NodelistSources());
    FidoAddr friendAddr;
    friendAddr = "2:5030/7.1";
    ASSERT_EQ(NoteNetmailRecipient(MailPath(ADDRESS_BOOK_NAME), "Ivanna Friend", friendAddr, 5),
              B_OK);
    MakeArea("NET_2_5020_17_4", "Pyotr Point", "2:5020/17.4");
    MakeArea("RU.ECHO", "Pyotr Point", "2:5020/17.4");
  }

  MsgWin* Write(const char* area) {
    MsgWin* window = Open();
    BMessage write('AWRT');
    entry_ref ref;
    BEntry(MailPath(area).c_str()).GetRef(&ref);
    write.AddRef("refs", &ref);
    window->PostMessage(&write);
    EXPECT_TRUE(driver_->RunUntilIdle());
    EXPECT_TRUE(window->IsEditing());
    return window;
  }

  std::vector<std::string> Offered(MsgWin* window) {
    window->Lock();
    std::vector<std::string> names;
    for (const Completion& completion : window->Completion().Offered())
      names.push_back(completion.name + " " + completion.address.ToText().c_str());
    window->Unlock();
    return names;
  }
  std::string Detail(MsgWin* window) {
    window->Lock();
    auto* header = dynamic_cast<MsgHeaderView*>(window->FindView("header"));
    std::string detail = header != nullptr ? header->ToDetail() : "<no header>";
    window->Unlock();
    return detail;
  }
  BTextControl* ToName(MsgWin* window) { return Field(window, "To"); }
  BTextControl* ToAddr(MsgWin* window) { return Field(window, "Fido", 1); }
};

TEST_F(ToCompletionTest, TheNameCompletesFromTheBookThenTheNodelist) {
  MsgWin* window = Write("NET_2_5020_17_4");
  ASSERT_EQ(ControlDriver::RetypeText(ToName(window), "iv"), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Offered(window).size() == 3; }));
  EXPECT_EQ(Offered(window),
            (std::vector<std::string>{"Ivanna Friend 2:5030/7.1", "Ivan Petrov 2:5020/1042.0",
                                      "Ivo Schulz 2:2400/101.0"}));
  // Letter case does not count, and each key narrows the offer.
  ASSERT_EQ(ControlDriver::TypeText(ToName(window), "AN P", false), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Offered(window).size() == 1; }));
  // Down marks the offer, Enter takes it: the name and its address fill the To fields.
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Down), B_OK);
  ASSERT_EQ(ControlDriver::PressKey(window, Qt::Key_Return), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(FieldText(window, "To"), "Ivan Petrov");
  EXPECT_EQ(ControlDriver::FieldText(window, "Subject"), "");
  window->Lock();
  EXPECT_STREQ(ToAddr(window)->Text(), "2:5020/1042.0");
  window->Unlock();
  EXPECT_TRUE(Offered(window).empty());
  EXPECT_EQ(Detail(window), "Sirius BBS, Moscow, Ivan Petrov");

  // A click on an offer takes it too.
  ASSERT_EQ(ControlDriver::RetypeText(ToName(window), "irina"), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Offered(window).size() == 1; }));
  window->Lock();
  BView* list = window->FindView("completion");
  window->Unlock();
  ASSERT_NE(list, nullptr);
  driver_->Click(list, BPoint(20, 4));
  ASSERT_TRUE(driver_->WaitFor([&] { return FieldText(window, "To") == "Irina Volkova"; }));
  EXPECT_EQ(Detail(window), "Polaris, Moscow, Irina Volkova");
}

TEST_F(ToCompletionTest, ATypedAddressShowsWhatTheNodelistSaysOfIt) {
  MsgWin* window = Write("NET_2_5020_17_4");
  ASSERT_EQ(ControlDriver::RetypeText(ToAddr(window), "2:2400/101"), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Detail(window) == "Spree BBS, Berlin, Ivo Schulz"; }))
      << Detail(window);
  ASSERT_EQ(ControlDriver::RetypeText(ToAddr(window), "2:2400/999"), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Detail(window) == "not in the nodelist"; }));
  ASSERT_EQ(ControlDriver::RetypeText(ToAddr(window), "2:24"), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Detail(window).empty(); }));
}

TEST_F(ToCompletionTest, EchomailOffersNothingAndSentNetmailJoinsTheBook) {
  auto checks = [this] { return std::count(app_->handled.begin(), app_->handled.end(), 'ANDL'); };
  MsgWin* echo = Write("RU.ECHO");
  EXPECT_EQ(checks(), 0);
  ASSERT_EQ(ControlDriver::RetypeText(ToName(echo), "iv"), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_TRUE(Offered(echo).empty());
  EXPECT_EQ(FieldText(echo, "Changed"), "");

  MsgWin* window = Write("NET_2_5020_17_4");
  // A netmail begun asks the application to look whether the nodelist changed, once.
  EXPECT_EQ(checks(), 1);
  ASSERT_EQ(ControlDriver::RetypeText(ToName(window), "Olga Novak"), B_OK);
  ASSERT_EQ(ControlDriver::RetypeText(ToAddr(window), "2:5020/77"), B_OK);
  ASSERT_TRUE(driver_->RunUntilIdle());
  Menu(window, {"File", "Send message"});
  ASSERT_FALSE(window->IsEditing());
  const AddressBook book = AddressBook::Load(MailPath(ADDRESS_BOOK_NAME));
  ASSERT_EQ(book.People().size(), 2u);
  EXPECT_EQ(book.People()[0].name, "Olga Novak");
  EXPECT_STREQ(book.People()[0].address.ToText(), "2:5020/77.0");
  // Shown, not edited, the window gives the Changed time its place back.
  EXPECT_EQ(Detail(window), "");
}

TEST_F(ToCompletionTest, Screenshot) {
  const char* dir = std::getenv("MOBEK_SCREENSHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "MOBEK_SCREENSHOT_DIR not set";
  MsgWin* window = Write("NET_2_5020_17_4");
  window->Lock();
  window->ResizeTo(640, 420);
  window->Unlock();
  ASSERT_EQ(ControlDriver::RetypeText(ToAddr(window), "2:5020/1042"), B_OK);
  ASSERT_EQ(ControlDriver::RetypeText(ToName(window), "Iv"), B_OK);
  ASSERT_TRUE(driver_->WaitFor([&] { return Offered(window).size() == 3; }));
  ASSERT_TRUE(driver_->GrabPng(window, std::string(dir) + "/msgwin-to-completion.png"));
}

}  // namespace
