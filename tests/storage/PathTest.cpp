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

// A reference resolves to the path of its directory and name, without a link at the end being
// followed unless asked for; a directory that is not one any more, or a bad name, is refused.
TEST(EntryRefTest, ResolvesToItsDirectoryAndNameOrFails) {
  TempDir dir;
  dir.Write("AREA/00000001", "text");
  ASSERT_EQ(0, symlink("00000001", (dir / "AREA/link").c_str()));
  dir.Write("plain", "not a directory");
  struct stat area;
  ASSERT_EQ(0, stat((dir / "AREA").c_str(), &area));
  struct Case {
    const char* what;
    entry_ref ref;
    bool traverse;
    status_t status;
    std::string path;  // when resolved
    const char* name;
  };
  const std::string areaPath = dir / "AREA";
  const std::vector<Case> cases = {
      {"file", entry_ref(area.st_dev, area.st_ino, "00000001", areaPath), false, B_OK,
       areaPath + "/00000001", "00000001"},
      {"missing file", entry_ref(area.st_dev, area.st_ino, "00000002", areaPath), false, B_OK,
       areaPath + "/00000002", "00000002"},
      {"link kept", entry_ref(area.st_dev, area.st_ino, "link", areaPath), false, B_OK,
       areaPath + "/link", "link"},
      {"link followed", entry_ref(area.st_dev, area.st_ino, "link", areaPath), true, B_OK,
       areaPath + "/00000001", "00000001"},
      {"unnormalised directory path",
       entry_ref(area.st_dev, area.st_ino, "00000001", dir.Path() + "/./x/../AREA/"), false, B_OK,
       areaPath + "/00000001", "00000001"},
      {"in the root", entry_ref(0, 0, "tmp", "/"), false, B_OK, "/tmp", "tmp"},
      {"directory is a file", entry_ref(0, 0, "x", dir / "plain"), false, B_NOT_A_DIRECTORY, "",
       nullptr},
      {"directory missing", entry_ref(0, 0, "x", dir / "gone"), false, B_ENTRY_NOT_FOUND, "",
       nullptr},
      {"name with a slash", entry_ref(area.st_dev, area.st_ino, "a/b", areaPath), false,
       B_BAD_VALUE, "", nullptr},
      {"dot dot", entry_ref(area.st_dev, area.st_ino, "..", areaPath), false, B_BAD_VALUE, "",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BEntry entry(&c.ref, c.traverse);
    EXPECT_EQ(c.status, entry.InitCheck());
    if (c.status != B_OK) continue;
    BPath path;
    ASSERT_EQ(B_OK, entry.GetPath(&path));
    EXPECT_EQ(c.path, path.Path());
    EXPECT_STREQ(c.name, entry.Name());
    BEntry parent;
    ASSERT_EQ(B_OK, entry.GetParent(&parent));
    BPath parentPath(&parent);
    EXPECT_EQ(c.ref.directoryPath == "/" ? "/" : areaPath, parentPath.Path());
  }
}

}  // namespace
