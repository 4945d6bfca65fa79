#pragma once
// Builds small type 2 packets byte by byte for the import tests and the benchmarks. It writes
// exactly what it is told, damaged packets included (a wrong version word, a message type of 3,
// a missing terminator), so the tests can show how the importer meets them.

#include <string>

#include "app/SupportDefs.h"
#include "store/FidoAddr.h"

struct FixtureMessage {
  uint16 type = 2;
  FidoAddr from;  // zone and point are not in the fixed part; only net and node are written
  FidoAddr to;
  uint16 attributes = 0;
  std::string date = "05 Mar 99  07:04:09";  // written as 19 characters and a NUL
  std::string toName = "All";
  std::string fromName = "Sender";
  std::string subject = "Subject";
  std::string text;  // the raw text bytes up to, not including, the NUL
};

class PacketBuilder {
 public:
  // The 58-byte header: origin and destination with their zones and points (type 2+).
  PacketBuilder& Header(const FidoAddr& origin, const FidoAddr& destination, uint16 version = 2,
                        const std::string& password = "");
  PacketBuilder& Message(const FixtureMessage& message);
  PacketBuilder& Terminator();
  PacketBuilder& Raw(const std::string& bytes);

  const std::string& Bytes() const { return bytes_; }
  // Writes the bytes to `path`, replacing the file; false on any failure.
  bool WriteTo(const std::string& path) const;

  static void PutWord(std::string* out, size_t offset, uint16 value);
  static uint16 GetWord(const std::string& bytes, size_t offset);

 private:
  void AppendWord(uint16 value);
  std::string bytes_;
};

// An echomail text as a tosser would send it: AREA line, MSGID, body lines, tear line, origin,
// SEEN-BY and PATH.
std::string EchoText(const std::string& area, const std::string& msgId, const std::string& body);
