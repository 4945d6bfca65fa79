// Fuzz entry for the settings file: a file "Mobek Settings" holding the fuzz input, read as both
// programs read it at start. A damaged file reads as an error and a message without keys; a
// sound one gives the keys and window entries, and saved again reads back the same.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/Message.h"
#include "fuzz/FuzzSupport.h"
#include "store/Settings.h"

using fuzz_support::Fail;

namespace {

std::string MakeFolder(const char* name) {
  const std::string folder = fuzz_support::ScratchDir() + "/" + name;
  if (::mkdir(folder.c_str(), 0700) != 0) Fail("cannot make a program folder");
  return folder;
}

const std::string& ProgramFolder() {
  static const std::string folder = MakeFolder("program");
  return folder;
}

const std::string& SavedFolder() {
  static const std::string folder = MakeFolder("saved");
  return folder;
}

void ReadKeys(const BMessage& settings) {
  for (const char* key : {ORIGIN, AREADIR, INBOUND, OUTBOUND, PASSWORD}) {
    const char* text = settings.GetString(key, nullptr);
    if (text != nullptr) (void)std::strlen(text);
  }
  static const char* const kGroups[][2] = {{MSGWIN_RECT, MSGWIN_REF}, {AREAWIN_RECT, AREAWIN_REF}};
  for (const auto& group : kGroups) {
    BRect frame;
    entry_ref ref;
    int32 count = 0;
    type_code type;
    settings.GetInfo(group[0], &type, &count);
    for (int32 i = 0; i <= count; i++) {
      const bool found = GetWindowEntry(settings, group[0], group[1], i, &frame, &ref);
      if (found && i == count) Fail("a window entry past the last one was found");
    }
  }
  int32 position = 0;
  (void)settings.FindInt32(AREAWIN_POS, &position);
}

void CheckFile(const std::string& bytes) {
  const std::string& folder = ProgramFolder();
  if (!fuzz_support::WriteFile(folder + "/" + SETTINGS_FILE_NAME, bytes))
    Fail("cannot write the settings file");
  BMessage settings('JUNK');
  settings.AddString(ORIGIN, "left over");
  const status_t status = LoadSettings(folder.c_str(), &settings);

  BMessage direct;
  const status_t directStatus = direct.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
  if ((status == B_OK) != (directStatus == B_OK)) Fail("the file reads other than its bytes");
  if (status != B_OK) {
    if (!settings.IsEmpty() || settings.what != 0) Fail("damaged settings kept keys");
    return;
  }
  ReadKeys(settings);

  // Saved and loaded again, the settings are the same bytes.
  const std::string& other = SavedFolder();
  if (SaveSettings(other.c_str(), settings) != B_OK) Fail("sound settings cannot be saved");
  BMessage again;
  if (LoadSettings(other.c_str(), &again) != B_OK || again.Flatten() != settings.Flatten())
    Fail("saved settings do not read back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckFile(bytes);
  if (fuzz_support::RepairMessageChecksums(&bytes)) CheckFile(bytes);
  return 0;
}
