// What the settings window makes of typed text: addresses either parse exactly or are refused,
// and a leading "~" is the home directory.

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "setup/HomePath.h"
#include "store/AddressText.h"

TEST(AddressTextTest, ReadsWhatAUserWritesAndRefusesTheRest) {
  struct Case {
    const char* typed;
    bool ok;
    const char* text;  // the address in text form when it parses
  } cases[] = {
      {"2:500/17.3", true, "2:500/17.3"},
      {"2:500/17", true, "2:500/17.0"},
      {"  2:5020/1042.12  ", true, "2:5020/1042.12"},
      {"2:500/17.3@fidonet", true, "2:500/17.3"},
      {"1:1/0", true, "1:1/0.0"},
      {"32767:32767/32767.32767", true, "32767:32767/32767.32767"},
      {"", true, ""},
      {"   ", true, ""},
      {"2:500", false, nullptr},
      {"2:500/", false, nullptr},
      {"2:500/17.", false, nullptr},
      {"2:500/17.3.4", false, nullptr},
      {"0:500/17", false, nullptr},
      {"-2:500/17", false, nullptr},
      {"2:32768/1", false, nullptr},
      {"2:99999999999999999999/1", false, nullptr},
      {"2:500/17 x", false, nullptr},
      {"2:500/17@", false, nullptr},
      {"2:500/17@fido net", false, nullptr},
      {"two:500/17", false, nullptr},
      {"2 : 500/17", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FidoAddr address;
    address = "9:9/9.9";
    EXPECT_EQ(ReadAddressText(c.typed, &address), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(address.ToText()), c.text);
    } else {
      EXPECT_EQ(std::string(address.ToText()), "9:9/9.9") << "a refused text changes nothing";
    }
  }
}

TEST(HomePathTest, ExpandsALeadingTildeOnly) {
  const char* old = std::getenv("HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("HOME", "/home/pia/", 1);
  passwd* root = getpwuid(0);
  const std::string rootHome = root != nullptr ? root->pw_dir : "/root";
  struct Case {
    std::string typed;
    std::string expanded;
  } cases[] = {
      {"~", "/home/pia"},
      {"~/", "/home/pia/"},
      {"~/Fido/areas", "/home/pia/Fido/areas"},
      {"/var/spool/fido", "/var/spool/fido"},
      {"relative/~/path", "relative/~/path"},
      {"a~", "a~"},
      {"", ""},
      {"~no-such-user-here/x", "~no-such-user-here/x"},
      {"~root/Fido", rootHome + "/Fido"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandHome(c.typed.c_str()), c.expanded) << c.typed;
  }
  // Without $HOME the password database answers.
  unsetenv("HOME");
  passwd* own = getpwuid(getuid());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(ExpandHome("~/x"), std::string(own->pw_dir) + "/x");
  if (old != nullptr) {
    setenv("HOME", saved.c_str(), 1);
  }
}
