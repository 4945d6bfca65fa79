// BFile open modes, and unnamed files that appear whole or not at all.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/UnnamedLink.h"

namespace {

// Checks BFile's open modes, positions and refusals, then files that are written without a name
// and published later. Contents reads through a second, fresh open, so it sees what has reached
// the file while the writer is still open; it gives "<missing>" when the open fails and "<error>"
// when the read does. The unnamed tests create a file through a BDirectory, fill it, and then give
// it a name with Publish. They run once for each way of linking.
std::string Contents(const std::string& path) {
  BFile file(path.c_str(), B_READ_ONLY);
  if (file.InitCheck() != B_OK) return "<missing>";
  char buffer[256];
  const ssize_t n = file.Read(buffer, sizeof buffer);
  return n < 0 ? "<error>" : std::string(buffer, static_cast<size_t>(n));
}

TEST(FileTest, OpenModes) {
  struct Case {
    const char* what;
    uint32 mode;
    bool exists;
    status_t open;
    const char* afterWritingNew;  // contents after writing "new", or null when not writable
  };
  // Existing files start as "oldfile". Writing three bytes at the start gives "newfile", erasing
  // first gives "new", and opening at the end gives "oldfilenew".
  const std::vector<Case> cases = {
      {"read only", B_READ_ONLY, true, B_OK, nullptr},
      {"read only, missing", B_READ_ONLY, false, B_ENTRY_NOT_FOUND, nullptr},
      {"write only keeps the rest", B_WRITE_ONLY, true, B_OK, "newfile"},
      {"create on a missing file", B_READ_WRITE | B_CREATE_FILE, false, B_OK, "new"},
      {"fail if exists, missing", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, false, B_OK,
       "new"},
      {"fail if exists, existing", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, true,
       B_FILE_EXISTS, nullptr},
      {"erase", B_WRITE_ONLY | B_ERASE_FILE, true, B_OK, "new"},
      {"open at end", B_WRITE_ONLY | B_OPEN_AT_END, true, B_OK, "oldfilenew"},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case keeps one mode's file from deciding the result of the next.
    TempDir dir;
    const std::string path = dir / "f";
    if (c.exists) dir.Write("f", "oldfile");
    BFile file(path.c_str(), c.mode);
    ASSERT_EQ(c.open, file.InitCheck()) << c.what;
    if (c.open != B_OK) {
      // An open refused because the file exists must not have truncated or changed it.
      if (c.exists) {
        EXPECT_EQ("oldfile", Contents(path)) << c.what;
      }
      continue;
    }
    EXPECT_EQ(c.afterWritingNew != nullptr, file.IsWritable()) << c.what;
    if (c.afterWritingNew == nullptr) {
      // Writing to a file opened for reading fails with a negative result and leaves the data
      // alone.
      EXPECT_LT(file.Write("new", 3), 0) << c.what;
      EXPECT_EQ("oldfile", Contents(path)) << c.what;
    } else {
      EXPECT_EQ(3, file.Write("new", 3)) << c.what;
      EXPECT_EQ(c.afterWritingNew, Contents(path)) << c.what;
    }
  }
}

TEST(FileTest, PositionsSizesAndTheWrongKindsOfNode) {
  TempDir dir;
  BFile file((dir / "f").c_str(), B_READ_WRITE | B_CREATE_FILE);
  ASSERT_EQ(10, file.Write("0123456789", 10));
  EXPECT_EQ(10, file.Position());
  EXPECT_EQ(2, file.Seek(2, SEEK_SET));
  char buffer[4];
  // Read starts at the position set by Seek, so three bytes from 2 are "234".
  EXPECT_EQ(3, file.Read(buffer, 3));
  EXPECT_EQ("234", std::string(buffer, 3));
  // Only bytes 8 and 9 remain of the ten, so a request for four is cut short to 2 and is no error.
  EXPECT_EQ(2, file.ReadAt(8, buffer, 4));
  ASSERT_EQ(B_OK, file.SetSize(4));
  off_t size = 0;
  ASSERT_EQ(B_OK, file.GetSize(&size));
  EXPECT_EQ(4, size);

  EXPECT_EQ(B_IS_A_DIRECTORY, BFile(dir.Path().c_str(), B_READ_ONLY).InitCheck());
  // A FIFO where a file is expected must not hang the reader.
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
  BFile fifo((dir / "fifo").c_str(), B_READ_ONLY);
  // Nobody writes to the FIFO, so either outcome is accepted, a refused open or a read that brings
  // no data, as long as neither blocks.
  if (fifo.InitCheck() == B_OK) {
    EXPECT_LE(fifo.Read(buffer, sizeof buffer), 0);
  }
}

// Opening through an entry or a reference checks what opening by path checks.
TEST(FileTest, OpeningFromAnEntryOrReferenceChecksLikeAPath) {
  TempDir dir;
  const std::string file = dir.Write("AREA/msg", "text");
  struct Case {
    const char* what;
    std::string path;
    uint32 mode;
    status_t status;
  };
  // The missing file lies in an existing directory, so its entry is still valid and the failure
  // comes from BFile. The last case adds an unknown bit to a valid mode, which must be refused and
  // not ignored.
  const std::vector<Case> cases = {
      {"file", file, B_READ_ONLY, B_OK},
      {"file for writing", file, B_READ_WRITE, B_OK},
      {"directory", dir / "AREA", B_READ_ONLY, B_IS_A_DIRECTORY},
      {"missing file", dir / "AREA/none", B_READ_ONLY, B_ENTRY_NOT_FOUND},
      {"unknown mode bits", file, B_READ_ONLY | 0x40000000u, B_BAD_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.status, BFile(c.path.c_str(), c.mode).InitCheck());
    const BEntry entry(c.path.c_str());
    ASSERT_EQ(B_OK, entry.InitCheck());
    BFile fromEntry(&entry, c.mode);
    EXPECT_EQ(c.status, fromEntry.InitCheck());
    entry_ref ref;
    // A reference is taken for existing nodes, so the missing file is tried by path and by entry.
    if (entry.Exists()) {
      ASSERT_EQ(B_OK, entry.GetRef(&ref));
      EXPECT_EQ(c.status, BFile(&ref, c.mode).InitCheck());
    }
    if (c.status == B_OK) {
      char buffer[8];
      EXPECT_EQ(4, fromEntry.Read(buffer, sizeof buffer));
    }
  }
  const BEntry unset;
  // The error of an entry that was never set is passed on by the file.
  EXPECT_EQ(B_NO_INIT, BFile(&unset, B_READ_ONLY).InitCheck());
}

// Unnamed files are named by their descriptor where the kernel allows it, through /proc
// elsewhere; both ways must give the same results.
class UnnamedFileTest : public ::testing::TestWithParam<bool> {
 protected:
  // The switch outlives the fixture object, so TearDown turns it off again; otherwise later tests
  // would keep linking through /proc.
  void SetUp() override { storage_detail::LinkThroughProcForTesting(GetParam()); }
  void TearDown() override { storage_detail::LinkThroughProcForTesting(false); }
};

TEST_P(UnnamedFileTest, AppearsWholeWhenPublished) {
  TempDir dir;
  BDirectory area(dir.Path().c_str());
  BFile file;
  ASSERT_EQ(B_OK, area.CreateUnnamedFile(&file));
  EXPECT_TRUE(file.IsUnnamed());
  ASSERT_EQ(5, file.Write("hello", 5));
  file.BeginAttrBatch();
  ASSERT_EQ(14, file.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/Fido-msg", 14));
  ASSERT_EQ(4, file.WriteAttr("Fido:To", 'CSTR', 0, "Ann", 4));
  // The time is set after the data, because a later write would move it to now.
  ASSERT_EQ(B_OK, file.SetModificationTime(1000000000));
  // Until it is published the file has no entry in the directory, so the count is 0.
  EXPECT_EQ(0, area.CountEntries());

  ASSERT_EQ(B_OK, file.Publish(&area, "00000001"));
  EXPECT_FALSE(file.IsUnnamed());
  EXPECT_EQ("hello", Contents(dir / "00000001"));
  char type[32] = {};
  // The type written with 14 bytes is stored without its null, as 13, and must be in place once
  // the file has its name.
  EXPECT_EQ(13, getxattr((dir / "00000001").c_str(), "user.mime_type", type, sizeof type));
  BNode node((dir / "00000001").c_str());
  char to[8];
  EXPECT_EQ(4, node.ReadAttr("Fido:To", 'CSTR', 0, to, sizeof to));
  time_t mtime = 0;
  node.GetModificationTime(&mtime);
  EXPECT_EQ(1000000000, mtime);
  // Publishing works once: a file that already has a name is refused a second one.
  EXPECT_EQ(B_NOT_ALLOWED, file.Publish(&area, "again"));
}

TEST_P(UnnamedFileTest, PublishingOverATakenNameFailsAndLeavesItIntact) {
  TempDir dir;
  dir.Write("00000001", "the first message");
  BDirectory area(dir.Path().c_str());
  BFile file;
  ASSERT_EQ(B_OK, area.CreateUnnamedFile(&file));
  ASSERT_EQ(6, file.Write("second", 6));
  EXPECT_EQ(B_FILE_EXISTS, file.Publish(&area, "00000001"));
  EXPECT_EQ("the first message", Contents(dir / "00000001"));
  // A failed Publish leaves the file unnamed with its data, so it can be retried under another
  // name.
  EXPECT_TRUE(file.IsUnnamed());
  // The unnamed file may still go elsewhere, and vanishes if it never does.
  ASSERT_EQ(B_OK, file.Publish(&area, "00000002"));
  EXPECT_EQ("second", Contents(dir / "00000002"));
  BFile abandoned;
  ASSERT_EQ(B_OK, area.CreateUnnamedFile(&abandoned));
  abandoned.Unset();
  // The two are 00000001 and 00000002; the abandoned file left no entry behind.
  EXPECT_EQ(2, area.CountEntries());
}

INSTANTIATE_TEST_SUITE_P(LinkWays, UnnamedFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The suffix shows in the test name which way of linking failed.
                           return info.param ? "ThroughProc" : "ByDescriptor";
                         });

}  // namespace
