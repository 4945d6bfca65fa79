// When two messages are the same, and the names of messages that share a MSGID.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "storage/Node.h"
#include "store/AttrNames.h"
#include "store/FidoMessage.h"
#include "store/SafeName.h"
#include "store/SameMessage.h"
#include "store/Utf8.h"
#include "tests/store/StoreFixture.h"

namespace {

FidoMessage Message(const char* body) {
  FidoMessage message;
  std::strcpy(message.area, "ECHO");
  std::strcpy(message.from, "Anna");
  std::strcpy(message.to, "All");
  std::strcpy(message.subject, "Hello");
  message.written = 915148800;
  message.fromAddr = "2:5020/555.0";
  message.SetBody(body, std::strlen(body));
  return message;
}

TEST(SameMessage, OnlySeenByAndPathMayDiffer) {
  const FidoMessage base = Message(
      "\ntext\n--- x\n * Origin: o (2:5020/555)\nSEEN-BY: 5020/1\n"
      "\x01PATH: 5020/1\n");
  struct Case {
    const char* label;
    void (*change)(FidoMessage*);
    bool same;
  };
  const Case cases[] = {
      {"another link's SEEN-BY and PATH",
       [](FidoMessage* m) {
         const char* body =
             "\ntext\n--- x\n * Origin: o (2:5020/555)\nSEEN-BY: 500/17 5020/1\n"
             "\x01PATH: 500/17\n\x01PATH: 5020/1\n";
         m->SetBody(body, std::strlen(body));
       },
       true},
      {"another sender", [](FidoMessage* m) { std::strcpy(m->from, "Boris"); }, false},
      {"another recipient", [](FidoMessage* m) { std::strcpy(m->to, "Vera"); }, false},
      {"another subject", [](FidoMessage* m) { std::strcpy(m->subject, "Re: Hello"); }, false},
      {"another date", [](FidoMessage* m) { m->written += 1; }, false},
      {"another text",
       [](FidoMessage* m) {
         const char* body = "\ntext!\n--- x\n * Origin: o (2:5020/555)\nSEEN-BY: 5020/1\n";
         m->SetBody(body, std::strlen(body));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FidoMessage other;
    other.CopyFrom(base);
    c.change(&other);
    EXPECT_EQ(SameMessage(base, other), c.same);
    EXPECT_EQ(MessageContentHash(base) == MessageContentHash(other), c.same);
  }
}

TEST(SameMessage, NamesBesideAMsgidFitTheFieldAndLeadBackToIt) {
  const std::string mark = "\uFFFD#";
  EXPECT_EQ(SiblingName("2:5020\\555 0000beef", 2, FidoMessage::kMsgIdChars),
            "2:5020\\555 0000beef" + mark + "2");
  struct Case {
    const char* label;
    std::string name;
    std::string kept;  // what stands in front of the mark
  };
  const std::string x79(79, 'x');
  const std::string escapes = std::string(74, 'y') + "\uFFFD80\uFFFD81";  // 80 characters
  const Case cases[] = {
      {"a full field is cut for the mark", x79, std::string(79 - 4, 'x')},
      {"an escape is never split", escapes, std::string(74, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string sibling = SiblingName(c.name, 12, FidoMessage::kMsgIdChars);
    EXPECT_EQ(sibling, c.kept + mark + "12");
    EXPECT_LE(Utf8CharCount(sibling.data(), sibling.size()), FidoMessage::kMsgIdChars);
    EXPECT_EQ(FirstOfSameId(sibling), c.kept);
  }
  EXPECT_EQ(FirstOfSameId("2:5020\\555 1"), "2:5020\\555 1");
  EXPECT_EQ(FirstOfSameId("odd" + mark + "x"), "odd" + mark + "x");
}

class SameIdSaveTest : public StoreTest {};

// A MSGID as long as the field: the message beside it gets a name that still loads.
TEST_F(SameIdSaveTest, MessagesOfALongMsgidAreStoredSideBySide) {
  const std::string id(FidoMessage::kMsgIdChars, 'm');
  testing::internal::CaptureStdout();
  const struct {
    const char* body;
    status_t saved;
  } saves[] = {{"\nfirst\n", B_OK}, {"\nsecond\n", B_OK}, {"\nfirst\n", B_FILE_EXISTS}};
  for (const auto& save : saves) {
    FidoMessage message = Message(save.body);
    std::strcpy(message.msgId, id.c_str());
    EXPECT_EQ(message.Save(FidoMessage::WriteBack::kLater, FidoMessage::TakenName::kCompareContent),
              save.saved)
        << save.body;
  }
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Same MSGID, another message: Area ECHO"), std::string::npos) << output;
  EXPECT_NE(output.find("Dupe: Area ECHO, MsgID " + id + "\n"), std::string::npos) << output;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MailPath("ECHO"))) {
    ++files;
    FidoMessage loaded;
    EXPECT_EQ(loaded.Load("ECHO", entry.path().filename().c_str()), B_OK)
        << entry.path().filename();
  }
  EXPECT_EQ(files, 2);
}

// Whatever the file name had to give up (a cut long MSGID, the number of a message beside
// another one), the record knows the MSGID whole; a record stored before the MSGID was kept
// whole takes it from its name, and a message the store names itself carries only that name.
TEST_F(SameIdSaveTest, EveryMessageKnowsItsMsgidWhole) {
  const std::string wire =
      "a-rather-long-host-name.in.a-deeply-nested.subdomain.mail.example.org ffffffffbaf37792";
  const std::string whole = WholeFromOutside(wire, OutsideName::MsgId);
  const std::string name = NameFromOutside(wire, OutsideName::MsgId, FidoMessage::kMsgIdChars);
  ASSERT_NE(name, whole);
  testing::internal::CaptureStdout();
  for (const char* body : {"\nfirst\n", "\nsecond\n"}) {
    FidoMessage message = Message(body);
    std::strcpy(message.msgId, name.c_str());
    std::strcpy(message.wholeMsgId, whole.c_str());
    ASSERT_EQ(message.Save(FidoMessage::WriteBack::kLater, FidoMessage::TakenName::kCompareContent),
              B_OK);
  }
  // As an older version stored a message: no whole MSGID beside the name.
  FidoMessage old = Message("\nold\n");
  std::strcpy(old.msgId, "2:5020\\555 0000beef");
  ASSERT_EQ(old.Save(), B_OK);
  ASSERT_EQ(BNode((MailPath("ECHO") + "/" + old.msgId).c_str()).RemoveAttr(MSGIDWHOLE), B_OK);
  // A new message of the user's reuses a record that held another MSGID.
  FidoMessage own = Message("\nown\n");
  std::strcpy(own.wholeMsgId, whole.c_str());
  ASSERT_EQ(own.Save(), B_OK);
  testing::internal::GetCapturedStdout();

  std::set<std::string> longOnes;
  for (const auto& entry : std::filesystem::directory_iterator(MailPath("ECHO"))) {
    const std::string file = entry.path().filename().string();
    FidoMessage loaded;
    ASSERT_EQ(loaded.Load("ECHO", file.c_str()), B_OK) << file;
    if (file == old.msgId || file == own.msgId) {
      EXPECT_EQ(std::string(loaded.wholeMsgId), file);
    } else {
      EXPECT_EQ(std::string(loaded.wholeMsgId), whole) << file;
      longOnes.insert(file);
    }
  }
  EXPECT_EQ(longOnes.size(), 2u);
}

}  // namespace
