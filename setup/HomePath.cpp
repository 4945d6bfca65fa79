#include "HomePath.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

std::string OwnHome() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  // Without $HOME (a program started by a service) the password database still knows it.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

std::string HomeOf(const std::string& user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

}  // namespace

std::string ExpandHome(const char* path) {
  std::string_view text = path != nullptr ? path : "";
  if (text.empty() || text.front() != '~') return std::string(text);
  const size_t slash = text.find('/');
  const std::string_view user =
      text.substr(1, slash == std::string_view::npos ? text.npos : slash - 1);
  const std::string_view rest =
      slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  std::string home = user.empty() ? OwnHome() : HomeOf(std::string(user));
  if (home.empty()) return std::string(text);
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home == "/" && !rest.empty()) return std::string(rest);
  return home + std::string(rest);
}
