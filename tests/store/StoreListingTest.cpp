#include "store/StoreListing.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "storage/Directory.h"
#include "tests/storage/TempDir.h"

namespace {

class StoreListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    // A message file, a file of the store's own, a folder, a link to the file and a pipe.
    dir_.Write("0000ABCD", "message");
    dir_.Write(".mobek-1-2", "on its way");
    ASSERT_TRUE(std::filesystem::create_directory(dir_ / "folder"));
    ASSERT_EQ(symlink("0000ABCD", (dir_ / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  }

  TempDir dir_;
};

// The typed listing leaves the store's own names out as the others do, and what it says of each
// entry's type is what the entry is (or that it cannot say).
TEST_F(StoreListingTest, TypedNamesTellRegularFilesFromTheRest) {
  BDirectory dir(dir_.Path().c_str());
  ASSERT_EQ(dir.InitCheck(), B_OK);
  std::map<std::string, bool> regular;
  std::string name;
  unsigned char type = DT_UNKNOWN;
  while (GetNextListedName(&dir, &name, &type) == B_OK) {
    regular[name] = IsListedRegularFile(dir, name, type);
  }
  const std::map<std::string, bool> expected = {
      {"0000ABCD", true}, {"folder", false}, {"link", false}, {"fifo", false}};
  EXPECT_EQ(regular, expected);
}

struct TypeCase {
  const char* name;
  unsigned char type;
  bool regular;
};

// Where the listing cannot say (DT_UNKNOWN) the entry itself answers, its link not followed;
// otherwise the listed type answers without a look at the entry.
TEST_F(StoreListingTest, AnUnknownTypeIsLookedUpAndAKnownOneBelieved) {
  BDirectory dir(dir_.Path().c_str());
  ASSERT_EQ(dir.InitCheck(), B_OK);
  const TypeCase cases[] = {
      {"0000ABCD", DT_UNKNOWN, true}, {"link", DT_UNKNOWN, false},    {"folder", DT_UNKNOWN, false},
      {"fifo", DT_UNKNOWN, false},    {"missing", DT_UNKNOWN, false}, {"missing", DT_REG, true},
      {"0000ABCD", DT_LNK, false},    {"0000ABCD", DT_DIR, false},
  };
  for (const TypeCase& c : cases) {
    EXPECT_EQ(IsListedRegularFile(dir, c.name, c.type), c.regular)
        << c.name << " listed as " << static_cast<int>(c.type);
  }
}

}  // namespace
