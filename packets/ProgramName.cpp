#include "packets/ProgramName.h"

#include <sys/utsname.h>

#include "packets/ProgramVersion.h"

const std::string& ProgramName() {
  static const std::string name = [] {
    struct utsname system {};
    const bool known = uname(&system) == 0 && system.sysname[0] != '\0';
    return std::string("Mobek ") + kProgramVersion + " (" + (known ? system.sysname : "Linux") +
           ")";
  }();
  return name;
}
