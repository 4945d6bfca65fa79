// The file-type database in a scratch data directory, and its desktop side.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "storage/MimeType.h"
#include "storage/Node.h"
#include "storage/StorageDefs.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MimeTypeTest : public ::testing::Test {
 protected:
  void SetUp() override { BMimeType::SetDataDirectoryForTesting(data.Path().c_str()); }
  void TearDown() override { BMimeType::SetDataDirectoryForTesting(nullptr); }
  TempDir data;
};

BMessage MessageColumns() {
  BMessage info;
  const char* names[] = {"Fido:From", "Fido:To", "Fido:Subject"};
  const char* publicNames[] = {"From", "To", "Subject"};
  for (int i = 0; i < 3; i++) {
    info.AddString("attr:public_name", publicNames[i]);
    info.AddString("attr:name", names[i]);
    info.AddInt32("attr:type", B_STRING_TYPE);
    info.AddInt32("attr:width", 120 + i);
    info.AddInt32("attr:alignment", 0);
    info.AddBool("attr:editable", true);
    info.AddBool("attr:viewable", true);
    info.AddBool("attr:extra", false);
  }
  return info;
}

TEST_F(MimeTypeTest, RoundTripOfEverythingTheSetupToolRegisters) {
  BMimeType type("text/Fido-msg");
  ASSERT_EQ(B_OK, type.InitCheck());
  EXPECT_FALSE(type.IsInstalled());
  char text[B_MIME_TYPE_LENGTH];
  EXPECT_NE(B_OK, type.GetShortDescription(text));
  ASSERT_EQ(B_OK, type.Install());
  EXPECT_TRUE(type.IsInstalled());
  EXPECT_EQ(B_OK, type.Install());
  EXPECT_EQ(B_ENTRY_NOT_FOUND, type.GetShortDescription(text));

  ASSERT_EQ(B_OK, type.SetPreferredApp("application/x-Varnok-Mobek"));
  ASSERT_EQ(B_OK, type.SetShortDescription("Fido message"));
  const BMessage columns = MessageColumns();
  ASSERT_EQ(B_OK, type.SetAttrInfo(&columns));

  // Read back through another object, as the next run of a program would.
  BMimeType again("TEXT/FIDO-MSG");
  ASSERT_EQ(B_OK, again.GetShortDescription(text));
  EXPECT_STREQ("Fido message", text);
  ASSERT_EQ(B_OK, again.GetPreferredApp(text));
  EXPECT_STREQ("application/x-Varnok-Mobek", text);
  BMessage info;
  ASSERT_EQ(B_OK, again.GetAttrInfo(&info));
  EXPECT_EQ(columns.ToString(), info.ToString());

  ASSERT_EQ(B_OK, type.Delete());
  EXPECT_FALSE(again.IsInstalled());
  EXPECT_NE(B_OK, again.GetPreferredApp(text));
}

TEST_F(MimeTypeTest, DesktopPackageAndDefaultApplication) {
  const std::string config = data / "config";
  data.Write("config/mimeapps.list",
             "[Default Applications]\ntext/html=browser.desktop\n\n[Other]\nkeep=me\n");
  BMimeType type("text/Fido-msg");
  ASSERT_EQ(B_OK, type.Install());
  ASSERT_EQ(B_OK, type.SetShortDescription("Fido <message> & more"));
  ASSERT_EQ(B_OK, type.SetPreferredApp("application/x-Varnok-Mobek"));

  const std::string package = Slurp(data / "mime/packages/mobek-text-fido-msg.xml");
  EXPECT_NE(std::string::npos, package.find("<mime-type type=\"text/Fido-msg\">")) << package;
  EXPECT_NE(std::string::npos, package.find("<comment>Fido &lt;message&gt; &amp; more</comment>"))
      << package;
  const std::string apps = Slurp(config + "/mimeapps.list");
  EXPECT_NE(std::string::npos,
            apps.find("[Default Applications]\ntext/Fido-msg=x-varnok-mobek.desktop\n"))
      << apps;
  EXPECT_NE(std::string::npos, apps.find("text/html=browser.desktop\n")) << apps;
  EXPECT_NE(std::string::npos, apps.find("[Other]\nkeep=me\n")) << apps;
  EXPECT_NE(std::string::npos,
            apps.find("[Added Associations]\ntext/Fido-msg=x-varnok-mobek.desktop;\n"))
      << apps;
  // Setting it again replaces the line instead of adding one.
  ASSERT_EQ(B_OK, type.SetPreferredApp("application/x-Varnok-Mobek"));
  const std::string twice = Slurp(config + "/mimeapps.list");
  EXPECT_EQ(twice.find("text/Fido-msg=x-varnok-mobek.desktop\n"),
            twice.rfind("text/Fido-msg=x-varnok-mobek.desktop\n"));

  if (access("/usr/bin/update-mime-database", X_OK) == 0) {
    EXPECT_NE(std::string::npos, Slurp(data / "mime/types").find("text/Fido-msg"));
  }
  ASSERT_EQ(B_OK, type.Delete());
  EXPECT_EQ("", Slurp(data / "mime/packages/mobek-text-fido-msg.xml"));
}

TEST_F(MimeTypeTest, TypesThatCouldLeaveTheDatabaseAreInvalid) {
  const std::vector<std::string> invalid = {
      "",      "text/",     "/fido",   "../x",      "text/..",  "text/../x",
      "a/b/c", "text/fo o", "text/\n", "text/x\"y", "text/x<y", std::string(300, 'a') + "/b",
  };
  for (const std::string& text : invalid) {
    EXPECT_FALSE(BMimeType::IsValid(text.c_str())) << text;
    BMimeType type(text.c_str());
    EXPECT_EQ(B_BAD_VALUE, type.InitCheck()) << text;
    EXPECT_EQ(B_NO_INIT, type.Install()) << text;
  }
  EXPECT_TRUE(BMimeType::IsValid("text"));
  EXPECT_TRUE(BMimeType::IsValid("application/x-Varnok-Mobek"));
  EXPECT_EQ(B_BAD_VALUE, BMimeType("text").Install());
}

TEST_F(MimeTypeTest, ADamagedEntryIsNotInstalledAndInstallingMendsIt) {
  data.Write("Mobek/mimetypes/text/fido-msg", "garbage that is no message");
  BMimeType type("text/Fido-msg");
  EXPECT_FALSE(type.IsInstalled());
  char text[B_MIME_TYPE_LENGTH];
  EXPECT_EQ(B_BAD_DATA, type.GetShortDescription(text));
  EXPECT_EQ(B_BAD_DATA, type.SetShortDescription("x"));
  ASSERT_EQ(B_OK, type.Install());
  ASSERT_EQ(B_OK, type.SetShortDescription("Fido message"));
  EXPECT_TRUE(type.IsInstalled());
}

TEST_F(MimeTypeTest, FilesWithoutATypeTakeTheTypeOfTheirExtension) {
  BMimeType type("text/x-nodelist");
  ASSERT_EQ(B_OK, type.Install());
  BMessage extensions;
  extensions.AddString("extensions", "ndl");
  ASSERT_EQ(B_OK, type.SetFileExtensions(&extensions));
  BMessage bad;
  bad.AddString("extensions", "../x");
  EXPECT_EQ(B_BAD_VALUE, type.SetFileExtensions(&bad));

  TempDir tree;
  const std::string plain = tree.Write("NODELIST.NDL");
  const std::string typed = tree.Write("sub/other.ndl");
  const std::string unknown = tree.Write("sub/readme.txt");
  {
    BNode node(typed.c_str());
    ASSERT_EQ(11, node.WriteAttr("BEOS:TYPE", 'MIME', 0, "text/plain", 11));
  }
  auto typeOf = [](const std::string& path) {
    BNode node(path.c_str());
    char text[B_MIME_TYPE_LENGTH] = {};
    return node.ReadAttr("BEOS:TYPE", 'MIME', 0, text, sizeof text) > 0 ? std::string(text)
                                                                        : std::string("<none>");
  };
  ASSERT_EQ(B_OK, update_mime_info(tree.Path().c_str(), true, true, false));
  EXPECT_EQ("text/x-nodelist", typeOf(plain));
  EXPECT_EQ("text/plain", typeOf(typed));
  EXPECT_EQ("<none>", typeOf(unknown));
  ASSERT_EQ(B_OK, update_mime_info(tree.Path().c_str(), true, true, true));
  EXPECT_EQ("text/x-nodelist", typeOf(typed));
}

// Files without an extension are known to desktops by their names and first bytes: both rules
// reach the package, read back, and a rule the desktop could misread never gets there.
TEST_F(MimeTypeTest, NamePatternsAndSnifferRuleReachTheDesktopPackage) {
  BMimeType type("text/Fido-msg");
  ASSERT_EQ(B_OK, type.Install());
  BMessage patterns;
  patterns.AddString("patterns", "*[0-9]:[0-9]*[\\\\][0-9]*");
  patterns.AddString("patterns", "MSG<&>*");
  ASSERT_EQ(B_OK, type.SetFileNamePatterns(&patterns));
  ASSERT_EQ(B_OK, type.SetSnifferRule("0.40 (\"\\n\\001\")"));

  BMimeType again("text/Fido-msg");
  BMessage back;
  ASSERT_EQ(B_OK, again.GetFileNamePatterns(&back));
  EXPECT_EQ(patterns.ToString(), back.ToString());
  std::string rule;
  ASSERT_EQ(B_OK, again.GetSnifferRule(&rule));
  EXPECT_EQ("0.40 (\"\\n\\001\")", rule);
  const std::string package = Slurp(data / "mime/packages/mobek-text-fido-msg.xml");
  EXPECT_NE(std::string::npos, package.find("    <glob pattern=\"*[0-9]:[0-9]*[\\\\][0-9]*\"/>\n"))
      << package;
  EXPECT_NE(std::string::npos, package.find("    <glob pattern=\"MSG&lt;&amp;&gt;*\"/>\n"))
      << package;
  EXPECT_NE(std::string::npos,
            package.find("    <magic priority=\"40\">\n"
                         "      <match type=\"string\" value=\"\\x0a\\x01\" offset=\"0\"/>\n"
                         "    </magic>\n"))
      << package;
  if (access("/usr/bin/update-mime-database", X_OK) == 0) {
    EXPECT_NE(std::string::npos,
              Slurp(data / "mime/globs2").find("text/Fido-msg:*[0-9]:[0-9]*[\\\\][0-9]*\n"));
    EXPECT_NE(std::string::npos, Slurp(data / "mime/magic").find("text/Fido-msg"));
  }

  // Refused: what a glob cannot carry, and text that is no rule. Nothing changes.
  for (const char* bad : {"", "a/b", "tab\there", "caf\xC3\xA9"}) {
    BMessage wrong;
    wrong.AddString("patterns", bad);
    EXPECT_EQ(B_BAD_VALUE, type.SetFileNamePatterns(&wrong)) << bad;
  }
  std::string error;
  EXPECT_EQ(B_BAD_VALUE, BMimeType::CheckSnifferRule("0.4 (\"a\"", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(B_BAD_VALUE, type.SetSnifferRule("0.4 (\"a\""));
  ASSERT_EQ(B_OK, again.GetSnifferRule(&rule));
  EXPECT_EQ("0.40 (\"\\n\\001\")", rule);

  // A rule put into the entry by other means is checked before the desktop sees it.
  const std::string entryPath = data / "Mobek/mimetypes/text/fido-msg";
  BMessage entry;
  const std::string bytes = Slurp(entryPath);
  ASSERT_EQ(B_OK, entry.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())));
  entry.RemoveName("sniffer_rule");
  entry.AddString("sniffer_rule", "0.4 (\"a\") <injected/>");
  const std::vector<char> flat = entry.Flatten();
  data.Write("Mobek/mimetypes/text/fido-msg", std::string(flat.begin(), flat.end()));
  ASSERT_EQ(B_OK, type.SetShortDescription("Fido message"));
  const std::string rewritten = Slurp(data / "mime/packages/mobek-text-fido-msg.xml");
  EXPECT_EQ(std::string::npos, rewritten.find("<magic")) << rewritten;
  EXPECT_EQ(std::string::npos, rewritten.find("injected")) << rewritten;
  EXPECT_NE(std::string::npos, rewritten.find("<glob pattern=\"MSG&lt;&amp;&gt;*\"/>"));
}

TEST(DesktopEntryIdTest, NamedAfterTheSignature) {
  struct Case {
    const char* signature;
    const char* id;
  };
  const std::vector<Case> cases = {
      {"application/x-Varnok-Mobek", "x-varnok-mobek.desktop"},
      {"application/x-Varnok-SetupMobek", "x-varnok-setupmobek.desktop"},
      {"application/x-a+b", "x-a-b.desktop"},
      {"not a type", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.id, desktop_entry_id_for_signature(c.signature));
}

}  // namespace
