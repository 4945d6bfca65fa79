#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "app/Alerter.h"
#include "app/Crc32.h"
#include "app/DataIO.h"
#include "app/EntryRef.h"
#include "app/Geometry.h"
#include "app/OS.h"
#include "app/SupportDefs.h"

namespace {

TEST(Status, ErrnoMapsToKitCodes) {
  struct {
    int err;
    status_t status;
  } cases[] = {{0, B_OK},
               {ENOENT, B_ENTRY_NOT_FOUND},
               {EEXIST, B_FILE_EXISTS},
               {EACCES, B_PERMISSION_DENIED},
               {ENOMEM, B_NO_MEMORY},
               {EINVAL, B_BAD_VALUE},
               {ENOTDIR, B_NOT_A_DIRECTORY},
               {ENOSPC, B_DEVICE_FULL},
               {ENAMETOOLONG, B_NAME_TOO_LONG},
               {ENOTEMPTY, B_DIRECTORY_NOT_EMPTY},
               {EXDEV, B_CROSS_DEVICE_LINK},
               {12345, B_ERROR}};
  for (const auto& row : cases) EXPECT_EQ(status_from_errno(row.err), row.status) << row.err;
}

TEST(Status, CodesAreNegativeDistinctAndNamed) {
  const status_t codes[] = {B_ERROR,          B_NO_MEMORY,       B_BAD_VALUE,  B_BAD_TYPE,
                            B_NAME_NOT_FOUND, B_BAD_INDEX,       B_TIMED_OUT,  B_WOULD_BLOCK,
                            B_BAD_PORT_ID,    B_BAD_DATA,        B_FILE_ERROR, B_FILE_EXISTS,
                            B_FILE_NOT_FOUND, B_ENTRY_NOT_FOUND, B_NOT_INDEXED};
  for (size_t i = 0; i < std::size(codes); ++i) {
    EXPECT_LT(codes[i], 0);
    EXPECT_STRNE(strerror_status(codes[i]), "Unknown error") << codes[i];
    for (size_t j = 0; j < i; ++j) EXPECT_NE(codes[i], codes[j]);
  }
  EXPECT_STREQ(strerror_status(B_OK), "No error");
  EXPECT_STREQ(strerror_status(12345), "Unknown error");
}

TEST(Clocks, MonotonicAndWallClockAgree) {
  bigtime_t before = system_time();
  ASSERT_EQ(snooze(2000), B_OK);
  EXPECT_GE(system_time() - before, 2000);
  int64 wall = static_cast<int64>(real_time_clock());
  EXPECT_NEAR(static_cast<double>(wall), static_cast<double>(time(nullptr)), 2.0);
  EXPECT_NEAR(static_cast<double>(real_time_clock_usecs() / 1000000), static_cast<double>(wall),
              2.0);
  EXPECT_EQ(snooze(-5), B_OK);
  EXPECT_GT(find_thread(nullptr), 0);
}

TEST(Crc32, MatchesTheStandardCheckValue) {
  EXPECT_EQ(crc32_of("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_of("", 0), 0u);
  // Chained over two pieces gives the same as over the whole.
  EXPECT_EQ(crc32_of("56789", 5, crc32_of("1234", 4)), 0xCBF43926u);
}

TEST(MallocIO, ReadsWritesAndSeeksWithinBounds) {
  BMallocIO io;
  EXPECT_EQ(io.Write("hello", 5), 5);
  EXPECT_EQ(io.WriteAt(8, "!", 1), 1);  // leaves a zero-filled gap
  off_t size = 0;
  io.GetSize(&size);
  EXPECT_EQ(size, 9);
  char buffer[16] = {};
  EXPECT_EQ(io.ReadAt(0, buffer, sizeof(buffer)), 9);
  EXPECT_EQ(memcmp(buffer, "hello\0\0\0!", 9), 0);
  EXPECT_EQ(io.ReadAt(9, buffer, 4), 0);
  EXPECT_EQ(io.ReadAt(-1, buffer, 4), B_BAD_VALUE);
  EXPECT_EQ(io.Seek(-2, SEEK_END), 7);
  EXPECT_EQ(io.Read(buffer, 10), 2);
  EXPECT_EQ(io.Position(), 9);
  EXPECT_EQ(io.Seek(-100, SEEK_CUR), B_BAD_VALUE);
  EXPECT_EQ(io.Position(), 9);
  EXPECT_EQ(io.SetSize(3), B_OK);
  EXPECT_EQ(io.Position(), 3);
  EXPECT_EQ(io.BufferLength(), 3u);
  EXPECT_EQ(memcmp(io.Buffer(), "hel", 3), 0);
}

TEST(EntryRef, PathsAndNames) {
  struct {
    entry_ref ref;
    const char* path;
  } cases[] = {{entry_ref(1, 2, "file", "/dir"), "/dir/file"},
               {entry_ref(1, 2, "etc", "/"), "/etc"},
               {entry_ref(1, 2, "", "/dir"), ""},
               {entry_ref(1, 2, "file", ""), ""}};
  for (const auto& row : cases) EXPECT_EQ(row.ref.Path(), row.path);
  entry_ref ref(1, 2, "old", "/d");
  EXPECT_EQ(ref.set_name("a/b"), B_BAD_VALUE);
  EXPECT_EQ(ref.set_name(""), B_BAD_VALUE);
  EXPECT_EQ(ref.set_name(nullptr), B_BAD_VALUE);
  EXPECT_EQ(ref.name, "old");
  EXPECT_EQ(ref.set_name("new"), B_OK);
  EXPECT_EQ(ref.Path(), "/d/new");
  // The path is a hint for resolving, not part of the identity.
  EXPECT_EQ(entry_ref(1, 2, "x", "/a"), entry_ref(1, 2, "x", "/b"));
  EXPECT_NE(entry_ref(1, 2, "x", "/a"), entry_ref(1, 3, "x", "/a"));
}

TEST(Geometry, RectanglesIncludeBothEdges) {
  BRect rect(0, 0, 99, 49);
  EXPECT_EQ(rect.Width(), 99);
  EXPECT_EQ(rect.IntegerWidth(), 99);
  EXPECT_TRUE(rect.Contains(BPoint(99, 49)));
  EXPECT_FALSE(rect.Contains(BPoint(100, 49)));
  EXPECT_TRUE(rect.Intersects(BRect(99, 49, 200, 200)));
  EXPECT_FALSE(rect.Intersects(BRect(100, 0, 200, 10)));
  EXPECT_EQ(rect & BRect(50, 10, 200, 20), BRect(50, 10, 99, 20));
  EXPECT_EQ(rect | BRect(-5, 0, 10, 100), BRect(-5, 0, 99, 100));
  EXPECT_EQ(BRect() | rect, rect);
  EXPECT_EQ(rect.OffsetToCopy(10, 20), BRect(10, 20, 109, 69));
  EXPECT_EQ(rect.InsetByCopy(5, 5), BRect(5, 5, 94, 44));
  EXPECT_FALSE(BRect().IsValid());
}

TEST(Alerter, WithoutAnInterfaceTakesTheFirstButtonAndSaysSo) {
  testing::internal::CaptureStdout();
  int32 chosen = CurrentAlerter()->Go("Mobek", "Overwrite?", "Yes", "No");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(chosen, 0);
  EXPECT_NE(out.find("Mobek"), std::string::npos);
  EXPECT_NE(out.find("Overwrite?"), std::string::npos);

  struct Always2 : Alerter {
    int32 Go(const char*, const char*, const char*, const char*, const char*, alert_kind) override {
      return 2;
    }
  } custom;
  SetAlerter(&custom);
  EXPECT_EQ(CurrentAlerter()->Go("t", "x", "a", "b", "c"), 2);
  SetAlerter(nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CurrentAlerter()->Go("t", "x", "a"), 0);
  testing::internal::GetCapturedStdout();
}

}  // namespace
