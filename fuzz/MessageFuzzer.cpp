// Fuzz entry for reading a flattened message, from a buffer and from a stream handing out the
// bytes in small pieces. Whatever the bytes, reading gives B_OK or an error with an empty
// message; what reads back flattens to the very same bytes; a stream and a buffer agree.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/DataIO.h"
#include "app/Message.h"
#include "fuzz/FuzzSupport.h"

using fuzz_support::Fail;

namespace {

// Hands out at most `step` bytes per read, as a pipe or a slow file would; a read that starts
// at `failAt` fails with B_IO_ERROR, as a file on a failing disk would.
class ChunkedInput : public BDataIO {
 public:
  ChunkedInput(const std::string& bytes, size_t step, size_t failAt = SIZE_MAX)
      : bytes_(bytes), step_(step), failAt_(failAt) {}
  ssize_t Read(void* buffer, size_t size) override {
    if (offset_ >= failAt_) return B_IO_ERROR;
    const size_t moved = std::min({size, step_, bytes_.size() - offset_, failAt_ - offset_});
    if (moved > 0) std::memcpy(buffer, bytes_.data() + offset_, moved);
    offset_ += moved;
    return static_cast<ssize_t>(moved);
  }
  ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }
  size_t Consumed() const { return offset_; }

 private:
  const std::string& bytes_;
  size_t step_;
  size_t failAt_;
  size_t offset_ = 0;
};

bool SameBytes(const std::vector<char>& flat, const char* data, size_t size) {
  return flat.size() == size && (size == 0 || std::memcmp(flat.data(), data, size) == 0);
}

// Reads every value of every field through the typed finders and the dump, the way the
// programs look at messages they read.
void ReadAllFields(const BMessage& message, int depth) {
  (void)message.ToString();
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
    const std::string fieldName(name);
    for (int32 j = 0; j < count; j++) {
      const void* data = nullptr;
      ssize_t size = 0;
      if (message.FindData(fieldName.c_str(), type, j, &data, &size) != B_OK)
        Fail("a field that GetInfo counts cannot be found");
      if (type == B_STRING_TYPE) {
        const char* text = nullptr;
        if (message.FindString(fieldName.c_str(), j, &text) != B_OK || text == nullptr ||
            std::strlen(text) + 1 != static_cast<size_t>(size))
          Fail("a string field does not read back as its text");
      } else if (type == B_REF_TYPE) {
        entry_ref ref;
        (void)message.FindRef(fieldName.c_str(), j, &ref);
      } else if (type == B_MESSAGE_TYPE && depth < 4) {
        BMessage nested;
        if (message.FindMessage(fieldName.c_str(), j, &nested) != B_OK)
          Fail("a nested message that was read cannot be found");
        ReadAllFields(nested, depth + 1);
      }
    }
  }
}

void CheckFailureLeftEmpty(const BMessage& message, const char* how) {
  if (!message.IsEmpty() || message.what != 0 || message.CountNames(B_ANY_TYPE) != 0) Fail(how);
}

void CheckBytes(const std::string& bytes) {
  const char* data = bytes.data();
  const size_t size = bytes.size();

  BMessage message('JUNK');
  message.AddInt32("before", 1);
  const status_t status = message.Unflatten(data, static_cast<ssize_t>(size));
  if (status != B_OK) {
    CheckFailureLeftEmpty(message, "a refused buffer left fields or a command behind");
  } else {
    const std::vector<char> again = message.Flatten();
    if (!SameBytes(again, data, size)) Fail("flattening what was read gives other bytes");
    BMessage copy;
    if (copy.Unflatten(again.data(), static_cast<ssize_t>(again.size())) != B_OK ||
        !SameBytes(copy.Flatten(), again.data(), again.size()))
      Fail("a message flattened again does not read back the same");
    ReadAllFields(message, 0);
  }

  // The piece size comes from the input, so the fuzzer reaches every way of splitting it.
  const size_t step = size == 0 ? 1 : 1 + static_cast<unsigned char>(data[size - 1]) % 61;
  ChunkedInput input(bytes, step);
  BMessage streamed('JUNK');
  streamed.AddBool("before", true);
  const status_t streamStatus = streamed.Unflatten(&input);
  if (streamStatus != B_OK) {
    CheckFailureLeftEmpty(streamed, "a refused stream left fields or a command behind");
    if (status == B_OK) Fail("the stream refused bytes that the buffer reads");
    return;
  }
  // The stream reads one message and leaves what follows; that message alone must read the
  // same from a buffer.
  const size_t consumed = input.Consumed();
  if (consumed == size && status != B_OK) Fail("the buffer refused bytes that the stream reads");
  if (consumed < size && status == B_OK) Fail("the stream stopped inside a whole message");
  BMessage prefix;
  const std::vector<char> flat = streamed.Flatten();
  if (prefix.Unflatten(data, static_cast<ssize_t>(consumed)) != B_OK ||
      !SameBytes(flat, data, consumed))
    Fail("the message read from a stream differs from its bytes");

  // A stream that fails before the message ends gives its error and an empty message; one that
  // fails only after it reads the same message.
  const size_t failAt = static_cast<unsigned char>(data[0]) % (consumed + 1);
  ChunkedInput failing(bytes, step, failAt);
  BMessage cut('JUNK');
  cut.AddBool("before", true);
  const status_t cutStatus = cut.Unflatten(&failing);
  if (failAt < consumed) {
    if (cutStatus != B_IO_ERROR) Fail("a failing stream did not give its error");
    CheckFailureLeftEmpty(cut, "a failing stream left fields or a command behind");
  } else if (cutStatus != B_OK || cut.Flatten() != flat) {
    Fail("a stream failing after the message changed what was read");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckBytes(bytes);
  // Most mutations break a checksum; repaired, they reach the field parser.
  if (fuzz_support::RepairMessageChecksums(&bytes)) CheckBytes(bytes);
  return 0;
}
