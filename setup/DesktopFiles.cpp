#include "DesktopFiles.h"

#include <string_view>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Path.h"

const char* const READER_DESKTOP_ID = "x-varnok-mobek.desktop";
const char* const SETUP_DESKTOP_ID = "x-varnok-setupmobek.desktop";

namespace {

const char* const PROGRAM_PLACEHOLDER = "@PROGRAM@";

struct IconFile {
  const char* name;
  const char* context;  // the theme folder: programs and file types are looked up apart
};

const IconFile ICONS[] = {
    {"x-varnok-mobek", "apps"},
    {"x-varnok-setupmobek", "apps"},
    {"text-Fido-msg", "mimetypes"},
};

const int ICON_SIZES[] = {16, 32, 48, 128};

status_t ReadWholeFile(const char* path, std::string* contents) {
  BFile file(path, B_READ_ONLY);
  status_t status = file.InitCheck();
  if (status != B_OK) return status;
  contents->clear();
  char buffer[8192];
  for (;;) {
    ssize_t count = file.Read(buffer, sizeof buffer);
    if (count < 0) return static_cast<status_t>(count);
    if (count == 0) return B_OK;
    contents->append(buffer, static_cast<size_t>(count));
  }
}

// Writes beside the target and renames over it, so a reader never sees half an entry.
status_t WriteWholeFile(const char* dir, const char* name, const std::string& contents) {
  status_t status = create_directory(dir, 0755);
  if (status != B_OK) return status;
  std::string temporaryName = std::string(".") + name + ".new";
  BPath temporaryPath(dir, temporaryName.c_str());
  {
    BFile file(temporaryPath.Path(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    status = file.InitCheck();
    if (status != B_OK) return status;
    ssize_t written = file.Write(contents.data(), contents.size());
    if (written < 0) status = static_cast<status_t>(written);
    else if (static_cast<size_t>(written) != contents.size()) status = B_IO_ERROR;
  }
  BEntry temporary(temporaryPath.Path());
  if (status == B_OK) status = temporary.Rename(name, true);
  if (status != B_OK) temporary.Remove();
  return status;
}

bool NeedsNoQuotes(std::string_view text) {
  for (char c : text) {
    if (std::string_view(" \t\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

status_t DesktopExecLine(const char* program, const char* arguments, std::string* line) {
  if (program == nullptr || *program == '\0') return B_BAD_VALUE;
  std::string_view path(program);
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return B_BAD_VALUE;
  }
  // First the quoting of the command line, then the escapes of a desktop entry's string value
  // on top of it: a backslash in the path ends up as four.
  std::string quoted;
  if (NeedsNoQuotes(path)) {
    quoted = path;
  } else {
    quoted = "\"";
    for (char c : path) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  line->clear();
  for (char c : quoted) {
    if (c == '\\') line->append("\\\\");
    else if (c == '%') line->append("%%");  // field codes start with a percent sign
    else *line += c;
  }
  if (arguments != nullptr && *arguments != '\0') {
    *line += ' ';
    line->append(arguments);
  }
  return B_OK;
}

status_t InstallDesktopEntry(const char* programDir, const char* dataDir, const char* id,
                             const char* programName, const char* arguments) {
  std::string templateName = std::string(id) + ".in";
  BPath templatePath(programDir, "desktop");
  status_t status = templatePath.Append(templateName.c_str());
  if (status != B_OK) return status;
  std::string entry;
  status = ReadWholeFile(templatePath.Path(), &entry);
  if (status != B_OK) return status;

  BPath program(programDir, programName);
  std::string exec;
  status = DesktopExecLine(program.Path(), arguments, &exec);
  if (status != B_OK) return status;
  std::string placeholder(PROGRAM_PLACEHOLDER);
  std::string::size_type at = entry.find(placeholder);
  if (at == std::string::npos) return B_BAD_DATA;
  entry.replace(at, placeholder.size(), exec);

  BPath applications(dataDir, "applications");
  return WriteWholeFile(applications.Path(), id, entry);
}

status_t InstallIcons(const char* programDir, const char* dataDir) {
  status_t firstError = B_OK;
  for (int size : ICON_SIZES) {
    std::string sizeName = std::to_string(size);
    std::string themeSize = sizeName + "x" + sizeName;
    for (const IconFile& icon : ICONS) {
      std::string fileName = std::string(icon.name) + ".png";
      BPath source(programDir, "icons");
      source.Append(sizeName.c_str());
      source.Append(fileName.c_str());
      BPath target(dataDir, "icons/hicolor");
      target.Append(themeSize.c_str());
      target.Append(icon.context);
      std::string data;
      status_t status = ReadWholeFile(source.Path(), &data);
      if (status == B_OK) status = WriteWholeFile(target.Path(), fileName.c_str(), data);
      if (status != B_OK && firstError == B_OK) firstError = status;
    }
  }
  return firstError;
}

status_t InstallDesktopFiles(const char* programDir, const char* dataDir) {
  status_t statuses[] = {
      InstallDesktopEntry(programDir, dataDir, READER_DESKTOP_ID, "Mobek", "%F"),
      InstallDesktopEntry(programDir, dataDir, SETUP_DESKTOP_ID, "SetupMobek", nullptr),
      InstallIcons(programDir, dataDir),
  };
  for (status_t status : statuses) {
    if (status != B_OK) return status;
  }
  return B_OK;
}
