#pragma once
// Helpers shared by the fuzz entries: a scratch directory per process, the failure report, and
// checksum repair so that mutated inputs get past the checksums to the parsers behind them.

#include <cstddef>
#include <string>

namespace fuzz_support {

// Prints what went wrong and aborts, so that libFuzzer and the replay driver both stop here.
[[noreturn]] void Fail(const char* what);

// A fresh directory under /tmp, made on first use and removed with everything in it when the
// process exits.
const std::string& ScratchDir();

// Writes `bytes` to `path` whole (created or truncated); false on any error.
bool WriteFile(const std::string& path, const std::string& bytes);

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Sets the body size and checksum of a flattened message, and of every nested message inside it
// that can be found, to what its bytes need. False when the bytes do not even start like a
// flattened message, or when nothing had to change.
bool RepairMessageChecksums(std::string* bytes);

// Sets the payload length and checksum of a packed attribute record to match its bytes. False
// when the bytes are too short to be one, or when nothing had to change.
bool RepairRecordChecksum(std::string* bytes);

}  // namespace fuzz_support
