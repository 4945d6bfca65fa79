#include "TerminalProgress.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

// The looper the reports come to, on a thread of its own.
class TerminalProgress::Receiver : public BLooper {
 public:
  explicit Receiver(TerminalProgress* owner) : BLooper("Mobek progress"), owner_(owner) {}

  void MessageReceived(BMessage* message) override {
    if (message->what != MSG_EXCHANGE_PROGRESS) return;
    // The summary follows in the run's own words; the last progress line stays above it.
    if (message->GetBool(PROGRESS_FINAL, false)) {
      owner_->EndLine();
      return;
    }
    owner_->Show(ProgressText(*message));
  }

 private:
  TerminalProgress* owner_;
};

bool TerminalProgress::OnTerminal() {
  return isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
}

TerminalProgress::TerminalProgress(bool shown) : shown_(shown) {
  if (!shown_) return;
  receiver_ = new Receiver(this);
  receiver_->Run();
}

TerminalProgress::~TerminalProgress() {
  if (receiver_ != nullptr) {
    // Quit() from outside waits until the looper has stopped, so no report arrives after this.
    receiver_->Lock();
    receiver_->Quit();
  }
  EndLine();
}

ExchangeReports TerminalProgress::Reports() const {
  ExchangeReports reports;
  if (receiver_ != nullptr) reports.to = BMessenger(nullptr, receiver_);
  return reports;
}

void TerminalProgress::Show(const std::string& text) {
  if (!shown_) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return;
  // Blanks over what is left of a longer line before.
  const size_t pad = width_ > text.size() ? width_ - text.size() : 0;
  std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
  width_ = text.size();
}

void TerminalProgress::EndLine() {
  if (!shown_) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (width_ == 0) return;
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  width_ = 0;
}

void TerminalProgress::Close() {
  EndLine();
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
}
