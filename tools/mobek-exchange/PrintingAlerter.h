#pragma once
// The alerter of the command line: every alert the importer or exporter shows is printed to
// standard output, and questions take their first button, as nobody is there to answer. The
// exit status comes from the runs' outcomes, not from these texts.

#include <functional>

#include "app/Alerter.h"

class PrintingAlerter : public Alerter {
 public:
  // `beforePrint` (may be null) runs before each alert is printed.
  explicit PrintingAlerter(std::function<void()> beforePrint = nullptr)
      : beforePrint_(std::move(beforePrint)) {}
  int32 Go(const char* title, const char* text, const char* button0, const char* button1,
           const char* button2, alert_kind kind) override;

 private:
  std::function<void()> beforePrint_;
};
