// The nodelist the reader compiles beside the store: a request to compile it again while a
// compile runs is taken up once that one ends, so the index follows the list the settings name
// now.

#include <fstream>

#include "ReaderFixture.h"
#include "app/Worker.h"
#include "nodelist/NodelistIndex.h"
#include "shell/ReaderProtocol.h"
#include "tests/nodelist/NodelistMaker.h"

namespace {

class NodelistCheckTest : public ReaderTest {
 protected:
  void WriteList(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream(programs_->Path(name), std::ios::binary | std::ios::trunc)
        << ListText(";A Test Nodelist for Friday, January 3, 2025 -- Day number 003", lines);
  }
  void NameList(const std::string& name) {
    BMessage settings = SetupSettings();
    settings.AddString(NODELIST_FILE, programs_->Path(name).c_str());
    WriteSettings(settings);
  }
  std::string SysopOf(const char* address) const {
    const auto index = NodelistIndex::Load(programs_->Path("Areas") + "/" + NODELIST_INDEX_NAME);
    if (index == nullptr) return "(no index)";
    FidoAddr wanted;
    wanted = address;
    NodeEntry entry;
    return index->Find(wanted, &entry) ? entry.sysop : "(none)";
  }
};

// The reader starts compiling a large list; before that compile can be done, a message window
// asks again with the settings naming another list, which is the one the index ends up with.
TEST_F(NodelistCheckTest, ARequestWhileACompileRunsIsTakenUpAfterIt) {
  std::filesystem::create_directories(programs_->Path("big"));
  std::filesystem::create_directories(programs_->Path("small"));
  WriteList("big/NODELIST.003", GeneratedLines(60000));
  WriteList("small/NODELIST.003",
            {"Zone,2,Europe_Zone,Europe,Zone_Coordinator,-Unpublished-,300,CM",
             "Host,2400,Berlin_Net,Berlin,Host_Sysop,49-30-1000,300,CM,IBN",
             ",101,Spree_BBS,Berlin,Anna_Schmidt,49-30-1101,300,IBN"});
  NameList("big/NODELIST.003");
  StartReader();
  NameList("small/NODELIST.003");
  ASSERT_EQ(app_->PostMessage(MSG_CHECK_NODELIST), B_OK);
  EXPECT_TRUE(driver_->WaitFor([&] { return SysopOf("2:2400/101") == "Anna Schmidt"; }, 60000))
      << SysopOf("2:2400/101");
  EXPECT_TRUE(Worker::WaitForAll(60 * 1000 * 1000));
}

}  // namespace
