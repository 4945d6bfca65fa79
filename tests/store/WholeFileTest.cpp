#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/StateFile.h"
#include "tests/storage/TempDir.h"

namespace {

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }
  std::string Path(const char* leaf) const { return dir_ / leaf; }
  void Write(const char* leaf, const std::string& bytes) const { dir_.Write(leaf, bytes); }
  int Entries() const {
    int entries = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir_.Path())) {
      (void)item;
      ++entries;
    }
    return entries;
  }

  TempDir dir_;
};

struct LoadCase {
  const char* label;
  const char* leaf;  // in a folder holding "file" (10 bytes), "link" to it, "fifo" and "folder"
  size_t limit;
  bool followLinks;
  status_t expected;
};

class LoadWholeFileCases : public WholeFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadWholeFileCases, ReadsOnlyARegularFileWithinItsLimit) {
  const LoadCase& c = GetParam();
  Write("file", "0123456789");
  ASSERT_EQ(symlink("file", Path("link").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(Path("folder")));

  std::string bytes = "left from before";
  const status_t status = LoadWholeFile(Path(c.leaf), c.limit, c.followLinks, &bytes);
  if (c.expected == B_OK) {
    EXPECT_EQ(status, B_OK);
    EXPECT_EQ(bytes, "0123456789");
  } else {
    EXPECT_NE(status, B_OK);
    if (c.expected != B_ERROR) {
      EXPECT_EQ(status, c.expected);
    }
    EXPECT_TRUE(bytes.empty());
  }
}

// B_ERROR stands for any error the system gives.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadWholeFileCases,
    ::testing::Values(LoadCase{"file_at_its_limit", "file", 10, false, B_OK},
                      LoadCase{"file_past_its_limit", "file", 9, false, B_BAD_DATA},
                      LoadCase{"link_followed", "link", 10, true, B_OK},
                      LoadCase{"link_not_followed", "link", 10, false, B_ERROR},
                      LoadCase{"missing", "none", 10, true, B_ENTRY_NOT_FOUND},
                      LoadCase{"fifo", "fifo", 10, true, B_BAD_DATA},
                      LoadCase{"folder", "folder", 10, true, B_BAD_DATA}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WholeFileTest, LoadReadsAFileLargerThanOneReadWhole) {
  std::string large(100000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  Write("large", large);
  std::string bytes;
  ASSERT_EQ(LoadWholeFile(Path("large"), large.size(), false, &bytes), B_OK);
  EXPECT_EQ(bytes, large);
  EXPECT_EQ(LoadWholeFile(Path("large"), large.size() - 1, false, &bytes), B_BAD_DATA);
}

TEST_F(WholeFileTest, SaveReplacesTheFileOwnerOnlyAndLeavesNothingElse) {
  const mode_t oldMask = umask(0);
  Write("state", std::string(5000, 'o'));
  ASSERT_EQ(chmod(Path("state").c_str(), 0644), 0);
  EXPECT_EQ(SaveWholeFile(Path("state"), "new"), B_OK);
  umask(oldMask);
  std::string bytes;
  ASSERT_EQ(LoadWholeFile(Path("state"), 100, false, &bytes), B_OK);
  EXPECT_EQ(bytes, "new");
  struct stat st;
  ASSERT_EQ(stat(Path("state").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Entries(), 1);
}

TEST_F(WholeFileTest, SaveThatCannotReplaceLeavesWhatStoodAndNoTemporaryFile) {
  ASSERT_TRUE(std::filesystem::create_directory(Path("folder")));
  EXPECT_NE(SaveWholeFile(Path("folder"), "bytes"), B_OK);
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
  EXPECT_EQ(Entries(), 1);
  EXPECT_NE(SaveWholeFile(Path("no such folder/file"), "bytes"), B_OK);
  EXPECT_EQ(Entries(), 1);
}

}  // namespace
