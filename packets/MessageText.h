#pragma once
// The text of a packed message: lines ended by CR, the AREA line of echomail, kludge lines
// that begin with the byte 0x01, the tear line, origin, SEEN-BY and PATH lines.
//
// Reading side: the AREA line and a scanner that finds every kludge in a text (any 0x01 byte
// starts one, not only at a line start), plus the parsers of kludge values. Writing side: the
// lines of one outgoing message in their order, with the text converted to the 8-bit set.

#include <string>
#include <string_view>

#include "app/SupportDefs.h"
#include "store/FidoAddr.h"

class CharSet;

constexpr char kKludgeStart = '\x01';
constexpr size_t kKludgeNameMax = 39;
constexpr size_t kKludgeValueMax = 159;
constexpr size_t kAreaLineNameMax = 78;

// The tear line that ends every text we write, with the CR ahead of it that ends the last line:
// "\r--- Mobek 1.2.0 (Linux)\r" (packets/ProgramName.h).
std::string TearLine();

// The AREA line at the start of an echomail text: when `text` begins with "AREA"
// (case-sensitive), *areaName is what follows the word and the one character behind it, up to
// the next CR or the end (at most 78 bytes), and *rest is the text behind that CR. Otherwise
// false, and *rest is the whole text.
bool ReadAreaLine(std::string_view text, std::string_view* areaName, std::string_view* rest);

struct Kludge {
  std::string_view name;   // up to the first blank, colon, CR or NUL, at most 39 bytes
  std::string_view value;  // after ":" or " " and one further blank; up to CR, at most 159 bytes
};

// Finds the kludges of a text one after the other.
class KludgeScanner {
 public:
  explicit KludgeScanner(std::string_view text) : text_(text) {}
  // The next kludge; false when the text holds no further 0x01 byte.
  bool Next(Kludge* kludge);

 private:
  std::string_view text_;
  size_t position_ = 0;
};

// True when `name` begins with `prefix` (kludge names are compared by prefix).
bool KludgeNameIs(std::string_view name, std::string_view prefix);

// Value parsers. Each reads the form at the start of the value, as "%d" reads, and leaves the
// output alone when the form is not there.
// "%d:%d/%d.%d": all four numbers must be present.
bool ParseFourDAddress(std::string_view value, FidoAddr* address);
// "%d:%d/%d %d:%d/%d": all six numbers; to gets the first three, from the last three.
bool ParseIntl(std::string_view value, FidoAddr* to, FidoAddr* from);
// "%d".
bool ParseKludgeNumber(std::string_view value, int16* number);

// Everything the text of one outgoing message is made of. Texts are UTF-8 as the store holds
// them; body uses LF line ends.
struct OutgoingText {
  bool netmail = false;  // the area's name begins with "NET_"
  bool gateway = false;  // the area has a gateway address
  // Names as the store keeps them (SafeName.h): they are written as the bytes they came as.
  std::string_view areaName;
  FidoAddr fromAddr;
  FidoAddr toAddr;  // for gateway mail, already the gateway's address
  std::string_view msgId;
  std::string_view reply;
  std::string_view charSetName;  // empty: no CHRS line
  std::string_view toName;       // the "To:" line of gateway netmail
  std::string_view body;
  std::string_view origin;  // the setting "Origin"
  FidoAddr yourAddr;
};

// Appends the lines of `message` (without the text's final NUL) in the order the format
// gives: AREA or TOPT/FMPT/INTL, MSGID, REPLY, CHRS, "To:", the text, the tear line, and for
// echomail without a gateway the origin, SEEN-BY and PATH lines. AREA, MSGID and REPLY leave
// byte for byte as they arrived (NameToOutside: escapes become their bytes, '\\' in an ID is
// '/'); body, "To:" name and origin are converted with `set` (LF becomes CR), and CHRS
// carries the set's level.
void AppendOutgoingText(const OutgoingText& message, const CharSet& set, std::string* out);
