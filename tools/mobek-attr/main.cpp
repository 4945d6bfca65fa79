// mobek-attr: the command-line view of a file's attributes.
//
//   mobek-attr list FILE                 one line per attribute: type, size, name
//   mobek-attr read FILE NAME            the value (texts as text, integers in decimal, else hex)
//   mobek-attr write FILE NAME TYPE VALUE
//   mobek-attr remove FILE NAME
//
// TYPE is a four-character code such as CSTR or a name (string, mime, int8, int16, int32,
// int64, bool, raw, time); raw values are written in hex.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AttrFormat.h"
#include "storage/Node.h"
#include "storage/StorageDefs.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: mobek-attr list FILE\n"
               "       mobek-attr read FILE NAME\n"
               "       mobek-attr write FILE NAME TYPE VALUE\n"
               "       mobek-attr remove FILE NAME\n");
  return 2;
}

int Fail(const char* file, const char* what, status_t status) {
  std::fprintf(stderr, "mobek-attr: %s: %s: %s\n", file, what, strerror_status(status));
  return 1;
}

status_t ReadWhole(const BNode& node, const char* name, attr_info* info, std::string* value) {
  status_t status = node.GetAttrInfo(name, info);
  if (status != B_OK) return status;
  value->resize(static_cast<size_t>(info->size));
  const ssize_t n = node.ReadAttr(name, info->type, 0, value->data(), value->size());
  if (n < 0) return static_cast<status_t>(n);
  value->resize(static_cast<size_t>(n));
  return B_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const char* file = argv[2];
  const size_t wanted = command == "list"     ? 3
                        : command == "read"   ? 4
                        : command == "remove" ? 4
                        : command == "write"  ? 6
                                              : 0;
  if (wanted == 0 || static_cast<size_t>(argc) != wanted) return Usage();

  BNode node(file);
  if (node.InitCheck() != B_OK) return Fail(file, "cannot open", node.InitCheck());

  if (command == "list") {
    // One batch, so that the attributes are read from the file once, not once per name.
    node.BeginAttrBatch();
    std::vector<std::string> names;
    const status_t status = node.GetAttrNames(&names);
    if (status != B_OK) return Fail(file, "cannot list attributes", status);
    for (const std::string& name : names) {
      attr_info info;
      if (node.GetAttrInfo(name.c_str(), &info) != B_OK) continue;
      std::printf("%s\t%lld\t%s\n", FormatTypeCode(info.type).c_str(),
                  static_cast<long long>(info.size), name.c_str());
    }
    node.EndAttrBatch();
    return 0;
  }

  const char* name = argv[3];
  if (command == "read") {
    attr_info info;
    std::string value;
    node.BeginAttrBatch();  // the size and the value from one read of the file
    const status_t status = ReadWhole(node, name, &info, &value);
    node.EndAttrBatch();
    if (status != B_OK) return Fail(file, name, status);
    std::printf("%s\n", FormatValue(info.type, value).c_str());
    return 0;
  }
  if (command == "remove") {
    const status_t status = node.RemoveAttr(name);
    return status == B_OK ? 0 : Fail(file, name, status);
  }

  type_code type = 0;
  if (!ParseTypeCode(argv[4], &type)) {
    std::fprintf(stderr, "mobek-attr: unknown type '%s'\n", argv[4]);
    return 2;
  }
  std::string value;
  if (!ParseValue(type, argv[5], &value)) {
    std::fprintf(stderr, "mobek-attr: '%s' is no value of type %s\n", argv[5], argv[4]);
    return 2;
  }
  const ssize_t written = node.WriteAttr(name, type, 0, value.data(), value.size());
  if (written < 0) return Fail(file, name, static_cast<status_t>(written));
  return 0;
}
