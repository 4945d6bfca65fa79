// BPath composition and normalisation, and entry references that resolve by path.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "app/Message.h"
#include "storage/Entry.h"
#include "storage/Path.h"

namespace {

TEST(PathTest, ComposesAndNormalises) {
  struct Case {
    const char* dir;
    const char* leaf;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"/a/b", nullptr, "/a/b"},
      {"/a/b/", nullptr, "/a/b"},
      {"//a///b//", nullptr, "/a/b"},
      {"/a/./b/.", nullptr, "/a/b"},
      {"/a/b/../c", nullptr, "/a/c"},
      {"/../..", nullptr, "/"},
      {"/", nullptr, "/"},
      {"/a", "b/c", "/a/b/c"},
      {"/a", "../b", "/b"},
      {"/a", "", "/a"},
  };
  for (const Case& c : cases) {
    BPath path(c.dir, c.leaf);
    ASSERT_EQ(B_OK, path.InitCheck()) << c.dir;
    EXPECT_STREQ(c.expected, path.Path()) << c.dir << " + " << (c.leaf ? c.leaf : "(none)");
  }
}

TEST(PathTest, RelativePathsStartAtTheCurrentDirectory) {
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  BPath path("x/y");
  EXPECT_EQ(std::string(cwd) + "/x/y", path.Path());
}

TEST(PathTest, LeafParentAppendAndRefusals) {
  BPath path("/mail/AREA/0000001");
  EXPECT_STREQ("0000001", path.Leaf());
  BPath parent;
  ASSERT_EQ(B_OK, path.GetParent(&parent));
  EXPECT_STREQ("/mail/AREA", parent.Path());
  ASSERT_EQ(B_OK, parent.Append("../OTHER/x"));
  EXPECT_STREQ("/mail/OTHER/x", parent.Path());
  EXPECT_EQ(B_BAD_VALUE, parent.Append("/abs"));
  BPath root("/");
  EXPECT_EQ(B_ENTRY_NOT_FOUND, root.GetParent(&parent));
  EXPECT_EQ(B_BAD_VALUE, BPath("/a", "/b").InitCheck());
  EXPECT_EQ(B_BAD_VALUE, BPath(static_cast<const char*>(nullptr)).InitCheck());
  EXPECT_EQ(nullptr, BPath().Path());
  EXPECT_TRUE(BPath("/a/../b") == "/b");
}

TEST(EntryRefTest, SurvivesFlatteningAndResolvesAgain) {
  TempDir dir;
  const std::string file = dir.Write("AREA/00000001");
  entry_ref ref;
  ASSERT_EQ(B_OK, get_ref_for_path(file.c_str(), &ref));
  BMessage settings;
  settings.AddRef("refs", &ref);
  const std::vector<char> bytes = settings.Flatten();

  BMessage restored;
  ASSERT_EQ(B_OK, restored.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())));
  entry_ref back;
  ASSERT_EQ(B_OK, restored.FindRef("refs", &back));
  EXPECT_EQ(ref, back);
  BEntry entry(&back);
  ASSERT_EQ(B_OK, entry.InitCheck());
  EXPECT_TRUE(entry.Exists());
  BPath path(&entry);
  EXPECT_EQ(file, path.Path());
}

TEST(EntryRefTest, ARefWhoseDirectoryWasReplacedDoesNotResolve) {
  TempDir dir;
  dir.Write("AREA/00000001");
  entry_ref ref;
  ASSERT_EQ(B_OK, get_ref_for_path((dir / "AREA/00000001").c_str(), &ref));
  ASSERT_EQ(0, rename((dir / "AREA").c_str(), (dir / "OLD").c_str()));
  dir.Write("AREA/00000001");  // another directory, another file, at the same path
  BEntry entry(&ref);
  EXPECT_EQ(B_ENTRY_NOT_FOUND, entry.InitCheck());
}

}  // namespace
