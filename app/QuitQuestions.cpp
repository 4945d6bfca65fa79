#include "app/QuitQuestions.h"

#include <utility>

#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"

namespace {

constexpr uint32 kAsk = 'QASK';

}  // namespace

// Lives in the window's looper for one question.
class QuitQuestions::Asker : public BHandler {
 public:
  Asker(Ask ask, BMessenger application, int32 round)
      : BHandler("quit question"), ask_(std::move(ask)), application_(application), round_(round) {}

  void MessageReceived(BMessage* message) override {
    if (message->what != kAsk) {
      BHandler::MessageReceived(message);
      return;
    }
    BMessage answer(kAnswer);
    answer.AddInt32("round", round_);
    answer.AddBool("agreed", ask_());
    application_.SendMessage(&answer);
  }

 private:
  Ask ask_;
  BMessenger application_;
  int32 round_;
};

QuitQuestions::QuitQuestions() = default;

QuitQuestions::~QuitQuestions() {
  DropAskers();
}

void QuitQuestions::DropAskers() {
  // An asker still in a window's looper leaves it as it goes.
  for (auto& asker : askers_) {
    if (asker->LockLooper()) {
      BLooper* looper = asker->Looper();
      looper->RemoveHandler(asker.get());
      looper->Unlock();
    }
  }
  askers_.clear();
}

bool QuitQuestions::Start(std::vector<Question> questions, BMessenger application) {
  // The askers of the last round have all answered, or their windows are gone.
  DropAskers();
  questions_ = std::move(questions);
  application_ = application;
  next_ = 0;
  ++round_;
  running_ = AskNext();
  return running_;
}

bool QuitQuestions::AskNext() {
  while (next_ < questions_.size()) {
    Question& question = questions_[next_++];
    if (!question.window.LockTarget()) continue;  // gone: nothing of it to lose
    BLooper* window = nullptr;
    question.window.Target(&window);
    auto asker = std::make_unique<Asker>(std::move(question.ask), application_, round_);
    window->AddHandler(asker.get());
    const status_t posted = BMessenger(asker.get(), window).SendMessage(kAsk);
    window->Unlock();
    askers_.push_back(std::move(asker));
    if (posted != B_OK) continue;
    asked_ = question.window;
    return true;
  }
  asked_ = BMessenger();
  return false;
}

bool QuitQuestions::Running() {
  if (running_ && !asked_.IsValid()) running_ = AskNext();
  return running_;
}

bool QuitQuestions::Answer(const BMessage* answer, bool* agreed) {
  if (!running_ || answer->GetInt32("round", -1) != round_) return false;
  if (!answer->GetBool("agreed", false)) {
    running_ = false;
    *agreed = false;
    return true;
  }
  running_ = AskNext();
  if (running_) return false;
  *agreed = true;
  return true;
}
