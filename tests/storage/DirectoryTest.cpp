// BDirectory: each entry once, rewinding, copies, look-ups without following links, creation.

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "TempDir.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Node.h"
#include "storage/Path.h"
#include "storage/StorageDefs.h"

namespace {

// Checks directory iteration, look-up, creation and by-name attribute reads against a directory of
// known content. ReadAll drains a BDirectory from its current position, so a second call needs a
// Rewind first, and its multiset makes an entry returned twice show up as a mismatch. The fixture
// fills a fresh directory before each test and records the names in expected; tests that list
// after adding visible entries add them there too.
std::multiset<std::string> ReadAll(BDirectory* dir) {
  std::multiset<std::string> names;
  BEntry entry;
  while (dir->GetNextEntry(&entry) == B_OK) names.insert(entry.Name());
  return names;
}

class DirectoryTest : public ::testing::Test {
 protected:
  // Makes 301 entries at the top level: 300 files and sub. The file inside sub is not expected,
  // because iteration does not descend.
  void SetUp() override {
    for (int i = 0; i < 300; i++) {
      const std::string name = "msg" + std::to_string(i);
      dir.Write(name);
      expected.insert(name);
    }
    dir.Write("sub/inner");
    expected.insert("sub");
  }
  TempDir dir;
  std::multiset<std::string> expected;
};

TEST_F(DirectoryTest, EachEntryOnceThenNotFoundAndRewindStartsAgain) {
  BDirectory area(dir.Path().c_str());
  ASSERT_EQ(B_OK, area.InitCheck());
  EXPECT_EQ(expected, ReadAll(&area));
  BEntry entry;
  EXPECT_EQ(B_ENTRY_NOT_FOUND, area.GetNextEntry(&entry));
  // The end is a lasting state: asking again gives the same answer rather than starting over.
  EXPECT_EQ(B_ENTRY_NOT_FOUND, area.GetNextEntry(&entry));
  ASSERT_EQ(B_OK, area.Rewind());
  EXPECT_EQ(expected, ReadAll(&area));
  EXPECT_EQ(static_cast<int32>(expected.size()), area.CountEntries());
}

TEST_F(DirectoryTest, CountingAndCopiesKeepTheirOwnPlace) {
  BDirectory area(dir.Path().c_str());
  entry_ref first;
  ASSERT_EQ(B_OK, area.GetNextRef(&first));
  EXPECT_EQ(dir.Path(), first.directoryPath);
  // One entry has been taken from area by now. Counting must still give 301 and leave the position
  // alone, the copy must start from the beginning and list all 301, and area must then give the
  // remaining 300, which with first make up the full set.
  EXPECT_EQ(static_cast<int32>(expected.size()), area.CountEntries());
  BDirectory copy(area);
  ASSERT_EQ(B_OK, copy.InitCheck());
  EXPECT_STREQ(area.Path(), copy.Path());
  EXPECT_EQ(expected, ReadAll(&copy));
  std::multiset<std::string> rest = ReadAll(&area);
  rest.insert(first.name);
  EXPECT_EQ(expected, rest);
}

TEST_F(DirectoryTest, LookUpDoesNotFollowLinksAndContainsKnowsKinds) {
  // The link target is relative, so it resolves against the directory that holds the link.
  ASSERT_EQ(0, symlink("msg1", (dir / "link").c_str()));
  BDirectory area(dir.Path().c_str());
  BEntry entry;
  ASSERT_EQ(B_OK, area.FindEntry("link", &entry));
  EXPECT_TRUE(entry.IsSymLink());
  ASSERT_EQ(B_OK, area.FindEntry("link", &entry, true));
  EXPECT_STREQ("msg1", entry.Name());
  EXPECT_EQ(B_ENTRY_NOT_FOUND, area.FindEntry("absent", &entry));
  // A failed look-up resets the entry, which still referred to msg1 from the call before.
  EXPECT_EQ(B_NO_INIT, entry.InitCheck());
  EXPECT_TRUE(area.Contains("sub", B_DIRECTORY_NODE));
  EXPECT_FALSE(area.Contains("sub", B_FILE_NODE));
  EXPECT_TRUE(area.Contains("link", B_SYMLINK_NODE));
  EXPECT_TRUE(area.Contains("sub/inner"));
  EXPECT_FALSE(area.Contains("absent"));
}

TEST_F(DirectoryTest, CreatingFilesAndDirectories) {
  BDirectory area(dir.Path().c_str());
  BFile file;
  // With true as the last argument an existing file is an error and is not opened.
  EXPECT_EQ(B_FILE_EXISTS, area.CreateFile("msg1", &file, true));
  ASSERT_EQ(B_OK, area.CreateFile("fresh", &file, true));
  EXPECT_TRUE(file.IsWritable());
  BDirectory sub;
  EXPECT_EQ(B_FILE_EXISTS, area.CreateDirectory("sub", &sub));
  ASSERT_EQ(B_OK, area.CreateDirectory("NEW.AREA", &sub));
  EXPECT_EQ(dir / "NEW.AREA", sub.Path());
  EXPECT_EQ(B_OK, create_directory((dir / "a/b/c").c_str(), 0755));
  // Unlike CreateDirectory, create_directory makes missing parents and accepts a directory that
  // already exists, so repeating the call succeeds.
  EXPECT_EQ(B_OK, create_directory((dir / "a/b/c").c_str(), 0755));
  EXPECT_TRUE(BEntry((dir / "a/b/c").c_str()).IsDirectory());
  // A regular file in the middle of the path cannot be a parent, which is reported as such and not
  // as a missing entry.
  EXPECT_EQ(B_NOT_A_DIRECTORY, create_directory((dir / "msg1/x").c_str(), 0755));
  BDirectory byRelative(&area, "sub");
  EXPECT_EQ(B_OK, byRelative.InitCheck());
  EXPECT_NE(B_OK, BDirectory((dir / "msg1").c_str()).InitCheck());
}

TEST_F(DirectoryTest, IndexFilesAreNotListed) {
  for (const char* name : {".mobek-index", ".mobek-index-wal", ".mobek-index-shm"})
    dir.Write(name, "");
  // This name begins with a hidden one, so the filter has to compare whole names and not a prefix.
  dir.Write(".mobek-indexer", "");  // not one of ours
  expected.insert(".mobek-indexer");
  BDirectory area(dir.Path().c_str());
  EXPECT_EQ(expected, ReadAll(&area));
  EXPECT_EQ(static_cast<int32>(expected.size()), area.CountEntries());
}

// The walk of maintenance: names only, the creation time and one attribute of an entry, each
// asked of the open directory; they must give what entries and nodes give.
TEST_F(DirectoryTest, NamesCreationTimesAndOneAttributeOfEntriesAsEntriesAndNodesGiveThem) {
  BDirectory area(dir.Path().c_str());
  std::multiset<std::string> names;
  std::string name;
  while (area.GetNextName(&name) == B_OK) names.insert(name);
  EXPECT_EQ(expected, names);
  EXPECT_EQ(B_ENTRY_NOT_FOUND, area.GetNextName(&name));

  const std::string path = dir.Write("flagged");
  {
    // The node is gone before the directory looks the attributes up, so the values below come from
    // the file.
    BNode node(path.c_str());
    const uint8 flags[2] = {0x08, 0x00};
    ASSERT_EQ(2, node.WriteAttr("Fido:Flags", B_INT16_TYPE, 0, flags, sizeof flags));
    // The length counts the null: 13 characters and 1 make 14, and ReadAttrFor gives 14 back.
    ASSERT_EQ(14, node.WriteAttr(B_MIME_TYPE_ATTR, B_MIME_TYPE, 0, "text/Fido-msg", 14));
  }
  time_t viaEntry = 0, viaDir = 0;
  ASSERT_EQ(B_OK, BEntry(path.c_str()).GetCreationTime(&viaEntry));
  ASSERT_EQ(B_OK, area.GetCreationTimeFor("flagged", &viaDir));
  EXPECT_EQ(viaEntry, viaDir);
  EXPECT_EQ(B_ENTRY_NOT_FOUND, area.GetCreationTimeFor("missing", &viaDir));

  uint8 flags[2] = {0, 0};
  EXPECT_EQ(2, area.ReadAttrFor("flagged", "Fido:Flags", B_INT16_TYPE, flags, sizeof flags));
  EXPECT_EQ(0x08, flags[0]);
  char type[20] = {};
  EXPECT_EQ(14, area.ReadAttrFor("flagged", B_MIME_TYPE_ATTR, B_MIME_TYPE, type, sizeof type));
  EXPECT_STREQ("text/Fido-msg", type);
  // A file that has attributes but lacks this one gives the same status as a file with none.
  EXPECT_EQ(B_ENTRY_NOT_FOUND,
            area.ReadAttrFor("flagged", "Fido:Export", B_STRING_TYPE, flags, sizeof flags));
  EXPECT_EQ(B_ENTRY_NOT_FOUND,
            area.ReadAttrFor("msg1", "Fido:Flags", B_INT16_TYPE, flags, sizeof flags))
      << "a file without any attribute";
  // A damaged record is no missing attribute: nothing is known of the flags.
  ASSERT_EQ(0, setxattr(path.c_str(), "user.mobek.attrs", "MBKA-broken", 11, 0));
  EXPECT_EQ(B_BAD_DATA, area.ReadAttrFor("flagged", "Fido:Flags", B_INT16_TYPE, flags, 2));
  BNode node(path.c_str());
  // A node opened after the damage must report it just as the directory does.
  EXPECT_EQ(B_BAD_DATA, node.ReadAttr("Fido:Flags", B_INT16_TYPE, 0, flags, 2));
}

}  // namespace
