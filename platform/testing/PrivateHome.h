#pragma once
// PrivateHome: points HOME and the XDG directories below a test's own folder, so that Qt's
// settings, caches and runtime files, and the folder file panels start in, are never the
// user's. The destructor puts the environment back as it was.

#include <optional>
#include <string>
#include <utility>
#include <vector>

class PrivateHome {
 public:
  // Makes `root`/home (with .config) and `root`/runtime (owner only) and points the variables
  // there.
  explicit PrivateHome(const std::string& root);
  ~PrivateHome();
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  const std::string& Home() const { return home_; }

 private:
  std::string home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
