#pragma once
// The log file of mobek-exchange: everything a run prints to standard output also goes to
// "mobek-exchange.log" beside the settings, since a mailer's exec hook sends standard output
// where nobody reads it. Each run starts with a line naming its command and time. A log past
// kMaxBytes is kept as "mobek-exchange.log.1" (replacing the one before) and a new one begun.

#include <functional>
#include <string>
#include <thread>

#include "app/SupportDefs.h"

class ExchangeLog {
 public:
  static constexpr const char* kFileName = "mobek-exchange.log";
  static constexpr off_t kMaxBytes = off_t{1} << 20;

  ExchangeLog() = default;
  ~ExchangeLog() { Stop(); }
  ExchangeLog(const ExchangeLog&) = delete;
  ExchangeLog& operator=(const ExchangeLog&) = delete;

  // Opens the log in `folder` and sends standard output through it; the error when the log
  // cannot be had (standard output is then left as it was).
  status_t Start(const std::string& folder, const char* command);
  // Everything printed so far is in the log; standard output is what it was before.
  void Stop();
  // Called on the copying thread before printed text reaches the terminal (or whatever
  // standard output was), so a progress line there can make room first. Set before Start.
  void SetBeforeOutput(std::function<void()> before) { beforeOutput_ = std::move(before); }

 private:
  void Copy();

  int logFd_ = -1;
  int readFd_ = -1;
  int savedStdout_ = -1;
  std::thread copier_;
  std::function<void()> beforeOutput_;
};
