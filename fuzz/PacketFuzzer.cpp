// Fuzz entry for reading packets: the whole path a packet takes through the format layer on
// import (header, packed messages, AREA line, kludges, date field, conversion to UTF-8).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "packets/AuthorAddress.h"
#include "packets/CharSet.h"
#include "packets/MessageText.h"
#include "packets/PacketDate.h"
#include "packets/PacketReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PacketReader reader;
  if (reader.SetTo(data, size) != B_OK) return 0;
  (void)reader.Header().PacketAddress();

  // One table set made from a fixed table text, and the UTF-8 pass-through: both the same for
  // every input, so they are made once.
  static const CharSet table = [] {
    static const char kTable[] = "=80 U+20AC\n=E9 U+00E9\n=C0 U+0410\n=FF U+FFFF\n";
    CharSet made;
    made.SetToTable("FUZZ", kTable, sizeof kTable - 1);
    return made;
  }();
  static const CharSet utf8 = [] {
    CharSet made;
    made.SetTo("UTF-8");
    return made;
  }();

  PackedMessage message;
  while (reader.NextMessage(&message) == B_OK) {
    struct tm when;
    ParsePacketDate(message.date, &when);
    std::string_view area;
    std::string_view text;
    ReadAreaLine(message.text, &area, &text);
    KludgeScanner scanner(text);
    Kludge kludge;
    FidoAddr from;
    FidoAddr to;
    int16 point = 0;
    while (scanner.Next(&kludge)) {
      ParseFourDAddress(kludge.value, &from);
      ParseIntl(kludge.value, &to, &from);
      ParseKludgeNumber(kludge.value, &point);
      MsgIdAddress(kludge.value, 2, &from);
    }
    OriginAddress(text, 2, &from);
    const CharSet& set = message.attributes & 1 ? utf8 : table;
    const std::string converted = set.ToUtf8(text);
    const std::string name = set.ToUtf8(message.fromName);
    (void)set.PrefixBytes(name, kReadNameChars);
    // Back the other way, as an export of the imported text would go.
    (void)table.FromUtf8(converted);

    // Written again, the message must read back as the writer's cut of what was read.
    std::string again;
    ByteWriter writer(&again);
    message.Write(&writer, table);
    again.append(4, '\0');
    PackedMessage back;
    size_t next = 0;
    if (back.Read(ByteReader(again.data(), again.size()), 0, &next) != B_OK) abort();
    auto cut = [](std::string_view s, size_t n) { return s.substr(0, n); };
    if (back.toName != cut(message.toName, kWrittenNameBytes) ||
        back.fromName != cut(message.fromName, kWrittenNameBytes) ||
        back.subject != cut(message.subject, kWrittenSubjectBytes) || back.text != message.text ||
        back.attributes != message.attributes || back.origNet != message.origNet ||
        back.destNode != message.destNode ||
        std::string_view(back.date) != cut(message.date, kPackedDateSize - 1)) {
      abort();
    }
  }
  return 0;
}
