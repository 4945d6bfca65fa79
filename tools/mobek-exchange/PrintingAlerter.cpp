#include "PrintingAlerter.h"

#include <cstdio>

int32 PrintingAlerter::Go(const char*, const char* text, const char*, const char*, const char*,
                          alert_kind) {
  if (beforePrint_) beforePrint_();
  std::printf("%s\n", text != nullptr ? text : "");
  std::fflush(stdout);
  return 0;
}
