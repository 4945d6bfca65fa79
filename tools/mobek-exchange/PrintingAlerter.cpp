#include "PrintingAlerter.h"

#include <cstdio>

int32 PrintingAlerter::Go(const char*, const char* text, const char*, const char*, const char*,
                          alert_kind) {
  const std::string shown = text != nullptr ? text : "";
  if (beforePrint_) beforePrint_();
  std::printf("%s\n", shown.c_str());
  std::fflush(stdout);
  std::lock_guard<std::mutex> hold(lock_);
  texts_.push_back(shown);
  return 0;
}

std::vector<std::string> PrintingAlerter::Texts() const {
  std::lock_guard<std::mutex> hold(lock_);
  return texts_;
}
