// BEntry: existence, links, renaming without replacing, removal, times.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "TempDir.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Path.h"

namespace {

// Checks how BEntry treats names, links, renames, moves, removal and file times, using real files
// in a temporary directory. Contents opens a path afresh and returns up to 256 bytes, or "<error>"
// when the read fails, so the tests can tell which file's data ended up under a name. An entry
// follows its file through successful renames and moves, and later steps of a test rely on that
// new place.
std::string Contents(const std::string& path) {
  BFile file(path.c_str(), B_READ_ONLY);
  char buffer[256];
  const ssize_t n = file.Read(buffer, sizeof buffer);
  return n < 0 ? "<error>" : std::string(buffer, static_cast<size_t>(n));
}

TEST(EntryTest, AnEntryNeedNotExistButItsDirectoryMust) {
  TempDir dir;
  BEntry missing((dir / "nothing").c_str());
  EXPECT_EQ(B_OK, missing.InitCheck());
  EXPECT_FALSE(missing.Exists());
  EXPECT_STREQ("nothing", missing.Name());
  BEntry orphan((dir / "no-dir/nothing").c_str());
  EXPECT_EQ(B_ENTRY_NOT_FOUND, orphan.InitCheck());
}

TEST(EntryTest, LinksAreEntriesOfTheirOwnUnlessTraversed) {
  TempDir dir;
  const std::string target = dir.Write("target", "data");
  ASSERT_EQ(0, symlink("target", (dir / "link").c_str()));
  BEntry link((dir / "link").c_str());
  EXPECT_TRUE(link.IsSymLink());
  EXPECT_STREQ("link", link.Name());
  BEntry followed((dir / "link").c_str(), true);
  EXPECT_TRUE(followed.IsFile());
  EXPECT_STREQ("target", followed.Name());
  // A link to itself can never be resolved, so following it must end with an error instead of
  // looping.
  ASSERT_EQ(0, symlink("loop", (dir / "loop").c_str()));
  EXPECT_EQ(B_LINK_LIMIT, BEntry((dir / "loop").c_str(), true).InitCheck());
}

TEST(EntryTest, RenameNeverReplacesUnlessAskedTo) {
  TempDir dir;
  dir.Write("old", "old message");
  dir.Write("taken", "someone else");
  BEntry entry((dir / "old").c_str());
  // A refused rename changes nothing: both files keep their data and the entry keeps its old name.
  EXPECT_EQ(B_FILE_EXISTS, entry.Rename("taken"));
  EXPECT_EQ("someone else", Contents(dir / "taken"));
  EXPECT_EQ("old message", Contents(dir / "old"));
  EXPECT_STREQ("old", entry.Name());

  ASSERT_EQ(B_OK, entry.Rename("000003E8"));
  EXPECT_STREQ("000003E8", entry.Name());
  EXPECT_EQ("old message", Contents(dir / "000003E8"));
  EXPECT_FALSE(BEntry((dir / "old").c_str()).Exists());
  // Rename takes a leaf name, so a slash is refused; MoveTo changes the directory.
  EXPECT_EQ(B_BAD_VALUE, entry.Rename("a/b"));

  ASSERT_EQ(B_OK, entry.Rename("taken", true));
  EXPECT_EQ("old message", Contents(dir / "taken"));
}

TEST(EntryTest, MoveToAnotherDirectoryAndRemove) {
  TempDir dir;
  dir.Write("a/msg", "m");
  BDirectory b;
  ASSERT_EQ(B_OK, BDirectory(dir.Path().c_str()).CreateDirectory("b", &b));
  BEntry entry((dir / "a/msg").c_str());
  // The leaf name is kept, so a/msg becomes b/msg, and the Remove below deletes it there.
  ASSERT_EQ(B_OK, entry.MoveTo(&b));
  EXPECT_EQ("m", Contents(dir / "b/msg"));
  ASSERT_EQ(B_OK, entry.Remove());
  EXPECT_FALSE(entry.Exists());
  EXPECT_EQ(B_ENTRY_NOT_FOUND, entry.Remove());
  BEntry parent;
  // The parent can still be found after the file is removed, since the entry keeps its directory
  // and name.
  ASSERT_EQ(B_OK, entry.GetParent(&parent));
  BPath path(&parent);
  EXPECT_EQ(dir / "b", path.Path());
}

TEST(FileTimesTest, ModificationTimeIsSettableAndCreationTimeIsTheBirth) {
  TempDir dir;
  // Taken before the file exists, this is the lower bound for its creation and change times; the
  // checks allow a second of slack either way.
  const time_t before = time(nullptr);
  const std::string path = dir.Write("msg");
  BFile file(path.c_str(), B_READ_WRITE);
  const time_t written = 946684800;  // 2000-01-01
  ASSERT_EQ(B_OK, file.SetModificationTime(written));
  time_t mtime = 0, created = 0, changed = 0;
  ASSERT_EQ(B_OK, file.GetModificationTime(&mtime));
  EXPECT_EQ(written, mtime);
  ASSERT_EQ(B_OK, file.GetCreationTime(&created));
  ASSERT_EQ(B_OK, file.GetChangeTime(&changed));
  // The birth time is now, not the back-dated modification time.
  EXPECT_GE(created, before - 1);
  EXPECT_LE(created, time(nullptr) + 1);
  // Setting the modification time back to 2000 is itself a change, so the change time stays near
  // now.
  EXPECT_GE(changed, before - 1);

  BEntry entry(path.c_str());
  ASSERT_EQ(B_OK, entry.GetModificationTime(&mtime));
  EXPECT_EQ(written, mtime);
  ASSERT_EQ(B_OK, entry.SetModificationTime(written + 60));
  ASSERT_EQ(B_OK, entry.GetModificationTime(&mtime));
  EXPECT_EQ(written + 60, mtime);
  time_t entryCreated = 0;
  ASSERT_EQ(B_OK, entry.GetCreationTime(&entryCreated));
  // Two changes of modification time, through the file and through the entry, have left the
  // creation time as it was.
  EXPECT_EQ(created, entryCreated);
}

}  // namespace
