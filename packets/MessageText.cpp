#include "packets/MessageText.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "packets/CharSet.h"
#include "packets/ProgramName.h"
#include "store/SafeName.h"

std::string TearLine() {
  return "\r--- " + ProgramName() + "\r";
}

namespace {

bool IsNameEnd(char c) {
  return c == ' ' || c == ':' || c == '\r' || c == '\0';
}

// Reads "%d" at `*pos`: leading white space, an optional sign, digits. Values beyond 16 bits
// keep their low 16 bits, as the stored fields do.
bool ReadNumber(std::string_view text, size_t* pos, int16* value) {
  size_t p = *pos;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) p++;
  bool negative = false;
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) {
    negative = text[p] == '-';
    p++;
  }
  if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
  uint32 v = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    v = v * 10 + static_cast<uint32>(text[p] - '0');
    if (v > 0xffffff) v &= 0xffff;  // keeps the arithmetic bounded on endless digit runs
    p++;
  }
  uint16 low = static_cast<uint16>(v & 0xffff);
  if (negative) low = static_cast<uint16>(0u - low);
  *value = static_cast<int16>(low);
  *pos = p;
  return true;
}

bool Expect(std::string_view text, size_t* pos, char c) {
  if (*pos >= text.size() || text[*pos] != c) return false;
  (*pos)++;
  return true;
}

// Zone, net and node in the form "%d:%d/%d".
bool ReadThreeD(std::string_view text, size_t* pos, int16* zone, int16* net, int16* node) {
  return ReadNumber(text, pos, zone) && Expect(text, pos, ':') && ReadNumber(text, pos, net) &&
         Expect(text, pos, '/') && ReadNumber(text, pos, node);
}

// A one-line value: a CR or LF inside would start a line of its own in the packet, and a 0x01
// would start a kludge of its own for readers that look for kludges anywhere.
void PutLineValue(std::string_view value, std::string* out) {
  for (const char c : value) {
    if (c == '\0') break;
    out->push_back(c == '\r' || c == '\n' || c == kKludgeStart ? ' ' : c);
  }
}

// A name as the store keeps it, written as the bytes it came as: escapes become their bytes
// again, and in a MSGID or REPLY '\\' is '/'. Still one line.
void PutStoredName(std::string_view name, OutsideName kind, std::string* out) {
  const size_t nul = name.find('\0');
  PutLineValue(NameToOutside(name.substr(0, nul), kind), out);
}

void PutNumberLine(const char* format, int a, int b, std::string* out) {
  char line[64];
  const int n = snprintf(line, sizeof line, format, a, b);
  if (n > 0) out->append(line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

// Text converted to the packet's set, and LF turned into CR.
void PutConverted(std::string_view utf8, const CharSet& set, std::string* out) {
  const size_t nul = utf8.find('\0');
  if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
  const size_t start = out->size();
  set.AppendFromUtf8(utf8, out);
  for (size_t i = start; i < out->size(); i++) {
    if ((*out)[i] == '\n') (*out)[i] = '\r';
  }
}

// Turns what was appended from `start` on into one line (see PutLineValue).
void FlattenLine(std::string* out, size_t start) {
  for (size_t i = start; i < out->size(); i++) {
    char& c = (*out)[i];
    if (c == '\r' || c == kKludgeStart) c = ' ';
  }
}

}  // namespace

bool ReadAreaLine(std::string_view text, std::string_view* areaName, std::string_view* rest) {
  if (text.substr(0, 4) != "AREA") {
    *areaName = {};
    *rest = text;
    return false;
  }
  const size_t start = text.size() < 5 ? text.size() : 5;
  const size_t cr = text.find('\r', start);
  const size_t end = cr == std::string_view::npos ? text.size() : cr;
  *areaName = text.substr(start, std::min(end - start, kAreaLineNameMax));
  *rest = cr == std::string_view::npos ? text.substr(text.size()) : text.substr(cr + 1);
  return true;
}

bool KludgeScanner::Next(Kludge* kludge) {
  const size_t start = text_.find(kKludgeStart, position_);
  if (start == std::string_view::npos) {
    position_ = text_.size();
    return false;
  }
  size_t p = start + 1;
  const size_t nameStart = p;
  while (p < text_.size() && !IsNameEnd(text_[p])) p++;
  kludge->name = text_.substr(nameStart, std::min(p - nameStart, kKludgeNameMax));
  kludge->value = {};
  if (p < text_.size() && (text_[p] == ':' || text_[p] == ' ')) {
    p++;
    if (p < text_.size() && text_[p] == ' ') p++;
    const size_t valueStart = p;
    while (p < text_.size() && text_[p] != '\r' && text_[p] != '\0') p++;
    kludge->value = text_.substr(valueStart, std::min(p - valueStart, kKludgeValueMax));
  }
  if (p < text_.size() && text_[p] == '\r') p++;
  position_ = p;
  return true;
}

bool KludgeNameIs(std::string_view name, std::string_view prefix) {
  return name.substr(0, prefix.size()) == prefix;
}

bool ParseFourDAddress(std::string_view value, FidoAddr* address) {
  size_t p = 0;
  FidoAddr a;
  if (!ReadThreeD(value, &p, &a.zone, &a.net, &a.node) || !Expect(value, &p, '.') ||
      !ReadNumber(value, &p, &a.point)) {
    return false;
  }
  *address = a;
  return true;
}

bool ParseIntl(std::string_view value, FidoAddr* to, FidoAddr* from) {
  size_t p = 0;
  FidoAddr t = *to;
  FidoAddr f = *from;
  if (!ReadThreeD(value, &p, &t.zone, &t.net, &t.node)) return false;
  if (!ReadThreeD(value, &p, &f.zone, &f.net, &f.node)) return false;
  *to = t;
  *from = f;
  return true;
}

bool ParseKludgeNumber(std::string_view value, int16* number) {
  size_t p = 0;
  return ReadNumber(value, &p, number);
}

void AppendOutgoingText(const OutgoingText& m, const CharSet& set, std::string* out) {
  if (m.netmail) {
    if (m.toAddr.point != 0) PutNumberLine("\x01TOPT %d\r", m.toAddr.point, 0, out);
    if (m.fromAddr.point != 0)
      PutNumberLine(
          "\x01"
          "FMPT %d\r",
          m.fromAddr.point, 0, out);
    char line[96];
    const int n =
        snprintf(line, sizeof line, "\x01INTL %d:%d/%d %d:%d/%d\r", m.toAddr.zone, m.toAddr.net,
                 m.toAddr.node, m.fromAddr.zone, m.fromAddr.net, m.fromAddr.node);
    if (n > 0) out->append(line, static_cast<size_t>(n));
  } else {
    out->append("AREA:");
    PutStoredName(m.areaName, OutsideName::Area, out);
    out->push_back('\r');
  }
  out->append("\x01MSGID: ");
  PutStoredName(m.msgId, OutsideName::MsgId, out);
  out->push_back('\r');
  if (!m.reply.empty() && m.reply[0] != '\0') {
    out->append("\x01REPLY: ");
    PutStoredName(m.reply, OutsideName::MsgId, out);
    out->push_back('\r');
  }
  if (!m.charSetName.empty() && m.charSetName[0] != '\0') {
    out->append(
        "\x01"
        "CHRS: ");
    PutLineValue(m.charSetName, out);
    PutNumberLine(" %d\r", set.Level(), 0, out);
  }
  if (m.netmail && m.gateway) {
    out->append("To: ");
    const size_t start = out->size();
    PutConverted(m.toName, set, out);
    FlattenLine(out, start);
    out->push_back('\r');
  }
  PutConverted(m.body, set, out);
  out->append(TearLine());
  if (!m.netmail && !m.gateway) {
    out->append(" * Origin: ");
    const size_t start = out->size();
    PutConverted(m.origin, set, out);
    FlattenLine(out, start);
    out->append(" (");
    out->append(m.yourAddr.ToText().c_str());
    out->append(")\r");
    PutNumberLine("SEEN-BY: %d/%d\r", m.yourAddr.net, m.yourAddr.node, out);
    PutNumberLine("\x01PATH: %d/%d\r", m.yourAddr.net, m.yourAddr.node, out);
  }
}
