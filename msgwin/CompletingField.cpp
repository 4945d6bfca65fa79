#include "msgwin/CompletingField.h"

void CompletingField::KeyDown(const char* bytes, int32 numBytes) {
  if (numBytes == 1 && hook_ != nullptr && hook_(owner_, bytes[0])) return;
  BTextControl::KeyDown(bytes, numBytes);
}
