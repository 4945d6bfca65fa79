#pragma once
// OwnNotices: the change notices a window's own writes will bring back to it. The store posts
// a notice for every write to every window, this one included, and handles it later; the
// window notes each write it makes and lets exactly that many notices for the message pass
// unheeded, so a change from anywhere else is never mistaken for its own.

#include <map>
#include <string>

class OwnNotices {
 public:
  void Expect(const char* area, const char* msgId);
  // True (and one expectation fewer) when a notice for the message was expected.
  bool Take(const char* area, const char* msgId);
  void Forget() { expected_.clear(); }

 private:
  static std::string Key(const char* area, const char* msgId);
  std::map<std::string, int> expected_;
};
