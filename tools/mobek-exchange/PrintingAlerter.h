#pragma once
// The alerter of the command line: every alert the importer or exporter shows is printed to
// standard output, and questions take their first button, as nobody is there to answer. The
// texts are kept for the exit status.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/Alerter.h"

class PrintingAlerter : public Alerter {
 public:
  // `beforePrint` (may be null) runs before each alert is printed.
  explicit PrintingAlerter(std::function<void()> beforePrint = nullptr)
      : beforePrint_(std::move(beforePrint)) {}
  int32 Go(const char* title, const char* text, const char* button0, const char* button1,
           const char* button2, alert_kind kind) override;
  std::vector<std::string> Texts() const;

 private:
  std::function<void()> beforePrint_;
  mutable std::mutex lock_;
  std::vector<std::string> texts_;
};
