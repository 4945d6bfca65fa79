#include "store/FidoMessage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/AttrRecord.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "store/AttrNames.h"
#include "store/CatalogDb.h"
#include "store/MailStore.h"
#include "store/Utf8.h"
#include "tests/store/StoreFixture.h"

namespace {

std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// The value of an attribute as the storage layer returns it, or nothing when it is missing.
std::optional<std::string> Attr(const std::string& path, const char* name) {
  BNode node(path.c_str());
  if (node.InitCheck() != B_OK) return std::nullopt;
  char value[1024];
  const ssize_t length = node.ReadAttr(name, B_ANY_TYPE, 0, value, sizeof value);
  if (length < 0) return std::nullopt;
  return std::string(value, static_cast<size_t>(length));
}

void SetAttr(const std::string& path, const char* name, type_code type, const std::string& value) {
  BNode node(path.c_str());
  ASSERT_EQ(node.InitCheck(), B_OK) << path;
  ASSERT_EQ(node.WriteAttr(name, type, 0, value.data(), value.size()),
            static_cast<ssize_t>(value.size()));
}

std::string Data(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(dir, error)) {
    // The store's catalog lies beside the areas.
    if (IsCatalogFileName(item.path().filename().c_str())) continue;
    names.insert(item.path().filename().string());
  }
  return names;
}

size_t CountOf(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

class FidoMessageTest : public StoreTest {
 protected:
  // A complete record of a new message in `area`, without a MSGID.
  static void RaceOneMsgId(int rounds, int* wins, int* dupes);
  static void Fill(FidoMessage* msg, const char* area) {
    msg->Clear();
    std::strcpy(msg->area, area);
    std::strcpy(msg->from, "Anna Point");
    msg->fromAddr = "2:345/678.9";
    std::strcpy(msg->to, "Bert Node");
    msg->toAddr = "2:345/678";
    std::strcpy(msg->subject, "About the meeting");
    const char text[] = "Hello Bert,\nsee you.\n";
    ASSERT_EQ(msg->SetBody(text, sizeof text - 1), B_OK);
    msg->written = 1200000000;
  }

  std::string FilePath(const FidoMessage& msg) const {
    return MailPath(std::string(msg.area) + "/" + msg.msgId);
  }

  entry_ref RefOf(const FidoMessage& msg) const {
    entry_ref ref;
    EXPECT_EQ(get_ref_for_path(FilePath(msg).c_str(), &ref), B_OK);
    return ref;
  }
};

// --- Saving -----------------------------------------------------------------------------------

TEST_F(FidoMessageTest, SaveNamesFileFromAddressAndSerial) {
  FidoMessage msg;
  Fill(&msg, "NETMAIL");
  FreeMsgID = 1000;
  ASSERT_EQ(msg.Save(), B_OK);
  EXPECT_STREQ(msg.msgId, "2:345\\678.9 000003E8");
  EXPECT_EQ(FreeMsgID.load(), 1001u);
  EXPECT_EQ(Names(MailPath("NETMAIL")), std::set<std::string>{"2:345\\678.9 000003E8"});
}

TEST_F(FidoMessageTest, SaveWritesDataTypeHeaderAndTime) {
  FidoMessage msg;
  Fill(&msg, "FIDO.GER");
  std::strcpy(msg.reply, "2:345\\1 ABCDEF01");
  msg.flags = MSGF_EXPORT | MSGF_KEEP;
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);

  EXPECT_EQ(Data(path), "Hello Bert,\nsee you.\n");
  EXPECT_EQ(Attr(path, B_MIME_TYPE_ATTR), std::string("text/Fido-msg", 14));
  EXPECT_EQ(Attr(path, FROM), std::string("Anna Point", 11));
  EXPECT_EQ(Attr(path, FROMFIDO), std::string("\x02\x00\x59\x01\xA6\x02\x09\x00", 8));
  EXPECT_EQ(Attr(path, TO), std::string("Bert Node", 10));
  EXPECT_EQ(Attr(path, TOFIDO), std::string("\x02\x00\x59\x01\xA6\x02\x00\x00", 8));
  EXPECT_EQ(Attr(path, SUBJECT), std::string("About the meeting", 18));
  EXPECT_EQ(Attr(path, REPLY), std::string("2:345\\1 ABCDEF01", 17));
  EXPECT_EQ(Attr(path, FLAGS), std::string("\x09\x00", 2));
  EXPECT_EQ(Attr(path, FLAGEXPORT), std::string("A", 2));

  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1200000000);
}

TEST_F(FidoMessageTest, EmptyReplyAndNoFlagsWriteZeroFlagsThatUpdateFlagsRemoves) {
  FidoMessage msg;
  Fill(&msg, "LOCAL");
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);
  EXPECT_FALSE(Attr(path, REPLY).has_value());
  EXPECT_FALSE(Attr(path, FLAGEXPORT).has_value());
  EXPECT_EQ(Attr(path, FLAGS), std::string("\0\0", 2));

  ASSERT_EQ(msg.UpdateFlags(), B_OK);
  EXPECT_FALSE(Attr(path, FLAGS).has_value());
  EXPECT_FALSE(Attr(path, FLAGEXPORT).has_value());
  EXPECT_EQ(Data(path), "Hello Bert,\nsee you.\n");
}

TEST_F(FidoMessageTest, UpdateFlagsMirrorsExportBit) {
  FidoMessage msg;
  Fill(&msg, "LOCAL");
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);

  msg.flags = MSGF_EXPORT | MSGF_ATTACH;
  ASSERT_EQ(msg.UpdateFlags(), B_OK);
  EXPECT_EQ(Attr(path, FLAGS), std::string("\x11\x00", 2));
  EXPECT_EQ(Attr(path, FLAGEXPORT), std::string("A", 2));

  msg.flags = MSGF_NEW;
  ASSERT_EQ(msg.UpdateFlags(), B_OK);
  EXPECT_EQ(Attr(path, FLAGS), std::string("\x02\x00", 2));
  EXPECT_FALSE(Attr(path, FLAGEXPORT).has_value());

  FidoMessage missing;
  Fill(&missing, "LOCAL");
  std::strcpy(missing.msgId, "no such message");
  EXPECT_EQ(missing.UpdateFlags(), B_FILE_NOT_FOUND);
}

// A list row reading the flags while a message window toggles them sees one state or the
// other: both flag attributes change in one write and are read in one piece.
TEST_F(FidoMessageTest, FlagsReadWhileUpdatedAreNeverMixed) {
  FidoMessage msg;
  Fill(&msg, "FLAGS");
  msg.flags = MSGF_NEW;
  ASSERT_EQ(msg.Save(), B_OK);
  const entry_ref ref = RefOf(msg);
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    FidoMessage row;
    while (!done.load()) {
      if (row.LoadHeader(ref) != B_OK) {
        ++mixed;
        continue;
      }
      if (row.flags != MSGF_NEW && row.flags != (MSGF_EXPORT | MSGF_KEEP)) ++mixed;
    }
  });
  for (int i = 0; i < 300; ++i) {
    msg.flags = (i % 2 == 0) ? (MSGF_EXPORT | MSGF_KEEP) : MSGF_NEW;
    ASSERT_EQ(msg.UpdateFlags(), B_OK);
  }
  done = true;
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
}

// Two windows toggling one message's flags at once: "Fido:Export" is there exactly while the
// flags hold the export bit, whichever window wrote last, so the export query never finds a
// message that is not to be exported nor misses one that is.
TEST_F(FidoMessageTest, FlagsFromTwoWritersStayConsistent) {
  FidoMessage msg;
  Fill(&msg, "FLAGS");
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);
  std::atomic<bool> done{false};
  std::atomic<int> inconsistent{0};
  auto consistent = [&path] {
    BNode node(path.c_str());
    node.BeginAttrBatch();
    uint8 bytes[2] = {0, 0};
    const bool hasFlags = node.ReadAttr(FLAGS, B_INT16_TYPE, 0, bytes, 2) == 2;
    char value[4];
    const bool hasExport = node.ReadAttr(FLAGEXPORT, B_STRING_TYPE, 0, value, 4) == 2;
    node.EndAttrBatch();
    return hasExport == (hasFlags && (bytes[0] & MSGF_EXPORT) != 0);
  };
  std::thread reader([&] {
    while (!done.load()) {
      if (!consistent()) ++inconsistent;
    }
  });
  auto writer = [&msg](uint16 flags) {
    FidoMessage window(msg);
    for (int i = 0; i < 200; ++i) {
      window.flags = (i % 2 == 0) ? flags : 0;
      window.UpdateFlags();
    }
  };
  std::thread one(writer, static_cast<uint16>(MSGF_EXPORT | MSGF_KEEP));
  std::thread two(writer, static_cast<uint16>(MSGF_NEW));
  one.join();
  two.join();
  done = true;
  reader.join();
  EXPECT_EQ(inconsistent.load(), 0);
  EXPECT_TRUE(consistent());
}

TEST_F(FidoMessageTest, SaveWithoutBodyGivesEmptyFile) {
  FidoMessage msg;
  Fill(&msg, "LOCAL");
  std::free(msg.buffer);
  msg.buffer = nullptr;
  msg.body = nullptr;
  ASSERT_EQ(msg.Save(), B_OK);
  EXPECT_EQ(Data(FilePath(msg)), "");
  EXPECT_EQ(Attr(FilePath(msg), B_MIME_TYPE_ATTR), std::string("text/Fido-msg", 14));
}

TEST_F(FidoMessageTest, DuplicateIsReportedAndLeavesFirstFileAlone) {
  FidoMessage first;
  Fill(&first, "FIDO.GER");
  std::strcpy(first.msgId, "2:345\\678.9 12345678");
  ASSERT_EQ(first.Save(), B_OK);
  const std::string path = FilePath(first);
  struct stat before;
  ASSERT_EQ(lstat(path.c_str(), &before), 0);

  FidoMessage second;
  Fill(&second, "FIDO.GER");
  std::strcpy(second.msgId, first.msgId);
  std::strcpy(second.subject, "Another subject");
  ASSERT_EQ(second.SetBody("other text", 10), B_OK);
  testing::internal::CaptureStdout();
  const status_t status = second.Save();
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(status, B_FILE_EXISTS);
  EXPECT_EQ(out, "Dupe: Area FIDO.GER, MsgID 2:345\\678.9 12345678\n");
  struct stat after;
  ASSERT_EQ(lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Data(path), "Hello Bert,\nsee you.\n");
  EXPECT_EQ(Attr(path, SUBJECT), std::string("About the meeting", 18));
  EXPECT_EQ(Names(MailPath("FIDO.GER")).size(), 1u);
}

TEST_F(FidoMessageTest, SaveCreatesAreaDirectoryWithoutAttributes) {
  FidoMessage msg;
  Fill(&msg, "NEW.AREA");
  ASSERT_FALSE(std::filesystem::exists(MailPath("NEW.AREA")));
  ASSERT_EQ(msg.Save(), B_OK);
  ASSERT_TRUE(std::filesystem::is_directory(MailPath("NEW.AREA")));
  BNode dir(MailPath("NEW.AREA").c_str());
  std::vector<std::string> attrs;
  ASSERT_EQ(dir.GetAttrNames(&attrs), B_OK);
  EXPECT_TRUE(attrs.empty());
}

TEST_F(FidoMessageTest, SaveRefusesAreaThatIsNotADirectory) {
  {
    std::ofstream file(MailPath("PLAIN"));
    file << "not an area";
  }
  std::filesystem::create_directory(root_ + "/elsewhere");
  std::filesystem::create_directory_symlink(root_ + "/elsewhere", MailPath("LINKED"));

  for (const char* area : {"PLAIN", "LINKED"}) {
    FidoMessage msg;
    Fill(&msg, area);
    EXPECT_NE(msg.Save(), B_OK) << area;
  }
  EXPECT_EQ(Data(MailPath("PLAIN")), "not an area");
  EXPECT_TRUE(Names(root_ + "/elsewhere").empty());
}

// Saving keeps an area directory open between saves; whatever happened to the name since, the
// next save goes by what the name holds now.
TEST_F(FidoMessageTest, SaveGoesByWhatTheAreaNameHoldsNow) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(const std::string& area, const std::string& aside)> change;
    bool saved;  // the second save succeeds, into a directory under the area's name
  };
  const std::vector<Case> cases = {
      {"moved aside, a new one made",
       [](const std::string& area, const std::string& aside) {
         fs::rename(area, aside);
         fs::create_directory(area);
       },
       true},
      {"moved aside, nothing in its place",
       [](const std::string& area, const std::string& aside) { fs::rename(area, aside); }, true},
      {"moved aside, a link to it in its place",
       [](const std::string& area, const std::string& aside) {
         fs::rename(area, aside);
         fs::create_directory_symlink(aside, area);
       },
       false},
      {"moved aside, a plain file in its place",
       [](const std::string& area, const std::string& aside) {
         fs::rename(area, aside);
         std::ofstream(area) << "not an area";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "AREA" + std::to_string(&c - &cases[0]);
    const std::string aside = root_ + "/aside-" + name;
    FidoMessage first;
    Fill(&first, name.c_str());
    ASSERT_EQ(first.Save(), B_OK);
    c.change(MailPath(name), aside);

    FidoMessage second;
    Fill(&second, name.c_str());
    const status_t status = second.Save();
    // The directory moved aside keeps only the message saved before the move.
    EXPECT_EQ(Names(aside), std::set<std::string>{first.msgId});
    if (c.saved) {
      EXPECT_EQ(status, B_OK);
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(MailPath(name))));
      EXPECT_EQ(Names(MailPath(name)), std::set<std::string>{second.msgId});
      EXPECT_EQ(Data(FilePath(second)), "Hello Bert,\nsee you.\n");
      FidoMessage loaded;
      EXPECT_EQ(loaded.Load(name.c_str(), second.msgId), B_OK);
    } else {
      EXPECT_NE(status, B_OK);
    }
  }
}

// An area of the same name in another mail directory is another area.
TEST_F(FidoMessageTest, SaveFollowsTheMailDirectoryThatIsSetNow) {
  FidoMessage first;
  Fill(&first, "AREA");
  ASSERT_EQ(first.Save(), B_OK);

  const std::string otherPath = root_ + "/OtherAreas";
  ASSERT_TRUE(std::filesystem::create_directory(otherPath));
  BDirectory other(otherPath.c_str());
  ASSERT_EQ(other.InitCheck(), B_OK);
  MailDir = &other;
  FidoMessage second;
  Fill(&second, "AREA");
  const status_t status = second.Save();
  MailDir = mailDir_;
  ASSERT_EQ(status, B_OK);
  EXPECT_EQ(Names(otherPath + "/AREA"), std::set<std::string>{second.msgId});
  EXPECT_EQ(Names(MailPath("AREA")), std::set<std::string>{first.msgId});
}

// No message file is ever seen half-written: a reader that watches the area while another
// thread saves finds every file that has a name complete with its type and data.
TEST_F(FidoMessageTest, SavedFilesAppearComplete) {
  FidoMessage seed;
  Fill(&seed, "WATCHED");
  ASSERT_EQ(seed.Save(), B_OK);
  const std::string dir = MailPath("WATCHED");
  std::atomic<bool> done{false};
  std::atomic<int> incomplete{0};
  std::thread watcher([&] {
    while (!done.load()) {
      for (const std::string& name : Names(dir)) {
        const std::string path = dir + "/" + name;
        const auto type = Attr(path, B_MIME_TYPE_ATTR);
        if (!type.has_value()) {
          if (std::filesystem::exists(path)) ++incomplete;  // not just removed meanwhile
          continue;
        }
        if (*type != std::string("text/Fido-msg", 14) || Data(path).size() != 21) ++incomplete;
      }
    }
  });
  for (int i = 0; i < 200; ++i) {
    FidoMessage msg;
    Fill(&msg, "WATCHED");
    ASSERT_EQ(msg.Save(), B_OK);
  }
  done = true;
  watcher.join();
  EXPECT_EQ(incomplete.load(), 0);
  EXPECT_EQ(Names(dir).size(), 201u);
}

// Two threads save one MSGID at the same moment, `rounds` times over (one MSGID a round).
void FidoMessageTest::RaceOneMsgId(int rounds, int* wins, int* dupes) {
  for (int round = 0; round < rounds; ++round) {
    FidoMessage a, b;
    Fill(&a, "RACE");
    Fill(&b, "RACE");
    std::snprintf(a.msgId, sizeof a.msgId, "2:345\\678.9 %08X", round);
    std::strcpy(b.msgId, a.msgId);
    status_t results[2] = {B_ERROR, B_ERROR};
    std::barrier start(2);
    std::thread one([&] {
      start.arrive_and_wait();
      results[0] = a.Save();
    });
    std::thread two([&] {
      start.arrive_and_wait();
      results[1] = b.Save();
    });
    one.join();
    two.join();
    for (status_t result : results) {
      if (result == B_OK) ++*wins;
      if (result == B_FILE_EXISTS) ++*dupes;
    }
  }
}

TEST_F(FidoMessageTest, SameMsgIdFromTwoThreadsGivesOneFileAndOneDupe) {
  constexpr int kRounds = 25;
  testing::internal::CaptureStdout();
  int wins = 0, dupes = 0;
  RaceOneMsgId(kRounds, &wins, &dupes);
  const std::string out = testing::internal::GetCapturedStdout();
  const size_t traces = CountOf(out, "Dupe: Area RACE, MsgID ");
  EXPECT_EQ(wins, kRounds);
  EXPECT_EQ(dupes, kRounds);
  EXPECT_EQ(traces, static_cast<size_t>(kRounds));
  EXPECT_EQ(Names(MailPath("RACE")).size(), static_cast<size_t>(kRounds));
}

TEST_F(FidoMessageTest, ThreadsNeverShareASerial) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  FreeMsgID = 0xFFFFFFF0u;  // crossing the wrap of the counter is no reason to repeat
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &failures] {
      for (int i = 0; i < kEach; ++i) {
        FidoMessage msg;
        Fill(&msg, "SERIALS");
        if (msg.Save() != B_OK) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0);
  EXPECT_EQ(Names(MailPath("SERIALS")).size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(FreeMsgID.load(), 0xFFFFFFF0u + kThreads * kEach);
}

TEST(Serials, TakenUnderContentionAreAllDifferent) {
  constexpr int kThreads = 8;
  constexpr int kEach = 20000;
  FreeMsgID = 5;
  std::vector<std::vector<uint32>> taken(kThreads);
  std::vector<std::thread> threads;
  std::barrier start(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      taken[t].reserve(kEach);
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) taken[t].push_back(TakeSerial());
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<uint32> all;
  for (const auto& mine : taken) all.insert(all.end(), mine.begin(), mine.end());
  const std::set<uint32> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), all.size());
  EXPECT_EQ(*distinct.begin(), 5u);
  EXPECT_EQ(*distinct.rbegin(), 5u + kThreads * kEach - 1);
  EXPECT_EQ(FreeMsgID.load(), 5u + kThreads * kEach);
}

// --- File systems without unnamed files --------------------------------------------------------

class HiddenNameFallback : public FidoMessageTest {
 protected:
  void SetUp() override {
    FidoMessageTest::SetUp();
    SetUnnamedFilesForTesting(false);
  }
  void TearDown() override {
    SetUnnamedFilesForTesting(true);
    FidoMessageTest::TearDown();
  }
};

TEST_F(HiddenNameFallback, SaveDuplicateAndUpdateLeaveNoPassingFiles) {
  FidoMessage msg;
  Fill(&msg, "FALLBACK");
  FreeMsgID = 1000;
  ASSERT_EQ(msg.Save(), B_OK);
  EXPECT_STREQ(msg.msgId, "2:345\\678.9 000003E8");
  const std::string path = FilePath(msg);
  EXPECT_EQ(Data(path), "Hello Bert,\nsee you.\n");
  EXPECT_EQ(Attr(path, B_MIME_TYPE_ATTR), std::string("text/Fido-msg", 14));
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1200000000);

  FidoMessage again(msg);
  ASSERT_EQ(again.SetBody("other", 5), B_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(again.Save(), B_FILE_EXISTS);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Dupe: Area FALLBACK, MsgID 2:345\\678.9 000003E8\n");
  EXPECT_EQ(Data(path), "Hello Bert,\nsee you.\n");

  ASSERT_EQ(again.Update(), B_OK);
  EXPECT_EQ(Data(path), "other");
  EXPECT_EQ(Names(MailPath("FALLBACK")), std::set<std::string>{msg.msgId});
}

TEST_F(HiddenNameFallback, SameMsgIdFromTwoThreadsGivesOneFile) {
  testing::internal::CaptureStdout();
  int wins = 0, dupes = 0;
  RaceOneMsgId(10, &wins, &dupes);
  EXPECT_EQ(CountOf(testing::internal::GetCapturedStdout(), "Dupe: Area RACE"), 10u);
  EXPECT_EQ(wins, 10);
  EXPECT_EQ(dupes, 10);
  EXPECT_EQ(Names(MailPath("RACE")).size(), 10u);  // and no hidden file left over
}

// --- Names from outside -------------------------------------------------------------------------

struct HostileCase {
  const char* label;
  std::string area;
  std::string msgId;
  bool saved;
  std::string areaFile;  // what the area directory is called when saved
  std::string msgFile;
};

class HostileNames : public FidoMessageTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileNames, StayInsideTheirAreaDirectory) {
  const HostileCase& c = GetParam();
  FidoMessage msg;
  Fill(&msg, "");
  std::strcpy(msg.area, c.area.c_str());
  std::strcpy(msg.msgId, c.msgId.c_str());
  const status_t status = msg.Save();
  // Nothing outside the mail directory, whatever the names said.
  EXPECT_EQ(Names(root_), std::set<std::string>{"Areas"});
  if (!c.saved) {
    EXPECT_NE(status, B_OK);
    EXPECT_TRUE(Names(mailPath_).empty());
    return;
  }
  ASSERT_EQ(status, B_OK);
  EXPECT_EQ(Names(mailPath_), std::set<std::string>{c.areaFile});
  EXPECT_EQ(Names(MailPath(c.areaFile)), std::set<std::string>{c.msgFile});
  EXPECT_EQ(msg.area, c.areaFile);
  EXPECT_EQ(msg.msgId, c.msgFile);
  // The names the record now holds find the file again.
  FidoMessage loaded;
  ASSERT_EQ(loaded.Load(msg.area, msg.msgId), B_OK);
  EXPECT_STREQ(loaded.body, "Hello Bert,\nsee you.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileNames,
    ::testing::Values(
        HostileCase{"parent_area", "../x", "1", true, "\uFFFD2E.\\x", "1"},
        HostileCase{"parent_msgid", "AREA", "../../evil", true, "AREA", "\uFFFD2E.\\..\\evil"},
        HostileCase{"slash_area", "a/b", "1", true, "a\\b", "1"},
        HostileCase{"slash_msgid", "AREA", "2:5020/1 1234", true, "AREA", "2:5020\\1 1234"},
        HostileCase{"absolute_msgid", "AREA", "/tmp/evil", true, "AREA", "\\tmp\\evil"},
        HostileCase{"empty_area", "", "1", false, "", ""},
        HostileCase{"dot_area", ".", "1", true, "\uFFFD2E", "1"},
        HostileCase{"dotdot_area", "..", "1", true, "\uFFFD2E.", "1"},
        HostileCase{"dotdot_msgid", "AREA", "..", true, "AREA", "\uFFFD2E."},
        HostileCase{"hidden_msgid", "AREA", ".hidden", true, "AREA", "\uFFFD2Ehidden"},
        HostileCase{"control_msgid", "AREA", "a\nb\x1b", true, "AREA", "a\uFFFD0Ab\uFFFD1B"},
        HostileCase{"long_area", std::string(80, 'A'), "1", false, "", ""},
        HostileCase{"long_msgid", "AREA", std::string(80, 'M'), false, "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Text limits ---------------------------------------------------------------------------------

TEST_F(FidoMessageTest, SeventyTwoCyrillicCharactersOfSubjectKeepWhole) {
  const std::string subject = Repeat("Ж", 72);  // 144 bytes
  FidoMessage msg;
  Fill(&msg, "RU.FIDO");
  std::strcpy(msg.subject, subject.c_str());
  std::strcpy(msg.from, Repeat("Я", 60).c_str());
  ASSERT_EQ(msg.Save(), B_OK);

  FidoMessage loaded;
  ASSERT_EQ(loaded.Load(RefOf(msg)), B_OK);
  EXPECT_EQ(std::string(loaded.subject), subject);
  EXPECT_EQ(std::string(loaded.from), Repeat("Я", 60));
}

// GCC 12 takes a string concatenation inside the standard library for an overlapping copy
// (-Wrestrict); it is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST_F(FidoMessageTest, OverlongFieldsAreCutOnCharacterBoundaryWhenSaved) {
  FidoMessage msg;
  Fill(&msg, "RU.FIDO");
  std::strcpy(msg.subject, Repeat("Ж", 80).c_str());
  std::strcpy(msg.to, (std::string("a") + Repeat("€", 70)).c_str());
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);
  EXPECT_EQ(Attr(path, SUBJECT), Repeat("Ж", 72) + std::string(1, '\0'));
  EXPECT_EQ(Attr(path, TO), "a" + Repeat("€", 59) + std::string(1, '\0'));
}
#pragma GCC diagnostic pop

struct LongAttrCase {
  const char* label;
  const char* attr;
  std::string stored;
  std::string loaded;
};

class LongAttributes : public FidoMessageTest,
                       public ::testing::WithParamInterface<LongAttrCase> {};

TEST_P(LongAttributes, LoadCutsAtTheFieldLimit) {
  const LongAttrCase& c = GetParam();
  FidoMessage msg;
  Fill(&msg, "LIMITS");
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);
  SetAttr(path, c.attr, B_STRING_TYPE, c.stored + std::string(1, '\0'));

  FidoMessage loaded;
  ASSERT_EQ(loaded.Load(RefOf(msg)), B_OK);
  const char* field = std::strcmp(c.attr, FROM) == 0      ? loaded.from
                      : std::strcmp(c.attr, TO) == 0      ? loaded.to
                      : std::strcmp(c.attr, SUBJECT) == 0 ? loaded.subject
                                                          : loaded.reply;
  EXPECT_EQ(std::string(field), c.loaded);
  EXPECT_TRUE(IsValidUtf8(field, std::strlen(field)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongAttributes,
    ::testing::Values(
        LongAttrCase{"from_70_ascii", "Fido:From",
                     "0123456789012345678901234567890123456789012345678901234567890123456789",
                     "012345678901234567890123456789012345678901234567890123456789"},
        LongAttrCase{"from_70_cyrillic", "Fido:From", Repeat("Ж", 70), Repeat("Ж", 60)},
        LongAttrCase{"to_61_mixed", "Fido:To", Repeat("a€", 30) + "a", Repeat("a€", 30)},
        LongAttrCase{"subject_100_four_byte", "Fido:Subject", Repeat("😀", 100), Repeat("😀", 72)},
        // A REPLY holds a MSGID whole, past the 79 characters a file name may have.
        LongAttrCase{"reply_500_ascii", "Fido:Reply", std::string(500, 'r'),
                     std::string(FidoMessage::kReplyChars, 'r')},
        LongAttrCase{"from_latin1", "Fido:From", "M\xFCller", "M\xEF\xBF\xBDller"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Loading -------------------------------------------------------------------------------------

TEST_F(FidoMessageTest, LoadGivesBackWhatSaveWrote) {
  FidoMessage msg;
  Fill(&msg, "FIDO.GER");
  std::strcpy(msg.reply, "2:345\\1 ABCDEF01");
  msg.flags = MSGF_EXPORT | MSGF_UNANSWERED | MSGF_KEEP;
  msg.written = 987654321;
  ASSERT_EQ(msg.Save(), B_OK);

  FidoMessage loaded;
  ASSERT_EQ(loaded.Load("FIDO.GER", msg.msgId), B_OK);
  EXPECT_TRUE(loaded.IsValid());
  EXPECT_STREQ(loaded.body, "Hello Bert,\nsee you.\n");
  EXPECT_EQ(loaded.buffer, loaded.body);
  EXPECT_STREQ(loaded.from, "Anna Point");
  EXPECT_TRUE(loaded.fromAddr == msg.fromAddr);
  EXPECT_STREQ(loaded.to, "Bert Node");
  EXPECT_TRUE(loaded.toAddr == msg.toAddr);
  EXPECT_STREQ(loaded.subject, "About the meeting");
  EXPECT_STREQ(loaded.reply, "2:345\\1 ABCDEF01");
  EXPECT_STREQ(loaded.area, "FIDO.GER");
  EXPECT_STREQ(loaded.msgId, msg.msgId);
  EXPECT_EQ(loaded.flags, MSGF_EXPORT | MSGF_UNANSWERED | MSGF_KEEP);
  EXPECT_EQ(loaded.written, 987654321);
  struct stat st;
  ASSERT_EQ(lstat(FilePath(msg).c_str(), &st), 0);
  EXPECT_EQ(loaded.changed, st.st_ctime);
}

TEST_F(FidoMessageTest, LoadHeaderKeepsFieldsWhoseAttributeIsMissingAndLeavesBody) {
  FidoMessage msg;
  Fill(&msg, "FIDO.GER");
  ASSERT_EQ(msg.Save(), B_OK);
  BNode node(FilePath(msg).c_str());
  ASSERT_EQ(node.RemoveAttr(SUBJECT), B_OK);
  node.Unset();

  FidoMessage header;
  std::strcpy(header.subject, "kept");
  ASSERT_EQ(header.LoadHeader(RefOf(msg)), B_OK);
  EXPECT_STREQ(header.subject, "kept");
  EXPECT_STREQ(header.from, "Anna Point");
  EXPECT_FALSE(header.IsValid());
}

struct BadTypeCase {
  const char* label;
  std::optional<std::string> type;  // nothing: no type attribute at all
};

class BadTypes : public FidoMessageTest, public ::testing::WithParamInterface<BadTypeCase> {};

TEST_P(BadTypes, LoadFailsAndLeavesRecordUnchanged) {
  const BadTypeCase& c = GetParam();
  FidoMessage saved;
  Fill(&saved, "TYPES");
  ASSERT_EQ(saved.Save(), B_OK);
  const std::string path = FilePath(saved);
  BNode node(path.c_str());
  if (c.type.has_value()) {
    ASSERT_GE(node.WriteAttr(B_MIME_TYPE_ATTR, B_MIME_TYPE, 0, c.type->data(), c.type->size()), 0);
  } else {
    ASSERT_EQ(node.RemoveAttr(B_MIME_TYPE_ATTR), B_OK);
  }
  node.Unset();

  FidoMessage record;
  Fill(&record, "OTHER");
  std::strcpy(record.msgId, "mine");
  record.flags = MSGF_KEEP;
  char* const body = record.body;
  const FidoMessage before(record);
  EXPECT_EQ(record.Load(RefOf(saved)), B_BAD_TYPE);
  EXPECT_EQ(record.LoadHeader(RefOf(saved)), B_BAD_TYPE);
  EXPECT_EQ(record.body, body);
  EXPECT_STREQ(record.body, before.body);
  EXPECT_STREQ(record.area, "OTHER");
  EXPECT_STREQ(record.msgId, "mine");
  EXPECT_STREQ(record.subject, before.subject);
  EXPECT_EQ(record.flags, MSGF_KEEP);
  EXPECT_EQ(record.written, before.written);
}

INSTANTIATE_TEST_SUITE_P(Table, BadTypes,
                         ::testing::Values(BadTypeCase{"plain_text", std::string("text/plain", 11)},
                                           BadTypeCase{"no_nul", std::string("text/Fido-msg", 13)},
                                           BadTypeCase{"longer", std::string("text/Fido-msgs", 15)},
                                           BadTypeCase{"other_case",
                                                       std::string("text/fido-msg", 14)},
                                           BadTypeCase{"missing", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.label); });

// A huge file that carries the message type (a disk image dropped into an area) is refused before
// it is read; the largest allowed text still loads.
TEST_F(FidoMessageTest, LoadRefusesTextsPastTheBoundBeforeReadingThem) {
  FidoMessage saved;
  Fill(&saved, "HUGE");
  ASSERT_EQ(saved.Save(), B_OK);
  const std::string path = FilePath(saved);
  const struct {
    off_t size;
    status_t expected;
  } cases[] = {
      {FidoMessage::kMaxTextBytes + 1, B_BAD_TYPE},
      {off_t{8} << 30, B_BAD_TYPE},
      {FidoMessage::kMaxTextBytes, B_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Sparse: the test costs no disk space.
    ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    FidoMessage record;
    Fill(&record, "OTHER");
    EXPECT_EQ(record.Load(RefOf(saved)), c.expected);
    if (c.expected == B_OK) {
      EXPECT_STREQ(record.body, "Hello Bert,\nsee you.\n");
      EXPECT_STREQ(record.area, "HUGE");
    } else {
      EXPECT_STREQ(record.area, "OTHER");
      EXPECT_STREQ(record.body, "Hello Bert,\nsee you.\n");
    }
  }
}

struct LegacyCase {
  const char* label;
  const char* attr;
  std::string value;
  uint16 flagsBefore;
  uint16 flagsAfter;
  bool migrated;
};

class LegacyFlags : public FidoMessageTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyFlags, BecomeFlagBitsAndAreRemoved) {
  const LegacyCase& c = GetParam();
  FidoMessage msg;
  Fill(&msg, "LEGACY");
  msg.flags = c.flagsBefore;
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);
  SetAttr(path, c.attr, B_STRING_TYPE, c.value);

  FidoMessage loaded;
  ASSERT_EQ(loaded.Load(RefOf(msg)), B_OK);
  EXPECT_EQ(loaded.flags, c.flagsAfter);
  if (c.migrated) {
    EXPECT_FALSE(Attr(path, c.attr).has_value());
    const uint8 bytes[2] = {static_cast<uint8>(c.flagsAfter & 0xFF),
                            static_cast<uint8>(c.flagsAfter >> 8)};
    EXPECT_EQ(Attr(path, FLAGS), std::string(reinterpret_cast<const char*>(bytes), 2));
  } else {
    EXPECT_EQ(Attr(path, c.attr), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LegacyFlags,
    ::testing::Values(
        LegacyCase{"new", "Fido:New", std::string("A", 2), 0, MSGF_NEW, true},
        LegacyCase{"new_keeps_others", "Fido:New", std::string("A", 2), MSGF_KEEP,
                   MSGF_KEEP | MSGF_NEW, true},
        LegacyCase{"unanswered", "Fido:Unanswered", std::string("A", 2), 0, MSGF_UNANSWERED, true},
        LegacyCase{"new_of_wrong_size", "Fido:New", std::string("yes", 4), 0, 0, false}),
    [](const auto& info) { return std::string(info.param.label); });

struct ExportCase {
  const char* label;
  std::string value;
  bool exported;
};

class ExportAttribute : public FidoMessageTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportAttribute, SetsExportBitWhenTwoBytesLong) {
  const ExportCase& c = GetParam();
  FidoMessage msg;
  Fill(&msg, "EXPORT");
  ASSERT_EQ(msg.Save(), B_OK);  // flags 0: "Fido:Flags" lacks the bit
  SetAttr(FilePath(msg), FLAGEXPORT, B_STRING_TYPE, c.value);
  FidoMessage loaded;
  ASSERT_EQ(loaded.LoadHeader(RefOf(msg)), B_OK);
  EXPECT_EQ((loaded.flags & MSGF_EXPORT) != 0, c.exported);
}

INSTANTIATE_TEST_SUITE_P(Table, ExportAttribute,
                         ::testing::Values(ExportCase{"a_and_nul", std::string("A", 2), true},
                                           ExportCase{"any_two_bytes", "xy", true},
                                           ExportCase{"one_byte", "A", false},
                                           ExportCase{"three_bytes", std::string("AB", 3), false}),
                         [](const auto& info) { return std::string(info.param.label); });

struct DamageCase {
  const char* label;
  std::string (*damage)(const std::string&);
};

class DamagedHeaders : public FidoMessageTest, public ::testing::WithParamInterface<DamageCase> {};

// A header an outside tool or a crash has damaged still lets the message be read and deleted:
// the text comes back, the unreadable fields stay empty, nothing reads beyond its buffer; only
// LoadWhole, which the exporter uses, refuses it.
TEST_P(DamagedHeaders, LoadKeepsTextAndLeavesFieldsEmpty) {
  FidoMessage msg;
  Fill(&msg, "DAMAGED");
  msg.flags = MSGF_KEEP;
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);
  char raw[4096];
  const ssize_t length = getxattr(path.c_str(), AttrRecord::kXattrName, raw, sizeof raw);
  ASSERT_GT(length, 0);
  const std::string damaged = GetParam().damage(std::string(raw, static_cast<size_t>(length)));
  ASSERT_EQ(setxattr(path.c_str(), AttrRecord::kXattrName, damaged.data(), damaged.size(), 0), 0);

  FidoMessage loaded;
  ASSERT_EQ(loaded.Load(RefOf(msg)), B_OK);
  EXPECT_STREQ(loaded.body, "Hello Bert,\nsee you.\n");
  EXPECT_STREQ(loaded.from, "");
  EXPECT_STREQ(loaded.subject, "");
  EXPECT_EQ(loaded.flags, 0);
  EXPECT_STREQ(loaded.msgId, msg.msgId);
  // A message about to leave is not taken with its fields missing.
  FidoMessage leaving;
  EXPECT_EQ(leaving.LoadWhole(RefOf(msg)), B_BAD_DATA);
  EXPECT_EQ(loaded.Delete(), B_OK);
  EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedHeaders,
    ::testing::Values(
        DamageCase{"truncated", [](const std::string& r) { return r.substr(0, r.size() / 2); }},
        DamageCase{"byte_flipped",
                   [](const std::string& r) {
                     std::string d = r;
                     d[d.size() / 2] = static_cast<char>(d[d.size() / 2] ^ 0x40);
                     return d;
                   }},
        DamageCase{"garbage", [](const std::string& r) { return std::string(r.size(), '\xFF'); }},
        DamageCase{"one_byte", [](const std::string&) { return std::string(1, 'M'); }}),
    [](const auto& info) { return std::string(info.param.label); });

// A file whose name does not fit the record could not be found again by the record's names.
TEST_F(FidoMessageTest, FileNameLongerThanTheFieldIsRefused) {
  FidoMessage saved;
  Fill(&saved, "LONG");
  ASSERT_EQ(saved.Save(), B_OK);
  const std::string longName = MailPath("LONG/" + std::string(90, 'n'));
  std::filesystem::rename(FilePath(saved), longName);
  entry_ref ref;
  ASSERT_EQ(get_ref_for_path(longName.c_str(), &ref), B_OK);

  FidoMessage record;
  Fill(&record, "KEPT");
  EXPECT_EQ(record.Load(ref), B_NAME_TOO_LONG);
  EXPECT_EQ(record.LoadHeader(ref), B_NAME_TOO_LONG);
  EXPECT_STREQ(record.area, "KEPT");
  EXPECT_STREQ(record.body, "Hello Bert,\nsee you.\n");
}

TEST_F(FidoMessageTest, LoadByNamesOfMissingFileIsEntryNotFound) {
  FidoMessage msg;
  EXPECT_EQ(msg.Load("NOAREA", "1"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(msg.LoadHeader("NOAREA", "1"), B_ENTRY_NOT_FOUND);
  std::filesystem::create_directory(MailPath("AREA"));
  EXPECT_EQ(msg.Load("AREA", "1"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(msg.GetEntry(), nullptr);
}

TEST_F(FidoMessageTest, GetEntryDoesNotFollowLinks) {
  std::filesystem::create_directory(root_ + "/outside");
  std::filesystem::create_directory_symlink(root_ + "/outside", MailPath("LINK"));
  {
    std::ofstream file(root_ + "/outside/1");
    file << "x";
  }
  FidoMessage msg;
  std::strcpy(msg.area, "LINK");
  std::strcpy(msg.msgId, "1");
  EXPECT_EQ(msg.GetEntry(), nullptr);
}

// --- Update and delete ---------------------------------------------------------------------------

TEST_F(FidoMessageTest, UpdateReplacesFileUnderSameName) {
  FidoMessage msg;
  Fill(&msg, "EDIT");
  ASSERT_EQ(msg.Save(), B_OK);
  ASSERT_EQ(msg.SetBody("changed text\n", 13), B_OK);
  std::strcpy(msg.subject, "Changed subject");
  ASSERT_EQ(msg.Update(), B_OK);
  EXPECT_EQ(Names(MailPath("EDIT")), std::set<std::string>{msg.msgId});
  EXPECT_EQ(Data(FilePath(msg)), "changed text\n");
  EXPECT_EQ(Attr(FilePath(msg), SUBJECT), std::string("Changed subject", 16));
}

// A reader looking at the message while it is rewritten finds the old text or the new one
// under its name, never nothing and never a second file.
TEST_F(FidoMessageTest, UpdateNeverLeavesTheNameEmpty) {
  FidoMessage msg;
  Fill(&msg, "EDIT");
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);
  // The watcher's own copy: Update writes the record's fields (with the same text) meanwhile.
  const std::string msgId = msg.msgId;
  std::atomic<bool> done{false};
  std::atomic<int> missing{0}, strangers{0};
  std::thread watcher([&] {
    while (!done.load()) {
      const std::string text = Data(path);
      if (text.empty() || !Attr(path, B_MIME_TYPE_ATTR).has_value()) ++missing;
      for (const std::string& name : Names(MailPath("EDIT"))) {
        if (name != msgId && name[0] != '.') ++strangers;
      }
    }
  });
  for (int i = 0; i < 100; ++i) {
    const std::string text = "version " + std::to_string(i) + "\n";
    ASSERT_EQ(msg.SetBody(text.data(), text.size()), B_OK);
    ASSERT_EQ(msg.Update(), B_OK);
  }
  done = true;
  watcher.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(strangers.load(), 0);
  EXPECT_EQ(Names(MailPath("EDIT")), std::set<std::string>{msg.msgId});
  EXPECT_EQ(Data(path), "version 99\n");
}

TEST_F(FidoMessageTest, UpdateWithoutFileSaves) {
  FidoMessage msg;
  Fill(&msg, "EDIT");
  ASSERT_EQ(msg.Update(), B_OK);
  EXPECT_EQ(Names(MailPath("EDIT")), std::set<std::string>{msg.msgId});
}

// A save that cannot write its data (the file size limit stands in for a full disk) must leave
// the old message where it was.
TEST_F(FidoMessageTest, UpdateWhoseSaveFailsKeepsOldFile) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed new file" : "hidden new file");
    SetUnnamedFilesForTesting(unnamed);
    FidoMessage msg;
    Fill(&msg, "EDIT");
    ASSERT_EQ(msg.Save(), B_OK);
    const std::string path = FilePath(msg);

    const std::string big(64 * 1024, 'x');
    ASSERT_EQ(msg.SetBody(big.data(), big.size()), B_OK);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    auto* const oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const status_t status = msg.Update();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    SetUnnamedFilesForTesting(true);

    EXPECT_NE(status, B_OK);
    EXPECT_EQ(Names(MailPath("EDIT")), std::set<std::string>{msg.msgId});
    EXPECT_EQ(Data(path), "Hello Bert,\nsee you.\n");
    EXPECT_EQ(Attr(path, B_MIME_TYPE_ATTR), std::string("text/Fido-msg", 14));
    ASSERT_EQ(msg.Delete(), B_OK);
  }
}

TEST_F(FidoMessageTest, DeleteRemovesFileAndClearsRecord) {
  FidoMessage msg;
  Fill(&msg, "TRASH");
  ASSERT_EQ(msg.Save(), B_OK);
  const std::string path = FilePath(msg);
  ASSERT_EQ(msg.Delete(), B_OK);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(msg.IsValid());
  EXPECT_STREQ(msg.area, "");
  EXPECT_STREQ(msg.msgId, "");

  FidoMessage gone;
  Fill(&gone, "TRASH");
  std::strcpy(gone.msgId, "never saved");
  EXPECT_EQ(gone.Delete(), B_FILE_NOT_FOUND);
  EXPECT_STREQ(gone.msgId, "never saved");
  EXPECT_TRUE(gone.IsValid());
}

// --- The record itself ---------------------------------------------------------------------------

TEST_F(FidoMessageTest, CopiesOwnTheirText) {
  FidoMessage original;
  Fill(&original, "COPY");
  FidoMessage copy(original);
  EXPECT_NE(copy.buffer, original.buffer);
  EXPECT_STREQ(copy.body, original.body);
  FidoMessage assigned;
  assigned = original;
  EXPECT_NE(assigned.buffer, original.buffer);
  original.Clear();
  EXPECT_STREQ(copy.body, "Hello Bert,\nsee you.\n");
  EXPECT_STREQ(assigned.body, "Hello Bert,\nsee you.\n");
  EXPECT_STREQ(assigned.subject, "About the meeting");
}

TEST_F(FidoMessageTest, PrintToStreamFormats) {
  setenv("TZ", "UTC", 1);
  tzset();
  FidoMessage msg;
  Fill(&msg, "FIDO.GER");
  std::strcpy(msg.msgId, "2:345\\678.9 000003E8");
  msg.toAddr = FidoAddr();
  msg.written = 0;
  msg.changed = 86400;
  msg.flags = MSGF_NEW | MSGF_UNANSWERED | MSGF_KEEP;
  testing::internal::CaptureStdout();
  msg.PrintToStream();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Fido-message '2:345\\678.9 000003E8'\n"
            "\tArea\t'FIDO.GER'\n"
            "\tTo\t'Bert Node' ()\n"
            "\tFrom\t'Anna Point' (2:345/678.9)\n"
            "\tAbout\t'About the meeting'\n"
            "\tWritten\tThu Jan  1 00:00:00 1970\n"
            "\tChanged\tFri Jan  2 00:00:00 1970\n"
            "\tFlags\tISNEW UNANSWERED \n");
}

}  // namespace
