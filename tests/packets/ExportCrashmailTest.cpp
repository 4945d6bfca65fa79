// What our exporter writes against a real tosser: long names and subjects are cut to the
// wire's byte limits, so crashmail tosses every message instead of refusing the packet.

#include <gtest/gtest.h>

#include <filesystem>

#include "ExportFixture.h"
#include "crashmail_sandbox.h"

namespace fs = std::filesystem;

namespace {

class ExportCrashmailTest : public ExportTest {
 protected:
  void SetUp() override {
    if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    ExportTest::SetUp();
    ASSERT_TRUE(sandbox_.Configure({"LATIN_ECHO", "UTF_ECHO"}, "secret"));
    settings_.AddString("Password", "secret");
  }

  CrashmailSandbox sandbox_;
};

std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

TEST_F(ExportCrashmailTest, LongNamesAndSubjectsTossWithoutBadMessages) {
  const FidoAddr point = Addr(CrashmailSandbox::kPointAddr);
  const FidoAddr boss = Addr(CrashmailSandbox::kBossAddr);
  MakeArea("LATIN_ECHO", point, boss, "LATIN-1");
  MakeArea("UTF_ECHO", point, boss, "UTF-8");
  // 36 characters of an 8-bit set are one byte too many for crashmail; 45 Cyrillic
  // characters are 90 bytes of UTF-8.
  Outgoing latin;
  latin.area = "LATIN_ECHO";
  latin.from = std::string(36, 'F');
  latin.to = Repeat("ö", 40);
  latin.subject = std::string(72, 's');
  Add(latin);
  Outgoing utf;
  utf.area = "UTF_ECHO";
  utf.from = Repeat("Ж", 45);
  utf.to = "All";
  utf.subject = Repeat("Ю", 72);
  Add(utf);
  RunExporter();
  ASSERT_EQ(alerter_.Texts(), std::vector<std::string>{"Exported 2 messages."});
  fs::copy_file(OutboundPath("2.500.17.0.PKT"), sandbox_.Inbound() + "/00000001.pkt");

  ASSERT_EQ(sandbox_.Toss(), 0) << sandbox_.Log();
  const std::string log = sandbox_.Log();
  EXPECT_EQ(log.find("too long"), std::string::npos) << log;
  EXPECT_NE(log.find("Bad messages:      0"), std::string::npos) << log;
  EXPECT_TRUE(sandbox_.ReadArea("BAD").empty()) << log;

  const std::vector<MsgFile> latinArea = sandbox_.ReadArea("LATIN_ECHO");
  ASSERT_EQ(latinArea.size(), 1u) << log;
  EXPECT_EQ(latinArea[0].fromName, std::string(35, 'F'));
  EXPECT_EQ(latinArea[0].toName, std::string(35, '\xF6'));
  EXPECT_EQ(latinArea[0].subject, std::string(71, 's'));
  const std::vector<MsgFile> utfArea = sandbox_.ReadArea("UTF_ECHO");
  ASSERT_EQ(utfArea.size(), 1u) << log;
  // Cut on a character boundary: 17 characters of two bytes, 23 of three.
  EXPECT_EQ(utfArea[0].fromName, Repeat("Ж", 17));
  EXPECT_EQ(utfArea[0].subject, Repeat("Ю", 35));
}

}  // namespace
