#include "ReaderWindowTest.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "maint/AreaCleaner.h"
#include "maint/MaintLooper.h"
#include "packets/CharSet.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "store/AttrNames.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"
#include "store/Utf8.h"

void ReaderWindowTest::SetUp() {
  sandbox_ = std::make_unique<MailSandbox>("mobek-maint");
  ASSERT_TRUE(sandbox_->Ready());
  dir_ = sandbox_->Root();
  mail_ = sandbox_->Areas();
  mailDir_ = sandbox_->Dir();
  home_ = std::make_unique<PrivateHome>(dir_);
  // Tables of a Russian point: two sets the fixed names lack, one they have.
  charSets_ = dir_ + "/CharSets";
  std::filesystem::create_directories(charSets_);
  for (const char* name : {"CP866", "KOI8-R", "LATIN-1"}) {
    std::ofstream(charSets_ + "/" + name) << "=41 U+41\n";
  }
  CharSet::SetCharSetDirectoryForTesting(charSets_.c_str());

  app_ = std::make_unique<RecordingApp>();
  driver_ = std::make_unique<TestDriver>(app_.get());
  ASSERT_TRUE(driver_->Start());
}

void ReaderWindowTest::TearDown() {
  // Workers of a pass end by themselves; none may outlive the test's mail directory.
  if (driver_) {
    EXPECT_TRUE(driver_->WaitFor([] { return MaintLooper::CountLive() == 0; }));
  }
  AreaCleaner::SetEntryHookForTesting(nullptr);
  driver_.reset();
  app_.reset();
  CharSet::SetCharSetDirectoryForTesting(nullptr);
  home_.reset();
  mailDir_ = nullptr;
  sandbox_.reset();
}

void ReaderWindowTest::MakeArea(const std::string& name) {
  ASSERT_TRUE(std::filesystem::create_directory(AreaPath(name))) << name;
}

void ReaderWindowTest::MakeArea(const FidoArea& settings) {
  MakeArea(settings.name);
  // Written in the reverse of the order a save writes them, so that any save of the area,
  // even of the same values, changes the directory's attribute record and shows.
  BNode node(AreaPath(settings.name).c_str());
  ASSERT_EQ(node.InitCheck(), B_OK);
  auto writeAddr = [&](const char* name, const FidoAddr& addr) {
    uint8 bytes[FidoAddr::kStoredSize];
    addr.ToBytes(bytes);
    ASSERT_EQ(node.WriteAttr(name, B_RAW_TYPE, 0, bytes, sizeof bytes), 8) << name;
  };
  auto writeText = [&](const char* name, const char* text) {
    const size_t length = std::strlen(text) + 1;
    ASSERT_EQ(node.WriteAttr(name, B_STRING_TYPE, 0, text, length), static_cast<ssize_t>(length))
        << name;
  };
  writeAddr(EXPORTTO, settings.exportAddr);
  writeText(YOURNAME, settings.yourName);
  writeAddr(YOURFIDO, settings.yourAddr);
  if (settings.charSet[0] != '\0') writeText(CHARSET, settings.charSet);
  if (settings.mailingList[0] != '\0') writeText(MAILINGLIST, settings.mailingList);
  if (!settings.gatewayAddr.IsEmpty()) writeAddr(GATEWAYFIDO, settings.gatewayAddr);
}

std::string ReaderWindowTest::SaveMessage(const std::string& area, uint16 flags,
                                          const std::string& msgId) {
  FidoMessage message;
  CopyTextField(message.area, sizeof message.area, area.c_str(), FidoMessage::kAreaChars);
  if (!msgId.empty())
    CopyTextField(message.msgId, sizeof message.msgId, msgId.c_str(), FidoMessage::kMsgIdChars);
  CopyTextField(message.from, sizeof message.from, "Sender", FidoMessage::kNameChars);
  CopyTextField(message.subject, sizeof message.subject, "Old news", FidoMessage::kSubjectChars);
  message.fromAddr = "2:345/678.9";
  message.written = 1000000000;
  message.flags = flags;
  const char text[] = "Hello\n";
  EXPECT_EQ(message.SetBody(text, sizeof text - 1), B_OK);
  EXPECT_EQ(message.Save(), B_OK);
  return AreaPath(area) + "/" + message.msgId;
}

std::string ReaderWindowTest::MakePlainFile(const std::string& path) {
  std::ofstream(path) << "no attributes\n";
  return path;
}

FidoArea ReaderWindowTest::StoredArea(const std::string& name) const {
  FidoArea area;
  EXPECT_EQ(area.Load(name.c_str()), B_OK) << name;
  return area;
}

int64 ReaderWindowTest::ChangeTime(const std::string& path) const {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return static_cast<int64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

time_t ReaderWindowTest::CreationTime(const std::string& path) const {
  BEntry entry(path.c_str());
  time_t created = 0;
  EXPECT_EQ(entry.GetCreationTime(&created), B_OK) << path;
  return created;
}
