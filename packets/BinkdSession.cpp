#include "packets/BinkdSession.h"

#include <algorithm>
#include <cctype>

#include "packets/ExchangeProgress.h"

namespace {

struct LogLine {
  char marker = ' ';  // binkd's level mark: '+', '-', '?', '!' or a blank
  std::string_view message;
};

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  const auto found =
      std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
      });
  return found != text.end();
}

// The line as binkd meant it: the console's padding up to its last carriage return and the
// blanks around it dropped.
std::string_view Cleaned(std::string_view line) {
  const size_t cr = line.rfind('\r');
  if (cr != std::string_view::npos) line.remove_prefix(cr + 1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line;
}

// "<mark> HH:MM [pid] message" (the log file has a date in front of the time); false for
// anything else binkd passes on (a hook's output, percentages).
bool ParseLogLine(std::string_view line, LogLine* parsed) {
  if (line.empty()) return false;
  parsed->marker = std::string_view("+-?!").find(line[0]) != std::string_view::npos ? line[0] : ' ';
  const size_t open = line.find(" [");
  if (open == std::string_view::npos) return false;
  size_t at = open + 2;
  const size_t digits = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  if (at == digits || at + 1 >= line.size() || line[at] != ']' || line[at + 1] != ' ') return false;
  parsed->message = line.substr(at + 2);
  return true;
}

// The word after `start` up to `end` (or the message's end).
std::string WordAfter(std::string_view message, std::string_view start, std::string_view end) {
  message.remove_prefix(start.size());
  const size_t stop = message.find(end);
  return std::string(message.substr(0, stop));
}

// "(300000)" or "(200000 byte(s), off 0)": the size in the parentheses that follow `from`.
std::string SizeAfter(std::string_view message, size_t from) {
  const size_t open = message.find('(', from);
  if (open == std::string_view::npos) return "";
  size_t at = open + 1;
  std::string digits;
  while (at < message.size() && std::isdigit(static_cast<unsigned char>(message[at])))
    digits += message[at++];
  return digits;
}

std::string Files(int32 count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::string Transfer(const char* verb, const std::string& name, const std::string& size) {
  std::string text = std::string(verb) + " " + name;
  if (!size.empty()) text += " (" + GroupedNumber(std::atoll(size.c_str())) + " bytes)";
  return text + "\xE2\x80\xA6";
}

// What an error line of binkd's says, when it says something a point can act on.
BinkdSession::Failure Classify(std::string_view message) {
  using Failure = BinkdSession::Failure;
  if (ContainsNoCase(message, "password")) return Failure::kWrongPassword;
  if (ContainsNoCase(message, "getaddrinfo") || ContainsNoCase(message, "not known") ||
      ContainsNoCase(message, "unknown host"))
    return Failure::kUnknownHost;
  if ((StartsWith(message, "connection to ") && ContainsNoCase(message, " failed")) ||
      ContainsNoCase(message, "connection refused") || ContainsNoCase(message, "timed out") ||
      ContainsNoCase(message, "no route to host") || ContainsNoCase(message, "unreachable"))
    return Failure::kNoAnswer;
  if (ContainsNoCase(message, "configuration") || ContainsNoCase(message, "must be defined"))
    return Failure::kConfig;
  if (ContainsNoCase(message, "busy")) return Failure::kNodeBusy;
  return Failure::kNone;
}

}  // namespace

bool BinkdSession::Fail(Failure failure, const std::string& line) {
  if (step_ == Step::kFailed && failure_ == failure) return false;
  // The first reason that names a cause stands; a later "done (failed)" adds nothing to it.
  if (step_ == Step::kFailed && failure_ != Failure::kBroken) return false;
  step_ = Step::kFailed;
  failure_ = failure;
  binkdLine_ = line;
  return true;
}

bool BinkdSession::Take(std::string_view raw) {
  const std::string_view cleaned = Cleaned(raw);
  LogLine line;
  if (!ParseLogLine(cleaned, &line)) return false;
  const std::string shown(cleaned);
  lastLine_ = shown;
  const std::string_view message = line.message;
  const Step before = step_;
  const std::string activityBefore = activity_;

  if (line.marker == '?' || line.marker == '!') {
    lastError_ = shown;
    const Failure failure = Classify(message);
    if (failure != Failure::kNone) return Fail(failure, shown);
    if (line.marker == '!') return Fail(Failure::kBroken, shown);
    return false;
  }
  if (StartsWith(message, "getaddrinfo failed")) return Fail(Failure::kUnknownHost, shown);
  if (Finished()) return false;

  if (StartsWith(message, "call to ")) {
    called_ = true;
    step_ = Step::kCalling;
    activity_ = "Calling " + WordAfter(message, "call to ", "@") + "\xE2\x80\xA6";
  } else if (StartsWith(message, "trying ")) {
    step_ = Step::kConnecting;
    activity_ = "Connecting to " + WordAfter(message, "trying ", " ") + "\xE2\x80\xA6";
  } else if (message == "connected" || StartsWith(message, "outgoing session with ")) {
    step_ = Step::kConnected;
    activity_ = "Connected; logging in\xE2\x80\xA6";
  } else if (StartsWith(message, "pwd protected session")) {
    step_ = Step::kConnected;
    activity_ = "Logged in.";
  } else if (StartsWith(message, "sending ")) {
    // "sending <path> as <name> (<size>)": the file as the point knows it, by its name.
    step_ = Step::kTransferring;
    const size_t as = message.rfind(" as ");
    std::string path = as == std::string_view::npos ? WordAfter(message, "sending ", " (")
                                                    : std::string(message.substr(8, as - 8));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.erase(0, slash + 1);
    activity_ =
        Transfer("Sending", path, SizeAfter(message, as == std::string_view::npos ? 0 : as));
  } else if (StartsWith(message, "receiving ")) {
    step_ = Step::kTransferring;
    activity_ = Transfer("Receiving", WordAfter(message, "receiving ", " "), SizeAfter(message, 0));
  } else if (StartsWith(message, "sent: ")) {
    ++sent_;
  } else if (StartsWith(message, "rcvd: ")) {
    ++received_;
  } else if (StartsWith(message, "done (")) {
    if (message.find(", OK,") != std::string_view::npos) {
      step_ = Step::kDone;
    } else {
      const Failure earlier = lastError_.empty() ? Failure::kBroken : Classify(lastError_);
      return Fail(earlier == Failure::kNone ? Failure::kBroken : earlier,
                  lastError_.empty() ? shown : lastError_);
    }
  } else {
    return false;
  }
  binkdLine_ = shown;
  return step_ != before || activity_ != activityBefore || step_ == Step::kDone;
}

void BinkdSession::Ended(int exitStatus, int signal, bool busyFlag) {
  if (Finished()) return;
  const std::string line =
      !lastError_.empty() ? lastError_
      : !lastLine_.empty()
          ? lastLine_
          : (signal != 0 ? "binkd was ended by signal " + std::to_string(signal)
                         : "binkd ended with status " + std::to_string(exitStatus));
  if (!called_) {
    if (busyFlag) {
      Fail(Failure::kBusy, line);
    } else if (exitStatus != 0 || signal != 0) {
      const Failure failure = Classify(lastError_);
      Fail(failure == Failure::kNone ? Failure::kConfig : failure, line);
    } else {
      Fail(Failure::kNotCalled, line);
    }
    return;
  }
  // A session that ended well says so in its "done" line; without one, it broke off.
  const Failure failure = Classify(lastError_);
  Fail(failure == Failure::kNone ? Failure::kBroken : failure, line);
}

void BinkdSession::NotStarted(bool installed, const std::string& why) {
  Fail(installed ? Failure::kBroken : Failure::kNotInstalled, why);
}

std::string BinkdSession::Text() const {
  switch (step_) {
    case Step::kStarting:
      return "Starting binkd\xE2\x80\xA6";
    case Step::kDone:
      return "Done: " + Files(sent_) + " sent, " + std::to_string(received_) + " received.";
    case Step::kFailed:
      return FailureText(failure_);
    default:
      return activity_;
  }
}

std::string BinkdSession::FailureText(Failure failure) {
  switch (failure) {
    case Failure::kWrongPassword:
      return "The node refused the session password: check \"Session password\" in Mobek Setup "
             "against the one your node gave you.";
    case Failure::kNoAnswer:
      return "The node does not answer: it may be down, or \"Node host\" in Mobek Setup is "
             "wrong.";
    case Failure::kUnknownHost:
      return "The node's host name is not known: check \"Node host\" in Mobek Setup and your "
             "Internet connection.";
    case Failure::kBusy:
      return "The outbound is busy: another binkd or an export holds the node's busy flag. Poll "
             "again when it is done.";
    case Failure::kNotCalled:
      return "binkd made no call to the node: it may hold calls after failed ones, or the node "
             "is missing from binkd.conf.";
    case Failure::kNodeBusy:
      return "The node is busy with another session: poll again later.";
    case Failure::kConfig:
      return "binkd cannot use binkd.conf: save the settings in Mobek Setup again, or mend the "
             "file.";
    case Failure::kNotInstalled:
      return "binkd is not installed: apt install binkd";
    case Failure::kBroken:
    case Failure::kNone:
      break;
  }
  return "The session with the node failed.";
}
