#pragma once
// BMimeType: a type in the user's file-type database (kept in the user's data directory), with
// its desktop side: a freedesktop shared-mime-info package for the type, so that file managers
// know it, and the association of the preferred application's desktop entry with it.

#include <string>

#include "app/Message.h"
#include "app/SupportDefs.h"

class BMimeType {
 public:
  BMimeType();
  explicit BMimeType(const char* type);
  status_t SetTo(const char* type);
  status_t InitCheck() const;
  const char* Type() const { return type_.c_str(); }
  static bool IsValid(const char* type);

  status_t Install();  // creates the entry; installing an installed type is B_OK
  status_t Delete();
  bool IsInstalled() const;

  status_t SetShortDescription(const char* description);
  status_t GetShortDescription(char* description) const;  // B_MIME_TYPE_LENGTH bytes
  status_t SetLongDescription(const char* description);
  status_t GetLongDescription(char* description) const;
  status_t SetPreferredApp(const char* signature);
  status_t GetPreferredApp(char* signature) const;  // B_MIME_TYPE_LENGTH bytes
  // The attribute descriptions: "attr:public_name", "attr:name" (strings), "attr:type",
  // "attr:width", "attr:alignment" (int32), "attr:editable", "attr:viewable", "attr:extra"
  // (bools), one value per attribute.
  status_t SetAttrInfo(const BMessage* info);
  status_t GetAttrInfo(BMessage* info) const;
  status_t SetFileExtensions(const BMessage* extensions);  // "extensions" strings
  status_t GetFileExtensions(BMessage* extensions) const;
  // Patterns of whole file names ("*", "?" and "[...]", printable ASCII without '/') by which
  // desktops know files of the type that have no extension: "patterns" strings.
  status_t SetFileNamePatterns(const BMessage* patterns);
  status_t GetFileNamePatterns(BMessage* patterns) const;
  // The rule that tells a file of the type by its first bytes (storage/SnifferRule.h), which
  // desktops apply to files no name rule types. B_BAD_VALUE for text that is no rule, with what
  // is wrong in `parseError`.
  static status_t CheckSnifferRule(const char* rule, std::string* parseError);
  status_t SetSnifferRule(const char* rule);
  status_t GetSnifferRule(std::string* rule) const;

  // Where the database lives (default: $XDG_DATA_HOME or ~/.local/share). Tests point it at a
  // scratch directory; the desktop files go below the same data directory.
  static void SetDataDirectoryForTesting(const char* path);
  static std::string DataDirectory();
  // Where mimeapps.list lives (default: $XDG_CONFIG_HOME or ~/.config; while tests have set a
  // data directory and no config directory, "<data directory>/config").
  static void SetConfigDirectoryForTesting(const char* path);
  static std::string ConfigDirectory();

 private:
  std::string EntryPath() const;
  status_t Load(BMessage* entry) const;
  status_t Store(const BMessage& entry) const;
  status_t SetField(const char* field, const char* value);
  status_t GetField(const char* field, char* value) const;
  // A list of `item` strings kept as the field `field`, each passing `valid`, for the package.
  status_t SetDesktopList(const char* field, const char* item, const BMessage* list,
                          bool (*valid)(const std::string&));
  status_t GetMessageField(const char* field, BMessage* value) const;
  status_t WriteDesktopPackage(const BMessage& entry) const;
  std::string type_;
  status_t status_ = B_NO_INIT;
};

// The desktop entry id of a program with that signature: "application/x-Varnok-Mobek" gives
// "x-varnok-mobek.desktop" ("" for a signature that is not a valid type).
std::string desktop_entry_id_for_signature(const char* signature);

// Gives files without a type (every file when `force` is set) the installed type whose file
// extensions name theirs, in their "BEOS:TYPE" attribute; directories too when `recursive`.
status_t update_mime_info(const char* path, bool recursive, bool synchronous, bool force);
