// The binkd.conf that the README gives a new point is one binkd reads: its folders, the node
// and the exec line that imports after a session.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"

namespace {

// The lines between "# The point 2:500/17.3" and the end of its code block.
std::string ReadmeBinkdConf() {
  std::ifstream readme(std::string(MOBEK_SOURCE_DIR) + "/README.md");
  std::string line, conf;
  bool inside = false;
  while (std::getline(readme, line)) {
    if (!inside && line.rfind("# The point 2:500/17.3", 0) == 0) inside = true;
    if (inside && line.rfind("```", 0) == 0) break;
    if (inside) conf += line + "\n";
  }
  return conf;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST(ReadmeBinkdTest, TheReadmesBinkdConfIsOneBinkdReads) {
  if (std::system("command -v binkd > /dev/null 2>&1") != 0) GTEST_SKIP() << "no binkd";
  std::string conf = ReadmeBinkdConf();
  ASSERT_FALSE(conf.empty()) << "the README lost its binkd.conf";
  TempDir home;
  const std::string folder = home.Path(".local/share/Mobek");
  for (const char* dir : {"Inbound", "Outbound", "binkd/partial", "binkd/unsecure"}) {
    std::filesystem::create_directories(folder + "/" + dir);
  }
  conf = Replaced(conf, "/home/pia", home.Path());
  std::ofstream(home.Path("binkd.conf")) << conf;

  const std::string command =
      "binkd -d '" + home.Path("binkd.conf") + "' > '" + home.Path("dump") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadTextFile(home.Path("dump"));
  const std::string dump = ReadTextFile(home.Path("dump"));
  EXPECT_NE(dump.find("fidonet " + folder + "/Outbound 2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"" + folder + "/Inbound\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"" + folder + "/mobek-exchange import\" on \"*.pkt\""), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("2:500/17@fidonet"), std::string::npos) << dump;
  EXPECT_NE(dump.find("kill-old-bsy             43200"), std::string::npos) << dump;
}
