#pragma once
// CompletingField: the To name field of a message window. While names are offered below it,
// the arrow keys move through them, Enter or Tab takes the one marked and Escape closes the
// offer; every other key goes to the field.

#include "interface/TextControl.h"

class CompletingField : public BTextControl {
 public:
  using BTextControl::BTextControl;

  // What answers the keys while names are offered: returns true when it used the key.
  using KeyHook = bool (*)(void* owner, char key);
  void SetKeyHook(KeyHook hook, void* owner) {
    hook_ = hook;
    owner_ = owner;
  }
  void KeyDown(const char* bytes, int32 numBytes) override;

 private:
  KeyHook hook_ = nullptr;
  void* owner_ = nullptr;
};
