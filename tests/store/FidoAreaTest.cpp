#include "store/FidoArea.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/Entry.h"
#include "storage/Node.h"
#include "store/AttrNames.h"
#include "store/Utf8.h"
#include "tests/store/StoreFixture.h"

namespace {

std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

std::vector<std::string> AttrNamesOf(const std::string& path) {
  BNode node(path.c_str());
  std::vector<std::string> names;
  EXPECT_EQ(node.GetAttrNames(&names), B_OK);
  std::sort(names.begin(), names.end());
  return names;
}

class FidoAreaTest : public StoreTest {
 protected:
  void MakeArea(const char* name) {
    ASSERT_TRUE(std::filesystem::create_directory(MailPath(name)));
  }

  static void Fill(FidoArea* area, const char* name) {
    area->Clear();
    std::strcpy(area->name, name);
    area->yourAddr = "2:345/678.9";
    area->gatewayAddr = "2:345/1";
    area->exportAddr = "2:345/678";
    std::strcpy(area->yourName, "Anna Point");
    std::strcpy(area->mailingList, "list@example.org");
    std::strcpy(area->charSet, "IBM866");
  }
};

TEST_F(FidoAreaTest, SaveAndLoadRoundTrip) {
  MakeArea("RU.FIDO");
  FidoArea saved;
  Fill(&saved, "RU.FIDO");
  std::strcpy(saved.yourName, Repeat("Ж", 60).c_str());
  ASSERT_EQ(saved.Save(), B_OK);

  FidoArea loaded;
  ASSERT_EQ(loaded.Load("RU.FIDO"), B_OK);
  EXPECT_STREQ(loaded.name, "RU.FIDO");
  EXPECT_TRUE(loaded.yourAddr == saved.yourAddr);
  EXPECT_TRUE(loaded.gatewayAddr == saved.gatewayAddr);
  EXPECT_TRUE(loaded.exportAddr == saved.exportAddr);
  EXPECT_EQ(std::string(loaded.yourName), Repeat("Ж", 60));
  EXPECT_STREQ(loaded.mailingList, "list@example.org");
  EXPECT_STREQ(loaded.charSet, "IBM866");

  BNode dir(MailPath("RU.FIDO").c_str());
  uint8 bytes[8];
  ASSERT_EQ(dir.ReadAttr(YOURFIDO, B_RAW_TYPE, 0, bytes, sizeof bytes), 8);
  const uint8 expected[8] = {2, 0, 0x59, 0x01, 0xA6, 0x02, 9, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

TEST_F(FidoAreaTest, DirectoryWithoutAttributesLoadsEmptyButNamed) {
  MakeArea("BARE");
  FidoArea area;
  Fill(&area, "OTHER");
  ASSERT_EQ(area.Load("BARE"), B_OK);
  EXPECT_STREQ(area.name, "BARE");
  EXPECT_TRUE(area.yourAddr.IsEmpty());
  EXPECT_TRUE(area.gatewayAddr.IsEmpty());
  EXPECT_TRUE(area.exportAddr.IsEmpty());
  EXPECT_STREQ(area.yourName, "");
  EXPECT_STREQ(area.mailingList, "");
  EXPECT_STREQ(area.charSet, "");
}

TEST_F(FidoAreaTest, PlainFileIsBadTypeAndRecordUnchanged) {
  {
    std::ofstream file(MailPath("FILE"));
    file << "x";
  }
  std::filesystem::create_directory(root_ + "/elsewhere");
  std::filesystem::create_directory_symlink(root_ + "/elsewhere", MailPath("LINK"));
  for (const char* name : {"FILE", "LINK"}) {
    FidoArea area;
    Fill(&area, "KEPT");
    EXPECT_EQ(area.Load(name), B_BAD_TYPE) << name;
    EXPECT_STREQ(area.name, "KEPT");
    EXPECT_STREQ(area.charSet, "IBM866");
  }
}

// The importer keeps one record for a whole packet; only a change of area reads again.
TEST_F(FidoAreaTest, SecondLoadOfSameNameReadsNothing) {
  MakeArea("ECHO");
  FidoArea first;
  Fill(&first, "ECHO");
  ASSERT_EQ(first.Save(), B_OK);

  FidoArea reader;
  ASSERT_EQ(reader.Load("ECHO"), B_OK);
  FidoArea other;
  Fill(&other, "ECHO");
  std::strcpy(other.yourName, "Changed Name");
  ASSERT_EQ(other.Save(), B_OK);
  ASSERT_EQ(reader.Load("ECHO"), B_OK);
  EXPECT_STREQ(reader.yourName, "Anna Point");

  // Another area in between makes the next load read again.
  MakeArea("OTHER");
  ASSERT_EQ(reader.Load("OTHER"), B_OK);
  ASSERT_EQ(reader.Load("ECHO"), B_OK);
  EXPECT_STREQ(reader.yourName, "Changed Name");
}

TEST_F(FidoAreaTest, EmptyNameOnClearedRecordIsOk) {
  FidoArea area;
  EXPECT_EQ(area.Load(""), B_OK);
  EXPECT_STREQ(area.name, "");
  EXPECT_TRUE(area.yourAddr.IsEmpty());
}

TEST_F(FidoAreaTest, MissingAreaIsLookupFailure) {
  FidoArea area;
  Fill(&area, "KEPT");
  EXPECT_EQ(area.Load("NOWHERE"), B_ENTRY_NOT_FOUND);
  EXPECT_STREQ(area.name, "KEPT");
}

TEST_F(FidoAreaTest, SaveOfEmptyValuesLeavesExactlyThreeAttributes) {
  MakeArea("EMPTY");
  FidoArea full;
  Fill(&full, "EMPTY");
  ASSERT_EQ(full.Save(), B_OK);
  ASSERT_EQ(AttrNamesOf(MailPath("EMPTY")).size(), 6u);

  FidoArea empty;
  std::strcpy(empty.name, "EMPTY");
  ASSERT_EQ(empty.Save(), B_OK);
  EXPECT_EQ(AttrNamesOf(MailPath("EMPTY")),
            (std::vector<std::string>{"Area:Export", "Area:You", "Area:YourName"}));
  BNode dir(MailPath("EMPTY").c_str());
  char value[8];
  EXPECT_EQ(dir.ReadAttr(YOURNAME, B_STRING_TYPE, 0, value, sizeof value), 1);
  EXPECT_EQ(dir.ReadAttr(EXPORTTO, B_RAW_TYPE, 0, value, sizeof value), 8);
}

TEST_F(FidoAreaTest, SaveCreatesNoDirectory) {
  FidoArea area;
  Fill(&area, "NOT.THERE");
  EXPECT_EQ(area.Save(), B_ENTRY_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(MailPath("NOT.THERE")));
  EXPECT_TRUE(std::filesystem::is_empty(mailPath_));
}

// A save whose attributes do not take says so, instead of passing for a saved area.
TEST_F(FidoAreaTest, SaveReportsAttributesThatCouldNotBeWritten) {
  MakeArea("DAMAGED");
  const std::string path = MailPath("DAMAGED");
  // A record that is not ours: every write refuses to touch it rather than lose what it holds.
  const char garbage[] = "MBKA but not a record";
  ASSERT_EQ(setxattr(path.c_str(), "user.mobek.attrs", garbage, sizeof garbage, 0), 0);
  FidoArea area;
  Fill(&area, "DAMAGED");
  EXPECT_EQ(area.Save(), B_BAD_DATA);
  char kept[sizeof garbage];
  EXPECT_EQ(getxattr(path.c_str(), "user.mobek.attrs", kept, sizeof kept),
            static_cast<ssize_t>(sizeof garbage));
  EXPECT_EQ(std::memcmp(kept, garbage, sizeof garbage), 0);
}

TEST_F(FidoAreaTest, LoadByReferenceAndEntry) {
  MakeArea("BYREF");
  FidoArea saved;
  Fill(&saved, "BYREF");
  ASSERT_EQ(saved.Save(), B_OK);
  entry_ref ref;
  ASSERT_EQ(get_ref_for_path(MailPath("BYREF").c_str(), &ref), B_OK);
  FidoArea byRef;
  ASSERT_EQ(byRef.Load(ref), B_OK);
  EXPECT_STREQ(byRef.name, "BYREF");
  EXPECT_STREQ(byRef.charSet, "IBM866");

  BEntry entry(MailPath("BYREF").c_str());
  FidoArea byEntry;
  ASSERT_EQ(byEntry.Load(entry), B_OK);
  EXPECT_STREQ(byEntry.mailingList, "list@example.org");
}

struct AreaTextCase {
  const char* label;
  const char* attr;
  std::string stored;
  std::string loaded;
};

class AreaTexts : public FidoAreaTest, public ::testing::WithParamInterface<AreaTextCase> {};

TEST_P(AreaTexts, LoadCutsAtOneMoreThanTheWindowStores) {
  const AreaTextCase& c = GetParam();
  MakeArea("LIMITS");
  BNode dir(MailPath("LIMITS").c_str());
  const std::string value = c.stored + std::string(1, '\0');
  ASSERT_EQ(dir.WriteAttr(c.attr, B_STRING_TYPE, 0, value.data(), value.size()),
            static_cast<ssize_t>(value.size()));
  FidoArea area;
  ASSERT_EQ(area.Load("LIMITS"), B_OK);
  const char* field = std::strcmp(c.attr, YOURNAME) == 0      ? area.yourName
                      : std::strcmp(c.attr, MAILINGLIST) == 0 ? area.mailingList
                                                              : area.charSet;
  EXPECT_EQ(std::string(field), c.loaded);
  EXPECT_TRUE(IsValidUtf8(field, std::strlen(field)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AreaTexts,
    ::testing::Values(
        AreaTextCase{"your_name_61", "Area:YourName", std::string(61, 'n'), std::string(61, 'n')},
        AreaTextCase{"your_name_70", "Area:YourName", std::string(70, 'n'), std::string(61, 'n')},
        AreaTextCase{"list_cyrillic", "Area:MailingList", Repeat("Ж", 65), Repeat("Ж", 61)},
        AreaTextCase{"charset_90", "Area:CharSet", std::string(90, 'c'), std::string(79, 'c')}),
    [](const auto& info) { return std::string(info.param.label); });

// Two windows saving one area at once while the importer reads it: every reader sees one
// whole set of settings, and what stays is the set saved last, never a mixture of both.
TEST_F(FidoAreaTest, ConcurrentSavesAndLoadsSeeWholeSets) {
  MakeArea("SHARED");
  FidoArea first, second;
  Fill(&first, "SHARED");
  Fill(&second, "SHARED");
  std::strcpy(second.yourName, "Bert Node");
  second.yourAddr = "1:2/3.4";
  second.gatewayAddr = FidoAddr();
  second.mailingList[0] = '\0';
  std::strcpy(second.charSet, "KOI8-R");
  ASSERT_EQ(first.Save(), B_OK);

  auto isWhole = [&](const FidoArea& loaded) {
    const FidoArea& expected = std::strcmp(loaded.yourName, "Bert Node") == 0 ? second : first;
    return loaded.yourAddr == expected.yourAddr && loaded.gatewayAddr == expected.gatewayAddr &&
           loaded.exportAddr == expected.exportAddr &&
           std::strcmp(loaded.yourName, expected.yourName) == 0 &&
           std::strcmp(loaded.mailingList, expected.mailingList) == 0 &&
           std::strcmp(loaded.charSet, expected.charSet) == 0;
  };
  std::atomic<int> failures{0}, mixtures{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      FidoArea loaded;
      if (loaded.Load("SHARED") != B_OK) {
        ++failures;
      } else if (!isWhole(loaded)) {
        ++mixtures;
      }
    }
  });
  auto saver = [&failures](const FidoArea* area) {
    for (int i = 0; i < 300; ++i) {
      if (area->Save() != B_OK) ++failures;
    }
  };
  std::thread one(saver, &first);
  std::thread two(saver, &second);
  one.join();
  two.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mixtures.load(), 0);
  FidoArea loaded;
  ASSERT_EQ(loaded.Load("SHARED"), B_OK);
  EXPECT_TRUE(isWhole(loaded));
}

TEST_F(FidoAreaTest, OverlongDirectoryNameIsRefused) {
  const std::string name(90, 'L');
  MakeArea(name.c_str());
  FidoArea area;
  EXPECT_EQ(area.Load(name.c_str()), B_NAME_TOO_LONG);
  BEntry entry(MailPath(name).c_str());
  EXPECT_EQ(area.Load(entry), B_NAME_TOO_LONG);
  EXPECT_STREQ(area.name, "");
}

}  // namespace
