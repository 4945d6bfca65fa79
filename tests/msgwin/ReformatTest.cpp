// The text a stored body becomes when it is shown or quoted.

#include "msgwin/Reformat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "msgwin/Compose.h"
#include "msgwin/QuotedText.h"
#include "msgwin/ReplyFields.h"
#include "store/AreaOrder.h"
#include "store/FidoArea.h"
#include "store/FidoMessage.h"

namespace {

std::string Shown(const std::string& body, DisplaySwitches switches = {},
                  const char* prefix = nullptr) {
  char* text = Reformat(body.c_str(), switches, prefix);
  if (text == nullptr) return "<null>";
  std::string result(text);
  std::free(text);
  return result;
}

DisplaySwitches Switches(bool kludges, bool seenBy, bool path) {
  DisplaySwitches switches;
  switches.kludges = kludges;
  switches.seenBy = seenBy;
  switches.path = path;
  return switches;
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct Case {
  const char* name;
  std::string body;
  DisplaySwitches switches;
  const char* prefix;
  std::string expected;
};

const std::string kEnd = "\n--- Origin (1:1/1)\nSEEN-BY: 1/1\n\x01PATH: 1/1\n";

TEST(ReformatTest, TableOfCases) {
  const std::string letters69 = Repeat("a", 69);
  const std::string letters19 = Repeat("b", 19);
  const std::string words14 = Repeat("word ", 14);  // 70 characters
  const Case cases[] = {
      {"kludges hidden", "\nHello\n\x01MSGID: 2:2/2 1\nBye\n", {}, nullptr, "\nHello\nBye\n"},
      {"kludges shown", "\nHello\n\x01MSGID: 2:2/2 1\nBye\n", Switches(true, false, false), nullptr,
       "\nHello\n@MSGID: 2:2/2 1\nBye\n"},
      {"control lines hidden", kEnd, {}, nullptr, "\n--- Origin (1:1/1)\n"},
      {"SEEN-BY shown", kEnd, Switches(false, true, false), nullptr,
       "\n--- Origin (1:1/1)\nSEEN-BY: 1/1\n"},
      {"PATH shown without @", kEnd, Switches(false, false, true), nullptr,
       "\n--- Origin (1:1/1)\nPATH: 1/1\n"},
      {"kludges on still hide PATH", kEnd, Switches(true, false, false), nullptr,
       "\n--- Origin (1:1/1)\n"},
      {"69 + 19 joined",
       letters69 + "\n" + letters19 + "\n",
       {},
       nullptr,
       letters69 + " " + letters19 + "\n"},
      {"joined then wrapped after column 75",
       words14 + "\none two three\n",
       {},
       nullptr,
       words14 + " one two\nthree\n"},
      {"50 characters keep their break",
       Repeat("c", 50) + "\nnext\n",
       {},
       nullptr,
       Repeat("c", 50) + "\nnext\n"},
      {"empty line never joined", letters69 + "\n\nnext\n", {}, nullptr, letters69 + "\n\nnext\n"},
      {"quote line never joined",
       letters69 + "\nAB> quoted\n",
       {},
       nullptr,
       letters69 + "\nAB> quoted\n"},
      {"quoting", "\nHello world\n", {}, " AB> ", "\n AB> Hello world\n AB> "},
      {"quoting a quote", "\n XY> text\n", {}, " AB> ", "\n XY>> text\n AB> "},
      {"quoting keeps empty lines empty",
       "\none\n\ntwo\n",
       {},
       " AB> ",
       "\n AB> one\n\n AB> two\n AB> "},
      {"no prefix before the first line break",
       "first\nsecond\n",
       {},
       " AB> ",
       "first\n AB> second\n AB> "},
      {"Cyrillic counts characters",
       Repeat("ж", 69) + "\n" + Repeat("ы", 19) + "\n",
       {},
       nullptr,
       Repeat("ж", 69) + " " + Repeat("ы", 19) + "\n"},
      {"Cyrillic 50 characters (100 bytes) keep their break",
       Repeat("ж", 50) + "\nnext\n",
       {},
       nullptr,
       Repeat("ж", 50) + "\nnext\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(c.body, c.switches, c.prefix), c.expected) << c.name;
  }
}

// What a reply quotes: the writer's words, without the control lines, without the tear line
// and origin that end the text, and a run of blank lines as one.
TEST(QuotedTextTest, TableOfCases) {
  const struct {
    const char* name;
    std::string body;
    std::string quoted;
  } cases[] = {
      {"words alone", "\nHello world\n", "\nHello world\n"},
      {"trailer left out",
       "\nHello\n\n--- GoldED+/LNX 1.1.5\n * Origin: Somewhere (2:5020/1)\nSEEN-BY: 5020/1 2\n"
       "\x01PATH: 5020/1\n",
       "\nHello\n"},
      {"bare tear line", "\nHello\n---\n", "\nHello\n"},
      {"kludges anywhere", "\n\x01MSGID: 2:5020/1 1\n\x01PID: X\nHello\n\x01Via: Y\nBye\n",
       "\nHello\nBye\n"},
      {"blank runs as one", "\n\n\nOne\n\n\n\nTwo\n\n\n", "\nOne\n\nTwo\n"},
      {"blank lines round a kludge as one", "\nOne\n\n\x01X: y\n\nTwo\n", "\nOne\n\nTwo\n"},
      {"a dash line among the words stays", "\nOne\n---\nTwo\n", "\nOne\n---\nTwo\n"},
      {"origin before a PS left out", "\nOne\n * Origin: x (1:1/1)\nPS\n", "\nOne\nPS\n"},
      {"no leading line break kept so", "One\n--- x\n", "One\n"},
      {"nothing but the trailer", "\n--- x\n * Origin: y (1:1/1)\n", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedText(c.body.c_str()), c.quoted) << c.name;
  EXPECT_EQ(QuotedText(nullptr), "");
}

TEST(ReformatTest, NoBodyGivesNull) {
  EXPECT_EQ(Reformat(nullptr, DisplaySwitches(), nullptr), nullptr);
}

// Shown and quoted text is never cut at a budget: a body far beyond the first buffer's size
// comes out whole.
TEST(ReformatTest, LongBodyComesOutWhole) {
  std::string body = "\n";
  for (int i = 0; i < 3000; ++i) body += "Строка номер " + std::to_string(i) + ", текст.\n";
  ASSERT_GT(body.size(), 120000u);
  const std::string shown = Shown(body);
  EXPECT_EQ(shown, body);
  const std::string quoted = Shown(body, {}, " AB> ");
  EXPECT_NE(quoted.find("Строка номер 2999, текст."), std::string::npos);
  EXPECT_EQ(quoted.substr(quoted.size() - 6), "\n AB> ");
  // Every line of the body got the prefix once.
  size_t prefixes = 0;
  for (size_t at = quoted.find(" AB> "); at != std::string::npos; at = quoted.find(" AB> ", at + 1))
    ++prefixes;
  EXPECT_EQ(prefixes, 3001u);
}

// GCC 12 takes a string concatenation inside the standard library for an overlapping copy
// (-Wrestrict); it is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(ReformatTest, ManyLinesWithoutSpacesStayLinear) {
  // Every line's first-word search runs across line ends; a body of short lines without a
  // space must still come out (and quickly enough not to time out).
  const std::string body = "\n" + Repeat("x\n", 200000);
  const std::string quoted = Shown(body, {}, " Q> ");
  EXPECT_EQ(quoted.size(), 1 + 200000 * (4 + 2) + 4);
}
#pragma GCC diagnostic pop

struct PrefixCase {
  const char* name;
  const char* expected;
};

TEST(QuotePrefixTest, InitialsAreCharacters) {
  const PrefixCase cases[] = {
      {"John Smith", " JS> "},
      {"Иван Петрович Сидоров", " ИПС> "},
      {"", " > "},
      {"   ", " > "},
      {"Ёжик", " Ё> "},
      {"a b c d e f g h i j", " abcdefgh> "},
      {"Ян Ю Э Щ Ш Ж Ф Ц Я", " ЯЮЭЩШЖФЦ> "},
  };
  for (const PrefixCase& c : cases) EXPECT_EQ(QuotePrefix(c.name), c.expected) << c.name;
}

TEST(ReplySubjectTest, ReRule) {
  const PrefixCase cases[] = {
      {"Hello", "Re: Hello"}, {"Re: Hello", "Re: Hello"},   {"RE:x", "RE:x"},
      {"", "Re: "},           {"Ре: Привет", "Ре: Привет"}, {"Привет", "Re: Привет"},
  };
  for (const PrefixCase& c : cases) EXPECT_EQ(ReplySubject(c.name), c.expected) << c.name;
}

TEST(ReplySubjectTest, CutsCyrillicOnCharacters) {
  std::string subject;
  for (int i = 0; i < 72; ++i) subject += "Щ";
  const std::string reply = ReplySubject(subject.c_str());
  std::string expected = "Re: ";
  for (int i = 0; i < 68; ++i) expected += "Щ";
  EXPECT_EQ(reply, expected);
}

TEST(NetmailAreaNameTest, FromAddress) {
  FidoAddr address;
  address = "2:250/17.4";
  EXPECT_EQ(NetmailAreaName(address), "NET_2_250_17_4");
}

// A reply points at the MSGID answered, as it arrived; a message that came without one has a
// name made from its content, which no other system knows, so its reply carries no REPLY.
TEST(ComposeReplyTest, RepliesPointAtAMsgidOnlyWhereTheMessageHadOne) {
  struct Case {
    const char* name;
    const char* body;
    const char* wholeMsgId;
    const char* expectedReply;
  };
  const Case cases[] = {
      {"arrived with a MSGID", "\n\x01MSGID: 2:5020/555 abcd\n\x01PID: x\nHello\n",
       "2:5020/555 abcd", "2:5020/555 abcd"},
      {"arrived without one", "\n\x01PID: x\nHello\n", "2:5020/555 9f3a0c11", ""},
      {"written here (no kludges)", "Hello\n", "2:250/17.4 6570a1b2", "2:250/17.4 6570a1b2"},
      {"no text", nullptr, "2:250/17.4 6570a1b3", "2:250/17.4 6570a1b3"},
  };
  for (const Case& c : cases) {
    FidoMessage msg;
    std::strcpy(msg.from, "Anna Sender");
    std::strcpy(msg.subject, "Topic");
    std::strcpy(msg.msgId, c.wholeMsgId);
    std::strcpy(msg.wholeMsgId, c.wholeMsgId);
    std::strcpy(msg.reply, "left over");
    if (c.body != nullptr) {
      ASSERT_EQ(msg.SetBody(c.body, std::strlen(c.body)), B_OK);
    }
    FidoArea area;
    std::strcpy(area.yourName, "Boris Point");
    ComposeReply(&msg, area, 915148800);
    EXPECT_STREQ(msg.reply, c.expectedReply) << c.name;
    EXPECT_STREQ(msg.wholeMsgId, "") << c.name;
  }
}

}  // namespace
