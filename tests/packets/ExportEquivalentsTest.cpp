// A reply typed with typographic characters into a CP866 echo, exported with the shipped
// tables: what the set lacks leaves as its plain equivalent, and the names and subject keep
// their byte limits without cutting an equivalent in two.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ExportFixture.h"
#include "packets/CharSetEquivalents.h"

#ifndef MOBEK_CHARSETS_DIR
#error "MOBEK_CHARSETS_DIR must name the committed tables"
#endif

namespace fs = std::filesystem;

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

class ExportEquivalentsTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    for (const char* file : {"CP866", CharEquivalents::kFileName}) {
      fs::copy_file(std::string(MOBEK_CHARSETS_DIR) + "/" + file, charSets_ + "/" + file);
    }
  }
};

TEST_F(ExportEquivalentsTest, WhatTheSetLacksLeavesAsItsPlainEquivalent) {
  MakeArea("RU.ECHO", Addr("2:500/17.3"), Addr("2:500/17.0"), "CP866");
  Outgoing o;
  o.area = "RU.ECHO";
  o.msgId = "2:500\\17.3 00000001";
  // «Да» — нет… ‘x’ “y” – and a snowman, which nothing stands for.
  o.body =
      "\xC2\xAB\xD0\x94\xD0\xB0\xC2\xBB \xE2\x80\x94 \xD0\xBD\xD0\xB5\xD1\x82\xE2\x80\xA6 "
      "\xE2\x80\x98x\xE2\x80\x99 \xE2\x80\x9Cy\xE2\x80\x9D \xE2\x80\x93 \xE2\x98\x83\nok";
  // The equivalents would take the names and subject one and two bytes past their limits.
  o.to = std::string(33, 'T') + kEllipsis;
  o.from = std::string(34, 'F') + "\xE2\x80\x94";
  o.subject = std::string(69, 'S') + kEllipsis;
  Add(o);
  RunExporter();

  const ReadBack back = Read("2.500.17.0.PKT");
  ASSERT_EQ(back.messages.size(), 1u);
  const std::string text = back.texts[0];
  EXPECT_NE(text.find("\x01"
                      "CHRS: CP866 2\r"
                      "\"\x84\xA0\" - \xAD\xA5\xE2... 'x' \"y\" - ?\rok\r---"),
            std::string::npos)
      << text;
  EXPECT_EQ(back.toNames[0], std::string(33, 'T')) << "no part of \"...\" in 35 bytes";
  EXPECT_EQ(back.fromNames[0], std::string(34, 'F') + "-");
  EXPECT_EQ(back.subjects[0], std::string(69, 'S')) << "no part of \"...\" in 71 bytes";
}

}  // namespace
