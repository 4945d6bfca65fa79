#include "DesktopFiles.h"

#include <string_view>

#include "DesktopTemplates.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/MimeType.h"
#include "storage/Path.h"

const char* const READER_DESKTOP_ID = "x-varnok-mobek.desktop";
const char* const SETUP_DESKTOP_ID = "x-varnok-setupmobek.desktop";
// A digit, ':', a digit, later '\\' and a digit; the bracket holds the backslash for matchers
// that read a backslash as an escape and for those that do not.
const char* const MESSAGE_NAME_PATTERN = "*[0-9]:[0-9]*[\\\\][0-9]*";
// Below the default priority, so that any other type's rule for the same bytes wins.
const char* const MESSAGE_SNIFFER_RULE = "0.40 (\"\\n\\001\")";

namespace {

const std::string_view PROGRAM_PLACEHOLDER = "@PROGRAM@";

// Characters that the desktop's command-line rules reserve: an argument holding one is quoted.
const std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";

bool NeedsQuotes(std::string_view text) {
  return text.find_first_of(RESERVED) != std::string_view::npos;
}

}  // namespace

status_t DesktopExecProgram(const char* program, std::string* exec) {
  if (program == nullptr || *program == '\0' || exec == nullptr) return B_BAD_VALUE;
  std::string_view path(program);
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return B_BAD_VALUE;
  }
  // First the quoting of the command line, then the escapes of a string value on top of it:
  // a backslash in the path ends up as four.
  std::string quoted;
  if (!NeedsQuotes(path)) {
    quoted = path;
  } else {
    quoted = "\"";
    for (char c : path) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  exec->clear();
  for (char c : quoted) {
    if (c == '\\') {
      exec->append("\\\\");
    } else if (c == '%') {
      exec->append("%%");  // field codes such as %F start with a percent sign
    } else {
      *exec += c;
    }
  }
  return B_OK;
}

status_t FillDesktopEntry(const char* templateText, const char* program, std::string* entry) {
  if (templateText == nullptr || entry == nullptr) return B_BAD_VALUE;
  std::string exec;
  status_t status = DesktopExecProgram(program, &exec);
  if (status != B_OK) return status;
  *entry = templateText;
  std::string::size_type at = entry->find(PROGRAM_PLACEHOLDER);
  if (at == std::string::npos) return B_BAD_DATA;
  entry->replace(at, PROGRAM_PLACEHOLDER.size(), exec);
  return B_OK;
}

status_t WriteDesktopEntry(const char* dataDir, const char* id, const std::string& entry) {
  if (dataDir == nullptr || *dataDir == '\0' || id == nullptr) return B_BAD_VALUE;
  BPath applications(dataDir, "applications", true);
  status_t status = applications.InitCheck();
  if (status == B_OK) status = create_directory(applications.Path(), 0755);
  if (status != B_OK) return status;

  // Written beside the target and renamed over it.
  std::string temporaryName = std::string(".") + id + ".new";
  BPath temporaryPath(applications.Path(), temporaryName.c_str());
  {
    BFile file(temporaryPath.Path(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    status = file.InitCheck();
    if (status != B_OK) return status;
    ssize_t written = file.Write(entry.data(), entry.size());
    if (written < 0) {
      status = static_cast<status_t>(written);
    } else if (static_cast<size_t>(written) != entry.size()) {
      status = B_IO_ERROR;
    }
  }
  BEntry temporary(temporaryPath.Path());
  if (status == B_OK) status = temporary.Rename(id, true);
  if (status != B_OK) temporary.Remove();
  return status;
}

status_t InstallDesktopEntries(const char* programDir, const char* dataDir) {
  if (programDir == nullptr) return B_BAD_VALUE;
  struct Program {
    const char* id;
    const char* templateText;
    const char* fileName;
  };
  const Program programs[] = {
      {READER_DESKTOP_ID, READER_DESKTOP_TEMPLATE, "Mobek"},
      {SETUP_DESKTOP_ID, SETUP_DESKTOP_TEMPLATE, "SetupMobek"},
  };
  status_t firstError = B_OK;
  for (const Program& program : programs) {
    BPath path(programDir, program.fileName, true);
    std::string entry;
    status_t status = path.InitCheck();
    if (status == B_OK) status = FillDesktopEntry(program.templateText, path.Path(), &entry);
    if (status == B_OK) status = WriteDesktopEntry(dataDir, program.id, entry);
    if (status != B_OK && firstError == B_OK) firstError = status;
  }
  return firstError;
}

status_t SetMessageFileRules(BMimeType* type) {
  if (type == nullptr) return B_BAD_VALUE;
  BMessage patterns;
  patterns.AddString("patterns", MESSAGE_NAME_PATTERN);
  const status_t named = type->SetFileNamePatterns(&patterns);
  const status_t sniffed = type->SetSnifferRule(MESSAGE_SNIFFER_RULE);
  return named != B_OK ? named : sniffed;
}
