#pragma once
// A fresh directory under /tmp with an "Areas" directory in it, installed as MailDir while the
// sandbox lives: where the fixtures of the store, the exchange and the windows keep their mail.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "storage/Directory.h"
#include "store/MailCatalog.h"
#include "store/MailStore.h"

class MailSandbox {
 public:
  // `prefix` names the directory (/tmp/`prefix`-XXXXXX); Ready() says whether it all worked.
  explicit MailSandbox(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    areas_ = root_ + "/Areas";
    std::error_code error;
    if (!std::filesystem::create_directory(areas_, error)) return;
    dir_ = std::make_unique<BDirectory>(areas_.c_str());
    if (dir_->InitCheck() == B_OK) MailDir = dir_.get();
  }
  ~MailSandbox() {
    // The catalog's writer is done with the folder before it goes.
    MailCatalog::Flush();
    MailDir = nullptr;
    dir_.reset();
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  MailSandbox(const MailSandbox&) = delete;
  MailSandbox& operator=(const MailSandbox&) = delete;

  bool Ready() const { return dir_ != nullptr && MailDir == dir_.get(); }
  const std::string& Root() const { return root_; }
  const std::string& Areas() const { return areas_; }
  BDirectory* Dir() const { return dir_.get(); }

 private:
  std::string root_;
  std::string areas_;
  std::unique_ptr<BDirectory> dir_;
};
