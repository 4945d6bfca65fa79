#include "app/Message.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "app/MessageField.h"
#include "app/Messenger.h"

using message_format::DecodeRef;
using message_format::EncodeRef;
using message_format::FixedSizeOf;

BMessage::Field::Field(const Field& other)
    : name(other.name), type(other.type), fixedSize(other.fixedSize), values(other.values) {
  for (const auto& message : other.messages)
    messages.push_back(message ? std::make_unique<BMessage>(*message) : nullptr);
}

BMessage::BMessage() = default;

BMessage::BMessage(uint32 command) : what(command) {}

BMessage::BMessage(const BMessage& other)
    : what(other.what), delivery_(other.delivery_), mergeKey_(other.mergeKey_) {
  for (const auto& field : other.fields_) AppendField(std::make_unique<Field>(*field));
}

BMessage& BMessage::operator=(const BMessage& other) {
  if (this == &other) return *this;
  BMessage copy(other);
  what = copy.what;
  delivery_ = copy.delivery_;
  mergeKey_ = std::move(copy.mergeKey_);
  fields_ = std::move(copy.fields_);
  RebuildNameIndex();
  return *this;
}

BMessage::~BMessage() = default;

BMessage::Field* BMessage::FindField(const char* name) {
  if (name == nullptr) return nullptr;
  auto found = byName_.find(std::string_view(name));
  return found != byName_.end() ? found->second : nullptr;
}

BMessage::Field* BMessage::AppendField(std::unique_ptr<Field> field) {
  Field* added = field.get();
  fields_.push_back(std::move(field));
  byName_.emplace(std::string_view(added->name), added);
  return added;
}

void BMessage::RebuildNameIndex() {
  byName_.clear();
  for (auto& field : fields_) byName_.emplace(std::string_view(field->name), field.get());
}

const BMessage::Field* BMessage::FindField(const char* name) const {
  return const_cast<BMessage*>(this)->FindField(name);
}

// ---- Inspection

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const {
  if (name == nullptr) return B_BAD_VALUE;
  const Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (type != nullptr) *type = field->type;
  if (count != nullptr) *count = field->Count();
  return B_OK;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** name, type_code* foundType,
                           int32* count) const {
  if (index < 0) return B_BAD_INDEX;
  if (type == B_ANY_TYPE) {
    // Walking every field by index (flattening, dumps) must not cost a scan per field.
    if (fields_.empty()) return B_BAD_TYPE;
    if (static_cast<size_t>(index) >= fields_.size()) return B_BAD_INDEX;
    const Field& field = *fields_[static_cast<size_t>(index)];
    if (name != nullptr) *name = field.name.c_str();
    if (foundType != nullptr) *foundType = field.type;
    if (count != nullptr) *count = field.Count();
    return B_OK;
  }
  int32 seen = 0;
  for (const auto& field : fields_) {
    if (type != B_ANY_TYPE && field->type != type) continue;
    if (seen++ != index) continue;
    if (name != nullptr) *name = field->name.c_str();
    if (foundType != nullptr) *foundType = field->type;
    if (count != nullptr) *count = field->Count();
    return B_OK;
  }
  return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

int32 BMessage::CountNames(type_code type) const {
  int32 count = 0;
  for (const auto& field : fields_)
    if (type == B_ANY_TYPE || field->type == type) ++count;
  return count;
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const {
  const Field* field = FindField(name);
  if (field == nullptr || index < 0 || index >= field->Count()) return false;
  return type == B_ANY_TYPE || field->type == type;
}

bool BMessage::IsEmpty() const {
  return fields_.empty();
}

void BMessage::MakeEmpty() {
  byName_.clear();
  fields_.clear();
}

status_t BMessage::RemoveName(const char* name) {
  if (name == nullptr) return B_BAD_VALUE;
  for (auto it = fields_.begin(); it != fields_.end(); ++it) {
    if ((*it)->name == name) {
      byName_.erase(std::string_view((*it)->name));
      fields_.erase(it);
      return B_OK;
    }
  }
  return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index) {
  if (name == nullptr) return B_BAD_VALUE;
  Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (index < 0 || index >= field->Count()) return B_BAD_INDEX;
  field->values.erase(field->values.begin() + index);
  if (field->type == B_MESSAGE_TYPE) field->messages.erase(field->messages.begin() + index);
  if (field->values.empty()) RemoveName(name);
  return B_OK;
}

// ---- Adding

namespace {

// Checks the bytes of one value and brings them into their stored form.
status_t PrepareValue(type_code type, const void* data, ssize_t numBytes, std::vector<char>* out,
                      std::unique_ptr<BMessage>* nested) {
  if (numBytes < 0 || (data == nullptr && numBytes > 0)) return B_BAD_VALUE;
  const char* bytes = static_cast<const char*>(data);
  size_t size = static_cast<size_t>(numBytes);
  size_t fixed = FixedSizeOf(type);
  if (fixed != 0 && size != fixed) return B_BAD_VALUE;
  if (type == B_MESSAGE_TYPE) {
    auto message = std::make_unique<BMessage>();
    if (message->Unflatten(bytes, numBytes) != B_OK) return B_BAD_DATA;
    *nested = std::move(message);
    out->clear();
    return B_OK;
  }
  if (type == B_REF_TYPE) {
    entry_ref ref;
    if (!DecodeRef(bytes, size, &ref)) return B_BAD_VALUE;
  }
  out->assign(bytes, bytes + size);
  // A string value always ends in NUL so that FindString can hand out a C string.
  if (type == B_STRING_TYPE && (out->empty() || out->back() != '\0')) out->push_back('\0');
  return B_OK;
}

}  // namespace

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize) {
  if (name == nullptr || type == B_ANY_TYPE) return B_BAD_VALUE;
  Field* field = FindField(name);
  if (field != nullptr && field->type != type) return B_BAD_TYPE;
  std::vector<char> value;
  std::unique_ptr<BMessage> nested;
  status_t status = PrepareValue(type, data, numBytes, &value, &nested);
  if (status != B_OK) return status;
  if (field == nullptr) {
    auto created = std::make_unique<Field>();
    created->name = name;
    created->type = type;
    created->fixedSize = FixedSizeOf(type) != 0 || (isFixedSize && type != B_STRING_TYPE);
    field = AppendField(std::move(created));
  } else if (field->fixedSize && FixedSizeOf(type) == 0 && !field->values.empty() &&
             field->values.front().size() != value.size() && type != B_MESSAGE_TYPE) {
    // A field declared fixed-size keeps one size for all its values.
    return B_BAD_VALUE;
  }
  field->values.push_back(std::move(value));
  if (type == B_MESSAGE_TYPE) field->messages.push_back(std::move(nested));
  return B_OK;
}

status_t BMessage::AddString(const char* name, const char* string) {
  if (string == nullptr) return B_BAD_VALUE;
  return AddData(name, B_STRING_TYPE, string, static_cast<ssize_t>(strlen(string) + 1), false);
}

status_t BMessage::AddString(const char* name, const std::string& string) {
  // Text after an embedded NUL could never be found again, so it is not stored.
  return AddString(name, string.c_str());
}

status_t BMessage::AddInt8(const char* name, int8 value) {
  return AddData(name, B_INT8_TYPE, &value, sizeof(value));
}
status_t BMessage::AddInt16(const char* name, int16 value) {
  return AddData(name, B_INT16_TYPE, &value, sizeof(value));
}
status_t BMessage::AddInt32(const char* name, int32 value) {
  return AddData(name, B_INT32_TYPE, &value, sizeof(value));
}
status_t BMessage::AddInt64(const char* name, int64 value) {
  return AddData(name, B_INT64_TYPE, &value, sizeof(value));
}
status_t BMessage::AddBool(const char* name, bool value) {
  uint8 byte = value ? 1 : 0;
  return AddData(name, B_BOOL_TYPE, &byte, 1);
}
status_t BMessage::AddFloat(const char* name, float value) {
  return AddData(name, B_FLOAT_TYPE, &value, sizeof(value));
}
status_t BMessage::AddDouble(const char* name, double value) {
  return AddData(name, B_DOUBLE_TYPE, &value, sizeof(value));
}
status_t BMessage::AddPoint(const char* name, BPoint value) {
  float xy[2] = {value.x, value.y};
  return AddData(name, B_POINT_TYPE, xy, sizeof(xy));
}
status_t BMessage::AddRect(const char* name, BRect value) {
  float ltrb[4] = {value.left, value.top, value.right, value.bottom};
  return AddData(name, B_RECT_TYPE, ltrb, sizeof(ltrb));
}
status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  std::vector<char> bytes = EncodeRef(*ref);
  return AddData(name, B_REF_TYPE, bytes.data(), static_cast<ssize_t>(bytes.size()), false);
}
status_t BMessage::AddPointer(const char* name, const void* pointer) {
  return AddData(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}
status_t BMessage::AddMessenger(const char* name, const BMessenger& messenger) {
  const uint64 ids[2] = {messenger.looperId_, messenger.handlerId_};
  return AddData(name, B_MESSENGER_TYPE, ids, sizeof(ids));
}
status_t BMessage::AddMessage(const char* name, const BMessage* message) {
  if (message == nullptr || name == nullptr) return B_BAD_VALUE;
  Field* field = FindField(name);
  if (field != nullptr && field->type != B_MESSAGE_TYPE) return B_BAD_TYPE;
  if (field == nullptr) {
    auto created = std::make_unique<Field>();
    created->name = name;
    created->type = B_MESSAGE_TYPE;
    created->fixedSize = false;
    field = AppendField(std::move(created));
  }
  // Kept as an object, not as bytes, so that its pointer fields survive the trip.
  field->values.emplace_back();
  field->messages.push_back(std::make_unique<BMessage>(*message));
  return B_OK;
}

// ---- Finding

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
  if (name == nullptr) return B_BAD_VALUE;
  const Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (type != B_ANY_TYPE && field->type != type) return B_BAD_TYPE;
  if (index < 0 || index >= field->Count()) return B_BAD_INDEX;
  auto& bytes = const_cast<std::vector<char>&>(field->values[index]);
  if (field->type == B_MESSAGE_TYPE) bytes = field->messages[index]->Flatten();
  if (data != nullptr) *data = bytes.data();
  if (numBytes != nullptr) *numBytes = static_cast<ssize_t>(bytes.size());
  return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const {
  return FindData(name, type, 0, data, numBytes);
}

namespace {

// Copies a fixed-size value out of a message.
template <typename T>
status_t FindFixed(const BMessage& message, const char* name, type_code type, int32 index,
                   T* value) {
  if (value == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  ssize_t size = 0;
  status_t status = message.FindData(name, type, index, &data, &size);
  if (status != B_OK) return status;
  if (size != static_cast<ssize_t>(sizeof(T))) return B_BAD_DATA;
  memcpy(value, data, sizeof(T));
  return B_OK;
}

}  // namespace

status_t BMessage::FindString(const char* name, int32 index, const char** string) const {
  if (string == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  status_t status = FindData(name, B_STRING_TYPE, index, &data, nullptr);
  if (status == B_OK) *string = static_cast<const char*>(data);
  return status;
}
status_t BMessage::FindString(const char* name, const char** string) const {
  return FindString(name, 0, string);
}
status_t BMessage::FindString(const char* name, int32 index, std::string* string) const {
  if (string == nullptr) return B_BAD_VALUE;
  const char* text = nullptr;
  status_t status = FindString(name, index, &text);
  if (status == B_OK) *string = text;
  return status;
}
status_t BMessage::FindString(const char* name, std::string* string) const {
  return FindString(name, 0, string);
}

status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const {
  return FindFixed(*this, name, B_INT8_TYPE, index, value);
}
status_t BMessage::FindInt8(const char* name, int8* value) const {
  return FindInt8(name, 0, value);
}
status_t BMessage::FindInt16(const char* name, int32 index, int16* value) const {
  return FindFixed(*this, name, B_INT16_TYPE, index, value);
}
status_t BMessage::FindInt16(const char* name, int16* value) const {
  return FindInt16(name, 0, value);
}
status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
  return FindFixed(*this, name, B_INT32_TYPE, index, value);
}
status_t BMessage::FindInt32(const char* name, int32* value) const {
  return FindInt32(name, 0, value);
}
status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
  return FindFixed(*this, name, B_INT64_TYPE, index, value);
}
status_t BMessage::FindInt64(const char* name, int64* value) const {
  return FindInt64(name, 0, value);
}
status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
  if (value == nullptr) return B_BAD_VALUE;
  uint8 byte = 0;
  status_t status = FindFixed(*this, name, B_BOOL_TYPE, index, &byte);
  if (status == B_OK) *value = byte != 0;
  return status;
}
status_t BMessage::FindBool(const char* name, bool* value) const {
  return FindBool(name, 0, value);
}
status_t BMessage::FindFloat(const char* name, int32 index, float* value) const {
  return FindFixed(*this, name, B_FLOAT_TYPE, index, value);
}
status_t BMessage::FindFloat(const char* name, float* value) const {
  return FindFloat(name, 0, value);
}
status_t BMessage::FindDouble(const char* name, int32 index, double* value) const {
  return FindFixed(*this, name, B_DOUBLE_TYPE, index, value);
}
status_t BMessage::FindDouble(const char* name, double* value) const {
  return FindDouble(name, 0, value);
}
status_t BMessage::FindPoint(const char* name, int32 index, BPoint* value) const {
  if (value == nullptr) return B_BAD_VALUE;
  float xy[2];
  const void* data = nullptr;
  status_t status = FindData(name, B_POINT_TYPE, index, &data, nullptr);
  if (status != B_OK) return status;
  memcpy(xy, data, sizeof(xy));
  value->Set(xy[0], xy[1]);
  return B_OK;
}
status_t BMessage::FindPoint(const char* name, BPoint* value) const {
  return FindPoint(name, 0, value);
}
status_t BMessage::FindRect(const char* name, int32 index, BRect* value) const {
  if (value == nullptr) return B_BAD_VALUE;
  float ltrb[4];
  const void* data = nullptr;
  status_t status = FindData(name, B_RECT_TYPE, index, &data, nullptr);
  if (status != B_OK) return status;
  memcpy(ltrb, data, sizeof(ltrb));
  value->Set(ltrb[0], ltrb[1], ltrb[2], ltrb[3]);
  return B_OK;
}
status_t BMessage::FindRect(const char* name, BRect* value) const {
  return FindRect(name, 0, value);
}
status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const {
  if (ref == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  ssize_t size = 0;
  status_t status = FindData(name, B_REF_TYPE, index, &data, &size);
  if (status != B_OK) return status;
  return DecodeRef(static_cast<const char*>(data), static_cast<size_t>(size), ref) ? B_OK
                                                                                   : B_BAD_DATA;
}
status_t BMessage::FindRef(const char* name, entry_ref* ref) const {
  return FindRef(name, 0, ref);
}
status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const {
  return FindFixed(*this, name, B_POINTER_TYPE, index, pointer);
}
status_t BMessage::FindPointer(const char* name, void** pointer) const {
  return FindPointer(name, 0, pointer);
}
status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const {
  if (messenger == nullptr) return B_BAD_VALUE;
  uint64 ids[2] = {0, 0};
  const status_t status = FindFixed(*this, name, B_MESSENGER_TYPE, index, &ids);
  if (status != B_OK) return status;
  messenger->looperId_ = ids[0];
  messenger->handlerId_ = ids[1];
  return B_OK;
}
status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const {
  return FindMessenger(name, 0, messenger);
}
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
  if (message == nullptr || name == nullptr) return B_BAD_VALUE;
  const Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (field->type != B_MESSAGE_TYPE) return B_BAD_TYPE;
  if (index < 0 || index >= field->Count()) return B_BAD_INDEX;
  *message = *field->messages[index];
  return B_OK;
}
status_t BMessage::FindMessage(const char* name, BMessage* message) const {
  return FindMessage(name, 0, message);
}

// ---- Replacing

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes) {
  if (name == nullptr || type == B_ANY_TYPE) return B_BAD_VALUE;
  Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (field->type != type) return B_BAD_TYPE;
  if (index < 0 || index >= field->Count()) return B_BAD_INDEX;
  std::vector<char> value;
  std::unique_ptr<BMessage> nested;
  status_t status = PrepareValue(type, data, numBytes, &value, &nested);
  if (status != B_OK) return status;
  field->values[index] = std::move(value);
  if (type == B_MESSAGE_TYPE) field->messages[index] = std::move(nested);
  return B_OK;
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string) {
  if (string == nullptr) return B_BAD_VALUE;
  return ReplaceData(name, B_STRING_TYPE, index, string, static_cast<ssize_t>(strlen(string) + 1));
}
status_t BMessage::ReplaceString(const char* name, const char* string) {
  return ReplaceString(name, 0, string);
}
status_t BMessage::ReplaceInt8(const char* name, int8 value) {
  return ReplaceData(name, B_INT8_TYPE, 0, &value, sizeof(value));
}
status_t BMessage::ReplaceInt16(const char* name, int16 value) {
  return ReplaceData(name, B_INT16_TYPE, 0, &value, sizeof(value));
}
status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value) {
  return ReplaceData(name, B_INT32_TYPE, index, &value, sizeof(value));
}
status_t BMessage::ReplaceInt32(const char* name, int32 value) {
  return ReplaceInt32(name, 0, value);
}
status_t BMessage::ReplaceInt64(const char* name, int64 value) {
  return ReplaceData(name, B_INT64_TYPE, 0, &value, sizeof(value));
}
status_t BMessage::ReplaceBool(const char* name, int32 index, bool value) {
  uint8 byte = value ? 1 : 0;
  return ReplaceData(name, B_BOOL_TYPE, index, &byte, 1);
}
status_t BMessage::ReplaceBool(const char* name, bool value) {
  return ReplaceBool(name, 0, value);
}
status_t BMessage::ReplaceFloat(const char* name, float value) {
  return ReplaceData(name, B_FLOAT_TYPE, 0, &value, sizeof(value));
}
status_t BMessage::ReplaceDouble(const char* name, double value) {
  return ReplaceData(name, B_DOUBLE_TYPE, 0, &value, sizeof(value));
}
status_t BMessage::ReplacePoint(const char* name, BPoint value) {
  float xy[2] = {value.x, value.y};
  return ReplaceData(name, B_POINT_TYPE, 0, xy, sizeof(xy));
}
status_t BMessage::ReplaceRect(const char* name, int32 index, BRect value) {
  float ltrb[4] = {value.left, value.top, value.right, value.bottom};
  return ReplaceData(name, B_RECT_TYPE, index, ltrb, sizeof(ltrb));
}
status_t BMessage::ReplaceRect(const char* name, BRect value) {
  return ReplaceRect(name, 0, value);
}
status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  std::vector<char> bytes = EncodeRef(*ref);
  return ReplaceData(name, B_REF_TYPE, index, bytes.data(), static_cast<ssize_t>(bytes.size()));
}
status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref) {
  return ReplaceRef(name, 0, ref);
}
status_t BMessage::ReplacePointer(const char* name, const void* pointer) {
  return ReplaceData(name, B_POINTER_TYPE, 0, &pointer, sizeof(pointer));
}
status_t BMessage::ReplaceMessage(const char* name, const BMessage* message) {
  if (message == nullptr || name == nullptr) return B_BAD_VALUE;
  Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (field->type != B_MESSAGE_TYPE) return B_BAD_TYPE;
  field->messages[0] = std::make_unique<BMessage>(*message);
  field->values[0].clear();
  return B_OK;
}

// ---- Convenience readers

const char* BMessage::GetString(const char* name, const char* defaultValue) const {
  const char* value = nullptr;
  return FindString(name, &value) == B_OK ? value : defaultValue;
}

int32 BMessage::GetInt32(const char* name, int32 defaultValue) const {
  int32 value = 0;
  return FindInt32(name, &value) == B_OK ? value : defaultValue;
}

bool BMessage::GetBool(const char* name, bool defaultValue) const {
  bool value = false;
  return FindBool(name, &value) == B_OK ? value : defaultValue;
}

// ---- Delivery

bool BMessage::WasDropped() const {
  return delivery_.dropped;
}

BPoint BMessage::DropPoint(BPoint* offset) const {
  if (offset != nullptr) *offset = delivery_.dropOffset;
  return delivery_.dropPoint;
}

// Replies are not waited for anywhere in the kit: every send is asynchronous.
bool BMessage::IsSourceWaiting() const {
  return false;
}

void BMessage::SetDropped(BPoint where, BPoint offset) {
  delivery_.dropped = true;
  delivery_.dropPoint = where;
  delivery_.dropOffset = offset;
}

// ---- Dump

std::string format_what(uint32 what) {
  char text[5] = {};
  int length = 0;
  bool printable = what != 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((what >> shift) & 0xff);
    if (c == 0 && length == 0) continue;  // a short code has zeros in front
    if (c < 0x20 || c > 0x7e) printable = false;
    text[length++] = c;
  }
  if (!printable) {
    char hex[16];
    snprintf(hex, sizeof(hex), "0x%08" PRIx32, what);
    return hex;
  }
  return std::string(text, static_cast<size_t>(length));
}

namespace {

std::string QuoteText(const char* data, size_t size) {
  std::string out = "\"";
  for (size_t i = 0; i < size && data[i] != '\0'; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Indent(int depth) {
  return std::string(static_cast<size_t>(depth) * 2, ' ');
}

void AppendDump(const BMessage& message, int depth, std::string* out);

std::string FormatValue(type_code type, const std::vector<char>& bytes, const BMessage* nested,
                        int depth) {
  char text[128];
  const char* data = bytes.data();
  auto fixed = [&](auto value) {
    memcpy(&value, data, sizeof(value));
    return value;
  };
  size_t fixedSize = FixedSizeOf(type);
  if (fixedSize != 0 && bytes.size() != fixedSize) return "<bad size>";
  switch (type) {
    case B_STRING_TYPE:
      return QuoteText(data, bytes.size());
    case B_INT8_TYPE:
      snprintf(text, sizeof(text), "%d", fixed(int8{}));
      return text;
    case B_UINT8_TYPE:
    case B_CHAR_TYPE:
      snprintf(text, sizeof(text), "%u", fixed(uint8{}));
      return text;
    case B_INT16_TYPE:
      snprintf(text, sizeof(text), "%d", fixed(int16{}));
      return text;
    case B_UINT16_TYPE:
      snprintf(text, sizeof(text), "%u", fixed(uint16{}));
      return text;
    case B_INT32_TYPE:
      snprintf(text, sizeof(text), "%" PRId32, fixed(int32{}));
      return text;
    case B_UINT32_TYPE:
      snprintf(text, sizeof(text), "%" PRIu32, fixed(uint32{}));
      return text;
    case B_INT64_TYPE:
    case B_TIME_TYPE:
      snprintf(text, sizeof(text), "%" PRId64, fixed(int64{}));
      return text;
    case B_UINT64_TYPE:
      snprintf(text, sizeof(text), "%" PRIu64, fixed(uint64{}));
      return text;
    case B_BOOL_TYPE:
      return fixed(uint8{}) ? "true" : "false";
    case B_FLOAT_TYPE:
      snprintf(text, sizeof(text), "%g", static_cast<double>(fixed(float{})));
      return text;
    case B_DOUBLE_TYPE:
      snprintf(text, sizeof(text), "%g", fixed(double{}));
      return text;
    case B_POINT_TYPE: {
      float xy[2];
      memcpy(xy, data, sizeof(xy));
      snprintf(text, sizeof(text), "BPoint(x:%g, y:%g)", xy[0], xy[1]);
      return text;
    }
    case B_RECT_TYPE: {
      float r[4];
      memcpy(r, data, sizeof(r));
      snprintf(text, sizeof(text), "BRect(l:%g, t:%g, r:%g, b:%g)", r[0], r[1], r[2], r[3]);
      return text;
    }
    case B_POINTER_TYPE:
      snprintf(text, sizeof(text), "%p", fixed(static_cast<void*>(nullptr)));
      return text;
    case B_MESSENGER_TYPE: {
      uint64 ids[2];
      memcpy(ids, data, sizeof(ids));
      snprintf(text, sizeof(text), "BMessenger(looper:%llu, handler:%llu)",
               static_cast<unsigned long long>(ids[0]), static_cast<unsigned long long>(ids[1]));
      return text;
    }
    case B_REF_TYPE: {
      entry_ref ref;
      if (!DecodeRef(data, bytes.size(), &ref)) return "<bad reference>";
      snprintf(text, sizeof(text), "entry_ref(device:%llu, directory:%llu, name:",
               static_cast<unsigned long long>(ref.device),
               static_cast<unsigned long long>(ref.directory));
      return text + QuoteText(ref.name.data(), ref.name.size()) +
             ", path:" + QuoteText(ref.directoryPath.data(), ref.directoryPath.size()) + ")";
    }
    case B_MESSAGE_TYPE: {
      std::string out;
      if (nested != nullptr) AppendDump(*nested, depth, &out);
      while (!out.empty() && out.back() == '\n') out.pop_back();
      return out;
    }
    default:
      snprintf(text, sizeof(text), "<%zu bytes>", bytes.size());
      return text;
  }
}

void AppendDump(const BMessage& message, int depth, std::string* out) {
  *out += "BMessage('" + format_what(message.what) + "') {\n";
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; ++i) {
    for (int32 j = 0; j < count; ++j) {
      BMessage nested;
      std::vector<char> bytes;
      if (type == B_MESSAGE_TYPE) {
        message.FindMessage(name, j, &nested);
      } else {
        const void* data = nullptr;
        ssize_t size = 0;
        message.FindData(name, type, j, &data, &size);
        bytes.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
      }
      *out += Indent(depth + 1) + name + "[" + std::to_string(j) + "] (" + format_what(type) +
              ") = " + FormatValue(type, bytes, &nested, depth + 1) + "\n";
    }
  }
  *out += Indent(depth) + "}\n";
}

}  // namespace

std::string BMessage::ToString() const {
  std::string out;
  AppendDump(*this, 0, &out);
  return out;
}

void BMessage::PrintToStream() const {
  std::string text = ToString();
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}
