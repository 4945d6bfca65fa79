#pragma once
// QuitQuestions: before the application quits, each window with unsaved work asks its user in
// turn, in a handler of the window's own looper (so the window cannot close under its alert),
// while the application waits for the answers as messages.

#include <functional>
#include <memory>
#include <vector>

#include "app/Messenger.h"
#include "app/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class QuitQuestions {
 public:
  // The answer each question posts to the application.
  static constexpr uint32 kAnswer = 'QANS';

  // Runs in a handler of the window's looper; true when the window lets the application quit.
  using Ask = std::function<bool()>;
  // The window by messenger: it may close before its turn comes.
  struct Question {
    BMessenger window;
    Ask ask;
  };

  QuitQuestions();
  ~QuitQuestions();
  QuitQuestions(const QuitQuestions&) = delete;
  QuitQuestions& operator=(const QuitQuestions&) = delete;

  // Starts a round and asks the first window (call it only while no round runs); answers go to
  // `application` as kAnswer. False when there was nothing to ask (every window is gone): the
  // application may quit.
  bool Start(std::vector<Question> questions, BMessenger application);
  // Whether a round waits for an answer. A round whose asked window closed before it could ask
  // moves on to the next window first.
  bool Running();
  // Takes a kAnswer message. True when the round is over; `agreed` then says whether every
  // window let the application quit.
  bool Answer(const BMessage* answer, bool* agreed);

 private:
  class Asker;
  void DropAskers();
  // Asks windows from `next_` on until one could be asked; false when none is left.
  bool AskNext();

  std::vector<Question> questions_;
  std::vector<std::unique_ptr<Asker>> askers_;
  BMessenger application_;
  BMessenger asked_;
  size_t next_ = 0;
  int32 round_ = 0;
  bool running_ = false;
};
