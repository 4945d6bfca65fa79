#pragma once
// BMessage: a command code and any number of named fields, each holding one or more values of
// one type. Values keep the order in which they were added. A message flattens into a versioned,
// checksummed byte format of ours; unflattening damaged or truncated bytes yields an error and
// an empty message, never a partial one.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/EntryRef.h"
#include "app/Geometry.h"
#include "app/SupportDefs.h"

class BDataIO;
class BHandler;
class BLooper;
class BMessenger;

class BMessage {
 public:
  uint32 what = 0;

  BMessage();
  explicit BMessage(uint32 what);
  BMessage(const BMessage& other);
  BMessage& operator=(const BMessage& other);
  ~BMessage();

  // Field inspection. GetInfo by index walks the fields of one type (B_ANY_TYPE for all).
  status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
  status_t GetInfo(type_code type, int32 index, const char** name, type_code* foundType,
                   int32* count = nullptr) const;
  int32 CountNames(type_code type) const;
  bool HasData(const char* name, type_code type, int32 index = 0) const;
  bool IsEmpty() const;
  void MakeEmpty();  // removes every field; `what` stays
  status_t RemoveName(const char* name);
  status_t RemoveData(const char* name, int32 index = 0);

  // Adding appends a value; a name already used with another type gives B_BAD_TYPE.
  status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                   bool isFixedSize = true);
  status_t AddString(const char* name, const char* string);
  status_t AddString(const char* name, const std::string& string);
  status_t AddInt8(const char* name, int8 value);
  status_t AddInt16(const char* name, int16 value);
  status_t AddInt32(const char* name, int32 value);
  status_t AddInt64(const char* name, int64 value);
  status_t AddBool(const char* name, bool value);
  status_t AddFloat(const char* name, float value);
  status_t AddDouble(const char* name, double value);
  status_t AddPoint(const char* name, BPoint value);
  status_t AddRect(const char* name, BRect value);
  status_t AddRef(const char* name, const entry_ref* ref);
  status_t AddPointer(const char* name, const void* pointer);  // never flattened
  // A messenger names a looper of this process only, so it is never flattened either.
  status_t AddMessenger(const char* name, const BMessenger& messenger);
  status_t AddMessage(const char* name, const BMessage* message);

  // Finding copies the index-th value (0 when not given). Missing name: B_NAME_NOT_FOUND;
  // other type: B_BAD_TYPE; index past the end: B_BAD_INDEX.
  status_t FindData(const char* name, type_code type, int32 index, const void** data,
                    ssize_t* numBytes) const;
  status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
  status_t FindString(const char* name, int32 index, const char** string) const;
  status_t FindString(const char* name, const char** string) const;
  status_t FindString(const char* name, int32 index, std::string* string) const;
  status_t FindString(const char* name, std::string* string) const;
  status_t FindInt8(const char* name, int32 index, int8* value) const;
  status_t FindInt8(const char* name, int8* value) const;
  status_t FindInt16(const char* name, int32 index, int16* value) const;
  status_t FindInt16(const char* name, int16* value) const;
  status_t FindInt32(const char* name, int32 index, int32* value) const;
  status_t FindInt32(const char* name, int32* value) const;
  status_t FindInt64(const char* name, int32 index, int64* value) const;
  status_t FindInt64(const char* name, int64* value) const;
  status_t FindBool(const char* name, int32 index, bool* value) const;
  status_t FindBool(const char* name, bool* value) const;
  status_t FindFloat(const char* name, int32 index, float* value) const;
  status_t FindFloat(const char* name, float* value) const;
  status_t FindDouble(const char* name, int32 index, double* value) const;
  status_t FindDouble(const char* name, double* value) const;
  status_t FindPoint(const char* name, int32 index, BPoint* value) const;
  status_t FindPoint(const char* name, BPoint* value) const;
  status_t FindRect(const char* name, int32 index, BRect* value) const;
  status_t FindRect(const char* name, BRect* value) const;
  status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
  status_t FindRef(const char* name, entry_ref* ref) const;
  status_t FindPointer(const char* name, int32 index, void** pointer) const;
  status_t FindPointer(const char* name, void** pointer) const;
  status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;
  status_t FindMessenger(const char* name, BMessenger* messenger) const;
  status_t FindMessage(const char* name, int32 index, BMessage* message) const;
  status_t FindMessage(const char* name, BMessage* message) const;

  // Replacing overwrites the index-th value (0 when not given); the field must exist.
  status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                       ssize_t numBytes);
  status_t ReplaceString(const char* name, int32 index, const char* string);
  status_t ReplaceString(const char* name, const char* string);
  status_t ReplaceInt8(const char* name, int8 value);
  status_t ReplaceInt16(const char* name, int16 value);
  status_t ReplaceInt32(const char* name, int32 index, int32 value);
  status_t ReplaceInt32(const char* name, int32 value);
  status_t ReplaceInt64(const char* name, int64 value);
  status_t ReplaceBool(const char* name, int32 index, bool value);
  status_t ReplaceBool(const char* name, bool value);
  status_t ReplaceFloat(const char* name, float value);
  status_t ReplaceDouble(const char* name, double value);
  status_t ReplacePoint(const char* name, BPoint value);
  status_t ReplaceRect(const char* name, int32 index, BRect value);
  status_t ReplaceRect(const char* name, BRect value);
  status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
  status_t ReplaceRef(const char* name, const entry_ref* ref);
  status_t ReplacePointer(const char* name, const void* pointer);
  status_t ReplaceMessage(const char* name, const BMessage* message);

  // Convenience readers with a default.
  const char* GetString(const char* name, const char* defaultValue = nullptr) const;
  int32 GetInt32(const char* name, int32 defaultValue) const;
  bool GetBool(const char* name, bool defaultValue) const;

  // Flattening. Pointer fields are left out.
  ssize_t FlattenedSize() const;
  status_t Flatten(char* buffer, ssize_t size) const;
  status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
  std::vector<char> Flatten() const;
  // On any damage these return B_BAD_DATA (or the stream's error) and leave the message empty
  // with `what` 0.
  status_t Unflatten(const char* buffer, ssize_t size);
  status_t Unflatten(BDataIO* stream);

  // Delivery information, set by the looper that dispatches the message.
  bool WasDropped() const;
  BPoint DropPoint(BPoint* offset = nullptr) const;
  bool IsSourceWaiting() const;

  // Prints "BMessage('what') {" and one line per field value to standard output.
  void PrintToStream() const;
  // The same text, for tests and traces.
  std::string ToString() const;

  struct Field;
  struct DeliveryInfo {
    bool dropped = false;
    BPoint dropPoint;
    BPoint dropOffset;
  };
  // Set by the interface layer when it turns a drop into a message.
  void SetDropped(BPoint where, BPoint offset = BPoint());

  // Merging. A queue that still holds a message with the same key for the same handler
  // replaces that one with this (the latest wins, in the earlier one's place) instead of adding
  // it, and never refuses a keyed message for being full: the keys bound what waits. For
  // notices that say what state a thing is in now, such as the store's "this message changed".
  // Copies keep the key; flattening leaves it out. An empty key (the default) never merges.
  void SetMergeKey(std::string key) { mergeKey_ = std::move(key); }
  const std::string& MergeKey() const { return mergeKey_; }

 private:
  std::vector<std::unique_ptr<Field>> fields_;  // in the order they were added
  // Fields by name (the keys view the fields' own names), so a look-up costs the same with ten
  // fields as with a hostile file's hundred thousand.
  std::unordered_map<std::string_view, Field*> byName_;
  DeliveryInfo delivery_;
  std::string mergeKey_;
  Field* FindField(const char* name);
  const Field* FindField(const char* name) const;
  Field* AppendField(std::unique_ptr<Field> field);
  void RebuildNameIndex();
};

// Four-character code as text, for dumps and tests ('ARMS' -> "ARMS", 'GO' -> "GO").
std::string format_what(uint32 what);
