// Attributes through BNode: replace, cut to the buffer, missing is an error, removing a missing
// one is not, names and type codes exact, the file type visible to desktop tools, damage.

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "storage/AttrRecord.h"
#include "storage/Directory.h"
#include "storage/File.h"
#include "storage/Node.h"

namespace {

std::string Raw(const std::string& path, const char* name) {
  char buffer[65536];
  const ssize_t n = getxattr(path.c_str(), name, buffer, sizeof buffer);
  return n < 0 ? std::string("<none>") : std::string(buffer, static_cast<size_t>(n));
}

std::string ReadAll(const BNode& node, const char* name, type_code* type = nullptr) {
  attr_info info;
  if (node.GetAttrInfo(name, &info) != B_OK) return "<none>";
  if (type != nullptr) *type = info.type;
  std::string value(static_cast<size_t>(info.size), '?');
  const ssize_t n = node.ReadAttr(name, info.type, 0, value.data(), value.size());
  return n < 0 ? "<error>" : value.substr(0, static_cast<size_t>(n));
}

class NodeAttrTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.Write("msg");
};

TEST_F(NodeAttrTest, ValuesNamesAndTypesComeBackExactlyAfterReopening) {
  struct Case {
    std::string name;
    type_code type;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"Fido:From", 'CSTR', std::string("Joe Bloggs\0", 11)},
      {"Fido:FromF", 'RAWT', std::string("\x02\x00\x59\x01\x02\x00\x09\x00", 8)},
      {"Fido:Flags", 'SHRT', std::string("\x05\x00", 2)},
      {"BEOS:TYPE", 'MIME', std::string("text/Fido-msg\0", 14)},
      {"name with spaces and \xc3\xa4", 0x01020304, "odd type code"},
      {std::string(B_ATTR_NAME_LENGTH - 1, 'n'), 'RAWT', "longest name"},
      {"empty", 'RAWT', ""},
      {"binary", 'RAWT', std::string("\0\xff\0\x80", 4)},
  };
  {
    BNode node(file.c_str());
    ASSERT_EQ(B_OK, node.InitCheck());
    for (const Case& c : cases)
      EXPECT_EQ(static_cast<ssize_t>(c.value.size()),
                node.WriteAttr(c.name.c_str(), c.type, 0, c.value.data(), c.value.size()))
          << c.name;
  }
  BNode node(file.c_str());
  for (const Case& c : cases) {
    type_code type = 0;
    EXPECT_EQ(c.value, ReadAll(node, c.name.c_str(), &type)) << c.name;
    EXPECT_EQ(c.type, type) << c.name;
  }
}

TEST_F(NodeAttrTest, WritingReplacesTheWholeValueAndItsType) {
  BNode node(file.c_str());
  const std::string longer = "a much longer subject line";
  ASSERT_EQ(static_cast<ssize_t>(longer.size()),
            node.WriteAttr("Fido:Subject", 'CSTR', 0, longer.data(), longer.size()));
  ASSERT_EQ(2, node.WriteAttr("Fido:Subject", 'RAWT', 0, "hi", 2));
  type_code type = 0;
  EXPECT_EQ("hi", ReadAll(node, "Fido:Subject", &type));
  EXPECT_EQ(static_cast<type_code>('RAWT'), type);
}

TEST_F(NodeAttrTest, ReadingCutsToTheBufferAndLeavesTheRestAlone) {
  BNode node(file.c_str());
  const std::string from(70, 'x');
  ASSERT_EQ(71, node.WriteAttr("Fido:From", 'CSTR', 0, from.c_str(), from.size() + 1));
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(60, node.ReadAttr("Fido:From", 'CSTR', 0, buffer, 60));
  EXPECT_EQ(std::string(60, 'x'), std::string(buffer, 60));
  EXPECT_EQ(std::string(4, '#'), std::string(buffer + 60, 4));
  // The type code is not checked on reading.
  EXPECT_EQ(60, node.ReadAttr("Fido:From", 'RAWT', 0, buffer, 60));
}

TEST_F(NodeAttrTest, MissingIsAnErrorButRemovingAMissingOneIsNot) {
  BNode node(file.c_str());
  char buffer[16];
  EXPECT_EQ(B_ENTRY_NOT_FOUND, node.ReadAttr("Fido:Reply", 'CSTR', 0, buffer, sizeof buffer));
  attr_info info;
  EXPECT_EQ(B_ENTRY_NOT_FOUND, node.GetAttrInfo("Fido:Reply", &info));
  EXPECT_EQ(B_OK, node.RemoveAttr("Fido:Reply"));
  ASSERT_EQ(2, node.WriteAttr("Fido:Reply", 'CSTR', 0, "r", 2));
  ASSERT_EQ(2, node.WriteAttr("Fido:Keep", 'CSTR', 0, "k", 2));
  EXPECT_EQ(B_OK, node.RemoveAttr("Fido:Reply"));
  EXPECT_EQ(B_ENTRY_NOT_FOUND, node.ReadAttr("Fido:Reply", 'CSTR', 0, buffer, sizeof buffer));
  EXPECT_EQ(std::string("k\0", 2), ReadAll(node, "Fido:Keep"));
  // The type too, and the last attribute leaves no empty record behind.
  ASSERT_EQ(11, node.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/plain", 11));
  EXPECT_EQ(B_OK, node.RemoveAttr("BEOS:TYPE"));
  EXPECT_EQ(B_OK, node.RemoveAttr("Fido:Keep"));
  EXPECT_EQ("<none>", Raw(file, AttrRecord::kXattrName));
  EXPECT_EQ("<none>", Raw(file, "user.mime_type"));
}

TEST_F(NodeAttrTest, BadArgumentsAreRefused) {
  BNode node(file.c_str());
  char buffer[4];
  EXPECT_EQ(B_BAD_VALUE, node.WriteAttr("a", 'CSTR', 1, "x", 2));
  EXPECT_EQ(B_BAD_VALUE, node.ReadAttr("a", 'CSTR', 1, buffer, sizeof buffer));
  EXPECT_EQ(B_BAD_VALUE, node.WriteAttr("", 'CSTR', 0, "x", 2));
  const std::string tooLong(B_ATTR_NAME_LENGTH, 'n');
  EXPECT_EQ(B_BAD_VALUE, node.WriteAttr(tooLong.c_str(), 'CSTR', 0, "x", 2));
  BNode unset;
  EXPECT_EQ(B_NO_INIT, unset.WriteAttr("a", 'CSTR', 0, "x", 2));
  EXPECT_EQ(B_NO_INIT, unset.ReadAttr("a", 'CSTR', 0, buffer, sizeof buffer));
}

TEST_F(NodeAttrTest, NamesAreWalkedOnceEachAndRewindStartsAgain) {
  BNode node(file.c_str());
  std::set<std::string> written;
  for (int i = 0; i < 120; i++) {
    const std::string name = "attr:" + std::to_string(i);
    ASSERT_EQ(4, node.WriteAttr(name.c_str(), 'LONG', 0, &i, 4));
    written.insert(name);
  }
  ASSERT_EQ(14, node.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/Fido-msg", 14));
  written.insert("BEOS:TYPE");
  for (int round = 0; round < 2; round++) {
    std::multiset<std::string> seen;
    char name[B_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(name) == B_OK) seen.insert(name);
    EXPECT_EQ(B_ENTRY_NOT_FOUND, node.GetNextAttrName(name));
    EXPECT_EQ(std::multiset<std::string>(written.begin(), written.end()), seen);
    node.RewindAttrs();
  }
  int32 value = 0;
  EXPECT_EQ(4, node.ReadAttr("attr:77", 'LONG', 0, &value, 4));
  EXPECT_EQ(77, value);
}

TEST_F(NodeAttrTest, FileTypeIsTheFreedesktopAttributeBothWays) {
  {
    BNode node(file.c_str());
    ASSERT_EQ(14, node.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/Fido-msg", 14));
  }
  EXPECT_EQ("text/Fido-msg", Raw(file, "user.mime_type"));
  EXPECT_EQ("<none>", Raw(file, AttrRecord::kXattrName));

  // A type set by a desktop tool reads as the file type, with its NUL.
  const std::string other = dir.Write("other");
  ASSERT_EQ(0, setxattr(other.c_str(), "user.mime_type", "text/plain", 10, 0));
  BNode node(other.c_str());
  type_code type = 0;
  EXPECT_EQ(std::string("text/plain\0", 11), ReadAll(node, "BEOS:TYPE", &type));
  EXPECT_EQ(static_cast<type_code>('MIME'), type);

  // A value that is no plain MIME text is kept exactly, and the desktop form goes away.
  ASSERT_EQ(3, node.WriteAttr("BEOS:TYPE", 'RAWT', 0, "a\0b", 3));
  EXPECT_EQ("<none>", Raw(other, "user.mime_type"));
  EXPECT_EQ(std::string("a\0b", 3), ReadAll(node, "BEOS:TYPE", &type));
  EXPECT_EQ(static_cast<type_code>('RAWT'), type);
  ASSERT_EQ(11, node.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/x-foo", 11));
  EXPECT_EQ("text/x-foo", Raw(other, "user.mime_type"));
  std::vector<std::string> names;
  ASSERT_EQ(B_OK, node.GetAttrNames(&names));
  EXPECT_EQ(std::vector<std::string>{"BEOS:TYPE"}, names);
}

TEST_F(NodeAttrTest, BatchReachesTheFileOnlyWhenItEnds) {
  BNode node(file.c_str());
  node.BeginAttrBatch();
  ASSERT_EQ(4, node.WriteAttr("Fido:To", 'CSTR', 0, "Ann", 4));
  ASSERT_EQ(14, node.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/Fido-msg", 14));
  EXPECT_EQ(std::string("Ann\0", 4), ReadAll(node, "Fido:To"));
  EXPECT_EQ("<none>", Raw(file, AttrRecord::kXattrName));
  EXPECT_EQ("<none>", Raw(file, "user.mime_type"));
  ASSERT_EQ(B_OK, node.EndAttrBatch());
  BNode other(file.c_str());
  EXPECT_EQ(std::string("Ann\0", 4), ReadAll(other, "Fido:To"));
  EXPECT_EQ("text/Fido-msg", Raw(file, "user.mime_type"));
}

TEST_F(NodeAttrTest, ARemovalInABatchHoldsAgainstAValueItsSnapshotLacked) {
  struct Case {
    const char* what;
    const char* name;
    type_code type;
    std::string value;
    const char* xattr;  // where the value lands on the file
    bool removeBeforeTheWrite;
  };
  const std::vector<Case> cases = {
      {"record attribute written after the snapshot", "Fido:Flags", 'SHRT',
       std::string("\x05\x00", 2), AttrRecord::kXattrName, false},
      {"record attribute written after the removal", "Fido:Flags", 'SHRT',
       std::string("\x05\x00", 2), AttrRecord::kXattrName, true},
      {"file type written after the snapshot", "BEOS:TYPE", 'MIME',
       std::string("text/Fido-msg\0", 14), "user.mime_type", false},
      {"file type written after the removal", "BEOS:TYPE", 'MIME',
       std::string("text/Fido-msg\0", 14), "user.mime_type", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write(std::string("batch-") + std::to_string(&c - &cases[0]));
    BNode a(path.c_str());
    BNode b(path.c_str());
    ASSERT_EQ(2, a.WriteAttr("Fido:To", 'CSTR', 0, "A", 2));
    b.BeginAttrBatch();
    // B's snapshot is taken here, without the attribute.
    EXPECT_EQ(std::string("A\0", 2), ReadAll(b, "Fido:To"));
    ASSERT_EQ(2, b.WriteAttr("Fido:Subject", 'CSTR', 0, "S", 2));
    if (c.removeBeforeTheWrite) {
      EXPECT_EQ(B_OK, b.RemoveAttr(c.name));
    }
    ASSERT_EQ(static_cast<ssize_t>(c.value.size()),
              a.WriteAttr(c.name, c.type, 0, c.value.data(), c.value.size()));
    if (!c.removeBeforeTheWrite) {
      EXPECT_EQ(B_OK, b.RemoveAttr(c.name));
    }
    ASSERT_EQ(B_OK, b.EndAttrBatch());

    BNode fresh(path.c_str());
    EXPECT_EQ("<none>", ReadAll(fresh, c.name));
    // Desktop tools must not find the type either.
    if (std::strcmp(c.xattr, "user.mime_type") == 0) {
      EXPECT_EQ("<none>", Raw(path, c.xattr));
    }
    // What the two nodes wrote besides is all there.
    EXPECT_EQ(std::string("A\0", 2), ReadAll(fresh, "Fido:To"));
    EXPECT_EQ(std::string("S\0", 2), ReadAll(fresh, "Fido:Subject"));
  }
}

TEST_F(NodeAttrTest, AnOpenNodeSeesWhatAnotherNodeWrote) {
  BNode reader(file.c_str());
  BNode writer(file.c_str());
  ASSERT_EQ(2, writer.WriteAttr("Fido:Flags", 'SHRT', 0, "\x01\x00", 2));
  EXPECT_EQ(std::string("\x01\x00", 2), ReadAll(reader, "Fido:Flags"));
  ASSERT_EQ(2, writer.WriteAttr("Fido:Flags", 'SHRT', 0, "\x03\x00", 2));
  EXPECT_EQ(std::string("\x03\x00", 2), ReadAll(reader, "Fido:Flags"));
  // And a write through the first node keeps what the second one wrote.
  ASSERT_EQ(2, reader.WriteAttr("Fido:To", 'CSTR', 0, "B", 2));
  ASSERT_EQ(2, writer.WriteAttr("Fido:From", 'CSTR', 0, "C", 2));
  BNode fresh(file.c_str());
  EXPECT_EQ(std::string("B\0", 2), ReadAll(fresh, "Fido:To"));
  EXPECT_EQ(std::string("C\0", 2), ReadAll(fresh, "Fido:From"));
  EXPECT_EQ(std::string("\x03\x00", 2), ReadAll(fresh, "Fido:Flags"));
}

// GCC 12 takes a string concatenation inside the standard library for an overlapping copy
// (-Wrestrict); it is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST_F(NodeAttrTest, WritersOfOtherAttributesOfTheSameFileLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([this, t] {
      BNode node(file.c_str());
      for (int i = 0; i < kEach; i++) {
        const std::string name = "t" + std::to_string(t) + ":" + std::to_string(i);
        if (i % 2 == 0) {
          node.WriteAttr(name.c_str(), 'LONG', 0, &i, 4);
        } else {
          node.BeginAttrBatch();
          node.WriteAttr(name.c_str(), 'LONG', 0, &i, 4);
          node.EndAttrBatch();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  BNode node(file.c_str());
  std::vector<std::string> names;
  ASSERT_EQ(B_OK, node.GetAttrNames(&names));
  EXPECT_EQ(static_cast<size_t>(kThreads * kEach), names.size());
}
#pragma GCC diagnostic pop

TEST_F(NodeAttrTest, DirectoriesCarryAttributesToo) {
  BDirectory area;
  BDirectory root(dir.Path().c_str());
  ASSERT_EQ(B_OK, root.CreateDirectory("AREA.ONE", &area));
  ASSERT_EQ(8, area.WriteAttr("Fido:ExportTo", 'RAWT', 0, "\x02\x00\x01\x00\x02\x00\x00\x00", 8));
  BNode again((dir / "AREA.ONE").c_str());
  EXPECT_EQ(std::string("\x02\x00\x01\x00\x02\x00\x00\x00", 8), ReadAll(again, "Fido:ExportTo"));
}

TEST_F(NodeAttrTest, ADamagedRecordIsAnErrorAndIsNeverOverwritten) {
  BNode node(file.c_str());
  ASSERT_EQ(2, node.WriteAttr("Fido:From", 'CSTR', 0, "A", 2));
  ASSERT_EQ(2, node.WriteAttr("Fido:To", 'CSTR', 0, "B", 2));
  std::string damaged = Raw(file, AttrRecord::kXattrName);
  damaged[damaged.size() - 1] ^= 0x20;
  ASSERT_EQ(0, setxattr(file.c_str(), AttrRecord::kXattrName, damaged.data(), damaged.size(), 0));

  char buffer[8];
  EXPECT_EQ(B_BAD_DATA, node.ReadAttr("Fido:From", 'CSTR', 0, buffer, sizeof buffer));
  attr_info info;
  EXPECT_EQ(B_BAD_DATA, node.GetAttrInfo("Fido:To", &info));
  EXPECT_EQ(B_BAD_DATA, node.WriteAttr("Fido:Subject", 'CSTR', 0, "S", 2));
  EXPECT_EQ(B_BAD_DATA, node.RemoveAttr("Fido:From"));
  node.RewindAttrs();
  EXPECT_EQ(B_BAD_DATA, node.GetNextAttrName(buffer));
  node.BeginAttrBatch();
  EXPECT_EQ(B_BAD_DATA, node.WriteAttr("Fido:Subject", 'CSTR', 0, "S", 2));
  EXPECT_EQ(B_OK, node.EndAttrBatch());
  EXPECT_EQ(damaged, Raw(file, AttrRecord::kXattrName));

  // The file type is kept apart and stays usable.
  EXPECT_EQ(14, node.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/Fido-msg", 14));
  EXPECT_EQ(std::string("text/Fido-msg\0", 14), ReadAll(node, "BEOS:TYPE"));
  EXPECT_EQ(damaged, Raw(file, AttrRecord::kXattrName));
}

TEST_F(NodeAttrTest, HostileRecordsPlantedOnAFileGiveErrorsNotCrashes) {
  const std::vector<std::string> planted = {
      "",
      "MBKA",
      std::string("MBKA\x01\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00", 20),
      std::string(3000, '\xff'),
  };
  for (const std::string& bytes : planted) {
    ASSERT_EQ(0, setxattr(file.c_str(), AttrRecord::kXattrName, bytes.data(), bytes.size(), 0));
    BNode node(file.c_str());
    char buffer[8];
    EXPECT_EQ(B_BAD_DATA, node.ReadAttr("x", 'CSTR', 0, buffer, sizeof buffer)) << bytes.size();
    std::vector<std::string> names;
    EXPECT_EQ(B_BAD_DATA, node.GetAttrNames(&names));
  }
}

}  // namespace
