#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/Message.h"

namespace {

entry_ref SampleRef() {
  return entry_ref(2049, 131, "Hello.msg", "/home/u/Areas/NETMAIL");
}

// One row per field type: how to add a value, and how to check it came back.
struct FieldCase {
  const char* label;
  type_code type;
  std::function<status_t(BMessage&, const char*)> add;
  std::function<void(const BMessage&, const char*)> check;
};

std::vector<FieldCase> FieldCases() {
  return {
      {"string", B_STRING_TYPE, [](BMessage& m, const char* n) { return m.AddString(n, "Grüße"); },
       [](const BMessage& m, const char* n) {
         std::string s;
         ASSERT_EQ(m.FindString(n, &s), B_OK);
         EXPECT_EQ(s, "Grüße");
       }},
      {"empty string", B_STRING_TYPE, [](BMessage& m, const char* n) { return m.AddString(n, ""); },
       [](const BMessage& m, const char* n) {
         const char* s = "x";
         ASSERT_EQ(m.FindString(n, &s), B_OK);
         EXPECT_STREQ(s, "");
       }},
      {"int8", B_INT8_TYPE, [](BMessage& m, const char* n) { return m.AddInt8(n, -128); },
       [](const BMessage& m, const char* n) {
         int8 v = 0;
         ASSERT_EQ(m.FindInt8(n, &v), B_OK);
         EXPECT_EQ(v, -128);
       }},
      {"int16", B_INT16_TYPE, [](BMessage& m, const char* n) { return m.AddInt16(n, -32000); },
       [](const BMessage& m, const char* n) {
         int16 v = 0;
         ASSERT_EQ(m.FindInt16(n, &v), B_OK);
         EXPECT_EQ(v, -32000);
       }},
      {"int32", B_INT32_TYPE, [](BMessage& m, const char* n) { return m.AddInt32(n, INT32_MIN); },
       [](const BMessage& m, const char* n) {
         int32 v = 0;
         ASSERT_EQ(m.FindInt32(n, &v), B_OK);
         EXPECT_EQ(v, INT32_MIN);
       }},
      {"int64", B_INT64_TYPE,
       [](BMessage& m, const char* n) { return m.AddInt64(n, 0x123456789abcdefLL); },
       [](const BMessage& m, const char* n) {
         int64 v = 0;
         ASSERT_EQ(m.FindInt64(n, &v), B_OK);
         EXPECT_EQ(v, 0x123456789abcdefLL);
       }},
      {"bool", B_BOOL_TYPE, [](BMessage& m, const char* n) { return m.AddBool(n, true); },
       [](const BMessage& m, const char* n) {
         bool v = false;
         ASSERT_EQ(m.FindBool(n, &v), B_OK);
         EXPECT_TRUE(v);
       }},
      {"float", B_FLOAT_TYPE, [](BMessage& m, const char* n) { return m.AddFloat(n, -1.5e-3f); },
       [](const BMessage& m, const char* n) {
         float v = 0;
         ASSERT_EQ(m.FindFloat(n, &v), B_OK);
         EXPECT_EQ(v, -1.5e-3f);
       }},
      {"double", B_DOUBLE_TYPE, [](BMessage& m, const char* n) { return m.AddDouble(n, 1e300); },
       [](const BMessage& m, const char* n) {
         double v = 0;
         ASSERT_EQ(m.FindDouble(n, &v), B_OK);
         EXPECT_EQ(v, 1e300);
       }},
      {"point", B_POINT_TYPE,
       [](BMessage& m, const char* n) { return m.AddPoint(n, BPoint(-3.25f, 7)); },
       [](const BMessage& m, const char* n) {
         BPoint v;
         ASSERT_EQ(m.FindPoint(n, &v), B_OK);
         EXPECT_EQ(v, BPoint(-3.25f, 7));
       }},
      {"rect", B_RECT_TYPE,
       [](BMessage& m, const char* n) { return m.AddRect(n, BRect(10, 20, 409.5f, 320)); },
       [](const BMessage& m, const char* n) {
         BRect v;
         ASSERT_EQ(m.FindRect(n, &v), B_OK);
         EXPECT_EQ(v, BRect(10, 20, 409.5f, 320));
       }},
      {"ref", B_REF_TYPE,
       [](BMessage& m, const char* n) {
         entry_ref ref = SampleRef();
         return m.AddRef(n, &ref);
       },
       [](const BMessage& m, const char* n) {
         entry_ref v;
         ASSERT_EQ(m.FindRef(n, &v), B_OK);
         EXPECT_EQ(v, SampleRef());
         EXPECT_EQ(v.directoryPath, SampleRef().directoryPath);
       }},
      {"message", B_MESSAGE_TYPE,
       [](BMessage& m, const char* n) {
         BMessage inner('INNR');
         inner.AddString("AreaDir", "/tmp/areas");
         BMessage innermost('DEEP');
         innermost.AddInt32("level", 3);
         inner.AddMessage("deeper", &innermost);
         return m.AddMessage(n, &inner);
       },
       [](const BMessage& m, const char* n) {
         BMessage v;
         ASSERT_EQ(m.FindMessage(n, &v), B_OK);
         EXPECT_EQ(v.what, 'INNR');
         EXPECT_STREQ(v.GetString("AreaDir"), "/tmp/areas");
         BMessage deeper;
         ASSERT_EQ(v.FindMessage("deeper", &deeper), B_OK);
         EXPECT_EQ(deeper.what, 'DEEP');
         EXPECT_EQ(deeper.GetInt32("level", 0), 3);
       }},
      {"raw data of an own type", 'FADR',
       [](BMessage& m, const char* n) {
         const unsigned char bytes[8] = {2, 0, 0x3c, 0, 1, 0, 0xff, 0x7f};
         return m.AddData(n, 'FADR', bytes, sizeof(bytes));
       },
       [](const BMessage& m, const char* n) {
         const void* data = nullptr;
         ssize_t size = 0;
         ASSERT_EQ(m.FindData(n, 'FADR', &data, &size), B_OK);
         const unsigned char bytes[8] = {2, 0, 0x3c, 0, 1, 0, 0xff, 0x7f};
         ASSERT_EQ(size, 8);
         EXPECT_EQ(memcmp(data, bytes, 8), 0);
       }},
  };
}

TEST(MessageFields, EveryTypeSurvivesCopyAndFlattening) {
  for (const FieldCase& row : FieldCases()) {
    SCOPED_TRACE(row.label);
    BMessage message('TEST');
    ASSERT_EQ(row.add(message, "field"), B_OK);
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(message.GetInfo("field", &type, &count), B_OK);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(count, 1);
    row.check(message, "field");

    BMessage copy(message);
    row.check(copy, "field");

    std::vector<char> bytes = message.Flatten();
    EXPECT_EQ(static_cast<ssize_t>(bytes.size()), message.FlattenedSize());
    BMessage back;
    ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    EXPECT_EQ(back.what, 'TEST');
    ASSERT_EQ(back.GetInfo("field", &type, &count), B_OK);
    EXPECT_EQ(type, row.type);
    row.check(back, "field");
  }
}

// GCC 12 takes a string concatenation inside the standard library for an overlapping copy
// (-Wrestrict); it is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(MessageFields, AllTypesTogetherKeepTheirOrderThroughFlattening) {
  BMessage message('ALL ');
  std::vector<FieldCase> rows = FieldCases();
  for (size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(rows[i].add(message, ("f" + std::to_string(i)).c_str()), B_OK);
  std::vector<char> bytes = message.Flatten();
  BMessage back;
  ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
  ASSERT_EQ(back.CountNames(B_ANY_TYPE), static_cast<int32>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const char* name = nullptr;
    type_code type = 0;
    ASSERT_EQ(back.GetInfo(B_ANY_TYPE, static_cast<int32>(i), &name, &type), B_OK);
    EXPECT_EQ(std::string(name), "f" + std::to_string(i));
    EXPECT_EQ(type, rows[i].type);
    rows[i].check(back, name);
  }
}
#pragma GCC diagnostic pop

TEST(MessageFields, FindReportsWhyItFailed) {
  BMessage message;
  message.AddInt32("count", 1);
  int32 value = 7;
  std::string text;
  EXPECT_EQ(message.FindInt32("missing", &value), B_NAME_NOT_FOUND);
  EXPECT_EQ(message.FindString("count", &text), B_BAD_TYPE);
  EXPECT_EQ(message.FindInt32("count", 1, &value), B_BAD_INDEX);
  EXPECT_EQ(message.FindInt32("count", -1, &value), B_BAD_INDEX);
  EXPECT_EQ(value, 7);  // untouched by every failure
  EXPECT_EQ(message.AddString("count", "x"), B_BAD_TYPE);
  EXPECT_EQ(message.GetInt32("missing", 42), 42);
  EXPECT_STREQ(message.GetString("count", "fallback"), "fallback");
  EXPECT_FALSE(message.GetBool("missing", false));
  EXPECT_FALSE(message.HasData("count", B_INT32_TYPE, 1));
  EXPECT_TRUE(message.HasData("count", B_ANY_TYPE));
  EXPECT_FALSE(message.HasData("count", B_STRING_TYPE));
}

TEST(MessageFields, ValuesKeepTheirOrderAndReplaceOrRemoveByIndex) {
  BMessage message;
  for (int32 i = 0; i < 4; ++i)
    ASSERT_EQ(message.AddRect("MsgWinRect", BRect(i, i, 10 + i, 10 + i)), B_OK);
  ASSERT_EQ(message.ReplaceRect("MsgWinRect", 2, BRect(0, 0, 99, 99)), B_OK);
  EXPECT_EQ(message.ReplaceRect("MsgWinRect", 4, BRect()), B_BAD_INDEX);
  EXPECT_EQ(message.ReplaceRect("nothing", BRect()), B_NAME_NOT_FOUND);
  EXPECT_EQ(message.ReplaceInt32("MsgWinRect", 5), B_BAD_TYPE);

  ASSERT_EQ(message.RemoveData("MsgWinRect", 0), B_OK);
  EXPECT_EQ(message.RemoveData("MsgWinRect", 3), B_BAD_INDEX);
  int32 count = 0;
  ASSERT_EQ(message.GetInfo("MsgWinRect", nullptr, &count), B_OK);
  ASSERT_EQ(count, 3);
  const BRect expected[3] = {BRect(1, 1, 11, 11), BRect(0, 0, 99, 99), BRect(3, 3, 13, 13)};
  for (int32 i = 0; i < 3; ++i) {
    BRect value;
    ASSERT_EQ(message.FindRect("MsgWinRect", i, &value), B_OK);
    EXPECT_EQ(value, expected[i]) << "index " << i;
  }
  // Removing the last value removes the name.
  for (int32 i = 0; i < 3; ++i) ASSERT_EQ(message.RemoveData("MsgWinRect"), B_OK);
  EXPECT_EQ(message.GetInfo("MsgWinRect", nullptr), B_NAME_NOT_FOUND);
  EXPECT_TRUE(message.IsEmpty());
  EXPECT_EQ(message.RemoveName("MsgWinRect"), B_NAME_NOT_FOUND);
}

TEST(MessageFields, ReplaceOfEachKindOverwritesOnlyItsValue) {
  BMessage message;
  entry_ref first(1, 2, "a", "/x");
  entry_ref second(3, 4, "b", "/y");
  message.AddString("Origin", "old");
  message.AddString("Origin", "keep");
  message.AddRef("refs", &first);
  message.AddBool("flag", false);
  message.AddInt64("big", 1);
  BMessage inner('OLD ');
  message.AddMessage("inner", &inner);

  EXPECT_EQ(message.ReplaceString("Origin", "new"), B_OK);
  EXPECT_EQ(message.ReplaceRef("refs", &second), B_OK);
  EXPECT_EQ(message.ReplaceBool("flag", true), B_OK);
  EXPECT_EQ(message.ReplaceInt64("big", -9), B_OK);
  BMessage replacement('NEW ');
  EXPECT_EQ(message.ReplaceMessage("inner", &replacement), B_OK);

  std::string text;
  message.FindString("Origin", 0, &text);
  EXPECT_EQ(text, "new");
  message.FindString("Origin", 1, &text);
  EXPECT_EQ(text, "keep");
  entry_ref ref;
  message.FindRef("refs", &ref);
  EXPECT_EQ(ref, second);
  EXPECT_TRUE(message.GetBool("flag", false));
  int64 big = 0;
  message.FindInt64("big", &big);
  EXPECT_EQ(big, -9);
  BMessage found;
  message.FindMessage("inner", &found);
  EXPECT_EQ(found.what, 'NEW ');
}

TEST(MessageFields, GetInfoWalksFieldsOfOneType) {
  BMessage message;
  message.AddString("a", "1");
  message.AddInt32("b", 1);
  message.AddString("c", "2");
  message.AddString("c", "3");
  EXPECT_EQ(message.CountNames(B_STRING_TYPE), 2);
  EXPECT_EQ(message.CountNames(B_ANY_TYPE), 3);
  EXPECT_EQ(message.CountNames(B_RECT_TYPE), 0);
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  ASSERT_EQ(message.GetInfo(B_STRING_TYPE, 1, &name, &type, &count), B_OK);
  EXPECT_STREQ(name, "c");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(message.GetInfo(B_STRING_TYPE, 2, &name, &type), B_BAD_INDEX);
  EXPECT_EQ(message.GetInfo(B_RECT_TYPE, 0, &name, &type), B_BAD_TYPE);
}

TEST(MessageFields, MakeEmptyKeepsTheCommandAndCopiesAreIndependent) {
  BMessage message('ARMS');
  message.AddString("s", "v");
  BMessage copy = message;
  message.MakeEmpty();
  EXPECT_TRUE(message.IsEmpty());
  EXPECT_EQ(message.what, 'ARMS');
  EXPECT_STREQ(copy.GetString("s"), "v");
}

TEST(MessageFields, PointersStayInMemoryButAreNotFlattened) {
  int target = 5;
  BMessage message('PTR ');
  ASSERT_EQ(message.AddPointer("window", &target), B_OK);
  message.AddInt32("kept", 1);
  void* pointer = nullptr;
  ASSERT_EQ(message.FindPointer("window", &pointer), B_OK);
  EXPECT_EQ(pointer, &target);
  int other = 0;
  ASSERT_EQ(message.ReplacePointer("window", &other), B_OK);
  message.FindPointer("window", &pointer);
  EXPECT_EQ(pointer, &other);

  std::vector<char> bytes = message.Flatten();
  BMessage back;
  ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
  EXPECT_FALSE(back.HasData("window", B_ANY_TYPE));
  EXPECT_EQ(back.GetInt32("kept", 0), 1);
}

TEST(MessageFields, BadArgumentsAreRefused) {
  BMessage message;
  EXPECT_EQ(message.AddString(nullptr, "x"), B_BAD_VALUE);
  EXPECT_EQ(message.AddString("x", static_cast<const char*>(nullptr)), B_BAD_VALUE);
  EXPECT_EQ(message.AddRef("r", nullptr), B_BAD_VALUE);
  EXPECT_EQ(message.AddData("i", B_INT32_TYPE, "ab", 2), B_BAD_VALUE);  // wrong size
  EXPECT_EQ(message.AddData("m", B_MESSAGE_TYPE, "junk", 4), B_BAD_DATA);
  EXPECT_EQ(message.AddData("n", B_RAW_TYPE, nullptr, 3), B_BAD_VALUE);
  EXPECT_TRUE(message.IsEmpty());
}

TEST(MessageDump, ShowsCommandFieldsAndNesting) {
  BMessage message('ARMS');
  message.AddString("Origin", "A \"quoted\" text");
  message.AddInt32("AreaWinPos", 12);
  message.AddInt32("AreaWinPos", -1);
  message.AddRect("MsgWinRect", BRect(1, 2, 3, 4));
  BMessage inner('GO');
  inner.AddBool("yes", true);
  message.AddMessage("inner", &inner);
  std::string dump = message.ToString();
  EXPECT_EQ(dump.rfind("BMessage('ARMS') {\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("Origin[0] (CSTR) = \"A \\\"quoted\\\" text\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("AreaWinPos[1] (LONG) = -1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("MsgWinRect[0] (RECT) = BRect(l:1, t:2, r:3, b:4)"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("inner[0] (MSGG) = BMessage('GO') {\n    yes[0] (BOOL) = true\n  }"),
            std::string::npos)
      << dump;
  testing::internal::CaptureStdout();
  message.PrintToStream();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), dump);
}

TEST(MessageDump, FormatsCommandCodes) {
  struct {
    uint32 what;
    const char* text;
  } cases[] = {{'ARMS', "ARMS"},
               {'GO', "GO"},
               {'RPY', "RPY"},
               {0, "0x00000000"},
               {0x01020304, "0x01020304"}};
  for (const auto& row : cases) EXPECT_EQ(format_what(row.what), row.text);
}

}  // namespace
