#include "testing/PrivateHome.h"

#include <cstdlib>
#include <filesystem>

PrivateHome::PrivateHome(const std::string& root) : home_(root + "/home") {
  const std::string runtime = root + "/runtime";
  const std::pair<const char*, std::string> variables[] = {
      {"HOME", home_},
      {"XDG_CONFIG_HOME", home_ + "/.config"},
      {"XDG_CACHE_HOME", home_ + "/.cache"},
      {"XDG_DATA_HOME", home_ + "/.local/share"},
      {"XDG_RUNTIME_DIR", runtime},
  };
  std::filesystem::create_directories(home_ + "/.config");
  std::filesystem::create_directories(runtime);
  // Qt refuses a runtime directory that others may read.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  for (const auto& [name, value] : variables) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
}

PrivateHome::~PrivateHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}
