// Fuzz entry for an entry of the file-type database (a flattened message in the user's data
// directory) that holds the fuzz input, read and changed as both programs do. Reading gives a
// status and text cut to its buffer; a change to a damaged entry fails and leaves the file as it
// was; a change to a sound one keeps every other field, and the desktop package written from it
// holds no markup but its own, whatever the entry's name patterns and sniffer rule hold. The
// input is also read as the text of a sniffer rule.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Message.h"
#include "fuzz/FuzzSupport.h"
#include "storage/MimeType.h"
#include "storage/SnifferRule.h"
#include "storage/StorageDefs.h"

using fuzz_support::Fail;

namespace {

constexpr char kType[] = "text/x-fuzz";
constexpr char kApp[] = "application/x-vnd.fuzz-reader";

void MakeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) Fail("cannot make a directory of the type database");
}

const std::string& EntryPath() {
  static const std::string path = [] {
    const std::string& scratch = fuzz_support::ScratchDir();
    for (const char* dir : {"/data", "/data/Mobek", "/data/Mobek/mimetypes",
                            "/data/Mobek/mimetypes/text", "/config", "/bin"})
      MakeDir(scratch + dir);
    BMimeType::SetDataDirectoryForTesting((scratch + "/data").c_str());
    BMimeType::SetConfigDirectoryForTesting((scratch + "/config").c_str());
    // No desktop database tool is found, so no program runs for every input.
    setenv("PATH", (scratch + "/bin").c_str(), 1);
    return scratch + "/data/Mobek/mimetypes/text/x-fuzz";
  }();
  return path;
}

// Every line of the package is one element of ours (the comment two, with its text between):
// a '<' or '>' from a field would show as one more.
void CheckPackage() {
  const std::string xml = fuzz_support::ReadFile(fuzz_support::ScratchDir() +
                                                 "/data/mime/packages/mobek-text-x-fuzz.xml");
  size_t start = 0;
  while (start < xml.size()) {
    const size_t end = xml.find('\n', start);
    if (end == std::string::npos) Fail("the package does not end with a line feed");
    const std::string line = xml.substr(start, end - start);
    const bool comment = line.find("<comment>") != std::string::npos;
    const size_t opens = std::count(line.begin(), line.end(), '<');
    const size_t closes = std::count(line.begin(), line.end(), '>');
    if (opens != closes || opens != (comment ? 2u : 1u)) Fail("a field's text became markup");
    for (const char c : line) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') Fail("a control character in XML");
    }
    start = end + 1;
  }
}

// The input as a rule: parsed or refused, and what is parsed renders as plain markup.
void CheckRuleText(const std::string& bytes) {
  SnifferRule rule;
  if (SnifferRule::Parse(bytes.c_str(), &rule) != B_OK) return;
  const std::string xml = rule.MagicXml("");
  for (const char c : xml) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') Fail("a control character in magic");
  }
}

// Reads a text field into a buffer of exactly the documented size, so that a longer copy shows.
void ReadText(const BMimeType& mime, status_t (BMimeType::*get)(char*) const) {
  auto buffer = std::make_unique<char[]>(B_MIME_TYPE_LENGTH);
  if ((mime.*get)(buffer.get()) == B_OK &&
      std::memchr(buffer.get(), '\0', B_MIME_TYPE_LENGTH) == nullptr)
    Fail("a text read from the type database is not terminated");
}

std::vector<char> WithoutApp(const std::string& bytes) {
  BMessage entry;
  if (entry.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != B_OK) return {};
  entry.RemoveName("preferred_app");
  return entry.Flatten();
}

void CheckEntry(const std::string& bytes) {
  const std::string& path = EntryPath();
  if (!fuzz_support::WriteFile(path, bytes)) Fail("cannot write the type entry");

  BMimeType mime(kType);
  ReadText(mime, &BMimeType::GetShortDescription);
  ReadText(mime, &BMimeType::GetLongDescription);
  ReadText(mime, &BMimeType::GetPreferredApp);
  BMessage info;
  (void)mime.GetAttrInfo(&info);
  BMessage extensions;
  (void)mime.GetFileExtensions(&extensions);
  const bool installed = mime.IsInstalled();

  const status_t set = mime.SetPreferredApp(kApp);
  const std::string after = fuzz_support::ReadFile(path);
  if (!installed) {
    if (set == B_OK) Fail("a damaged type entry took a change");
    if (after != bytes) Fail("a failed change altered the type entry");
    return;
  }
  if (set != B_OK) Fail("a sound type entry refused a change");
  auto app = std::make_unique<char[]>(B_MIME_TYPE_LENGTH);
  if (mime.GetPreferredApp(app.get()) != B_OK || std::strcmp(app.get(), kApp) != 0)
    Fail("a changed field does not read back");
  if (WithoutApp(after) != WithoutApp(bytes)) Fail("a change altered other fields");

  std::string rule;
  (void)mime.GetSnifferRule(&rule);
  BMessage patterns;
  (void)mime.GetFileNamePatterns(&patterns);
  if (mime.SetShortDescription("Fido <message> & more") != B_OK)
    Fail("a sound type entry refused a description");
  CheckPackage();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckRuleText(bytes);
  CheckEntry(bytes);
  // Most mutations break a checksum; repaired, they reach the entry's fields.
  if (fuzz_support::RepairMessageChecksums(&bytes)) CheckEntry(bytes);
  return 0;
}
