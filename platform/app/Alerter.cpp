#include "app/Alerter.h"

#include <atomic>
#include <cstdio>

namespace {

// Without a user interface the question goes to standard output and the first button stands,
// which is what a batch run of the importer or exporter wants.
class PlainAlerter : public Alerter {
 public:
  int32 Go(const char* title, const char* text, const char* button0, const char* button1,
           const char* button2, alert_kind kind) override {
    printf("%s: %s", title ? title : "", text ? text : "");
    for (const char* button : {button0, button1, button2})
      if (button != nullptr) printf(" [%s]", button);
    printf(" -> %s\n", button0 ? button0 : "");
    fflush(stdout);
    return 0;
  }
};

PlainAlerter gPlainAlerter;
std::atomic<Alerter*> gAlerter{nullptr};

}  // namespace

Alerter::~Alerter() = default;

Alerter* CurrentAlerter() {
  Alerter* alerter = gAlerter.load();
  return alerter != nullptr ? alerter : &gPlainAlerter;
}

void SetAlerter(Alerter* alerter) {
  gAlerter.store(alerter);
}
