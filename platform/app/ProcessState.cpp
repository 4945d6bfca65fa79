#include "app/ProcessState.h"

#include <errno.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ProcessStat {
  char state = '\0';  // '\0' when /proc could not be read
  int64 startTicks = 0;
};

// Fields 3 (state) and 22 (starttime) of /proc/PID/stat, read after the command's closing
// parenthesis, since the command itself may hold blanks and parentheses.
ProcessStat ReadStat(pid_t pid) {
  ProcessStat result;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return result;
  result.state = text[close + 2];
  size_t pos = close + 1;
  for (int field = 3; field < 22 && pos != std::string::npos; ++field)
    pos = text.find(' ', pos + 1);
  if (pos != std::string::npos)
    result.startTicks = std::strtoll(text.c_str() + pos + 1, nullptr, 10);
  return result;
}

bool Ended(char state) {
  return state == 'Z' || state == 'X';
}

}  // namespace

bool ProcessRuns(pid_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  // Without /proc the id alone has to do.
  return !Ended(ReadStat(pid).state);
}

int64 ProcessStartTicks(pid_t pid) {
  if (pid <= 0) return 0;
  const ProcessStat stat = ReadStat(pid);
  return Ended(stat.state) ? 0 : stat.startTicks;
}
