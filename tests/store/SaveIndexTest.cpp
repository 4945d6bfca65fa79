// Saving tells the attribute index of the mail directory's tree about the attributes it covers,
// also when it skips asking the index for messages that carry none of them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StoreFixture.h"
#include "app/TypeConstants.h"
#include "storage/Index.h"
#include "storage/Query.h"
#include "storage/Volume.h"
#include "store/FidoMessage.h"

namespace {

class SaveIndexTest : public StoreTest {
 protected:
  int CountMatches(const char* predicate) {
    BVolume volume(mailDir_);
    BQuery query;
    query.SetVolume(&volume);
    EXPECT_EQ(query.SetPredicate(predicate), B_OK);
    if (query.Fetch() != B_OK) return -1;
    int count = 0;
    entry_ref ref;
    while (query.GetNextRef(&ref) == B_OK) ++count;
    return count;
  }

  static FidoMessage Message(const char* from, uint16 flags) {
    FidoMessage message;
    std::strcpy(message.area, "AREA");
    std::strcpy(message.from, from);
    message.fromAddr = "2:345/678.9";
    message.flags = flags;
    const char text[] = "text\n";
    EXPECT_EQ(message.SetBody(text, sizeof text - 1), B_OK);
    return message;
  }
};

TEST_F(SaveIndexTest, MessagesReachEveryIndexOfTheirAttributes) {
  BVolume volume(mailDir_);
  ASSERT_EQ(fs_create_index(volume, "Fido:Export", B_STRING_TYPE, 0), B_OK);
  ASSERT_EQ(fs_create_index(volume, "Fido:From", B_STRING_TYPE, 0), B_OK);
  for (int i = 0; i < 3; ++i) {
    FidoMessage plain = Message("Anna", MSGF_NEW);
    ASSERT_EQ(plain.Save(), B_OK);
  }
  FidoMessage flagged = Message("Bert", MSGF_EXPORT);
  ASSERT_EQ(flagged.Save(), B_OK);
  EXPECT_EQ(CountMatches("Fido:From == 'Anna'"), 3);
  EXPECT_EQ(CountMatches("Fido:From == 'Bert'"), 1);
  EXPECT_EQ(CountMatches("Fido:Export == 'A'"), 1);
}

TEST_F(SaveIndexTest, FlaggedMessagesReachTheExportIndexWhateverElseIsIndexed) {
  BVolume volume(mailDir_);
  ASSERT_EQ(fs_create_index(volume, "Fido:Export", B_STRING_TYPE, 0), B_OK);
  for (int i = 0; i < 5; ++i) {
    FidoMessage plain = Message("Anna", MSGF_NEW);
    ASSERT_EQ(plain.Save(), B_OK);
  }
  FidoMessage flagged = Message("Bert", MSGF_EXPORT);
  ASSERT_EQ(flagged.Save(), B_OK);
  EXPECT_EQ(CountMatches("Fido:Export == 'A'"), 1);
}

}  // namespace
