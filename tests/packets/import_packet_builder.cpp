/*
 * Collects a packet in one growing string: Header, Message, Terminator and Raw each append to
 * bytes_ in the order they are called, so the caller must give them in packet order, and nothing
 * here checks that. Numbers go in as 16-bit words, low byte first. WriteTo puts the collected
 * bytes on disk, and EchoText makes a text to hand to Message.
 */
#include "import_packet_builder.h"

#include <fstream>

// Grows the string with zeros when the word lies past its end, which lets AppendWord pass the
// current size as the offset. 1999 is 0x07CF and is stored as CF 07.
void PacketBuilder::PutWord(std::string* out, size_t offset, uint16 value) {
  if (out->size() < offset + 2) out->resize(offset + 2, '\0');
  (*out)[offset] = static_cast<char>(value & 0xFF);
  (*out)[offset + 1] = static_cast<char>(value >> 8);
}

uint16 PacketBuilder::GetWord(const std::string& bytes, size_t offset) {
  if (bytes.size() < offset + 2) return 0;
  // The uint8 casts keep a byte such as 0xCF from being sign-extended where char is signed.
  return static_cast<uint16>(static_cast<uint8>(bytes[offset]) |
                             (static_cast<uint8>(bytes[offset + 1]) << 8));
}

void PacketBuilder::AppendWord(uint16 value) {
  PutWord(&bytes_, bytes_.size(), value);
}

PacketBuilder& PacketBuilder::Header(const FidoAddr& origin, const FidoAddr& destination,
                                     uint16 version, const std::string& password) {
  std::string header(58, '\0');
  PutWord(&header, 0, static_cast<uint16>(origin.node));
  PutWord(&header, 2, static_cast<uint16>(destination.node));
  PutWord(&header, 4, 1999);
  PutWord(&header, 6, 2);
  PutWord(&header, 8, 5);
  PutWord(&header, 10, 7);
  PutWord(&header, 12, 4);
  PutWord(&header, 14, 9);
  PutWord(&header, 16, 33600);
  PutWord(&header, 18, version);
  PutWord(&header, 20, static_cast<uint16>(origin.net));
  PutWord(&header, 22, static_cast<uint16>(destination.net));
  // At most eight characters, bytes 26 to 33; a ninth would run into the zone at 34. A shorter
  // password keeps the NULs of the zero-filled header after it.
  for (size_t i = 0; i < password.size() && i < 8; ++i) header[26 + i] = password[i];
  PutWord(&header, 34, static_cast<uint16>(origin.zone));
  PutWord(&header, 36, static_cast<uint16>(destination.zone));
  PutWord(&header, 40, 0x0100);
  PutWord(&header, 44, 0x0001);
  PutWord(&header, 46, static_cast<uint16>(origin.zone));
  PutWord(&header, 48, static_cast<uint16>(destination.zone));
  PutWord(&header, 50, static_cast<uint16>(origin.point));
  PutWord(&header, 52, static_cast<uint16>(destination.point));
  bytes_ += header;
  return *this;
}

PacketBuilder& PacketBuilder::Message(const FixtureMessage& message) {
  AppendWord(message.type);
  AppendWord(static_cast<uint16>(message.from.node));
  AppendWord(static_cast<uint16>(message.to.node));
  AppendWord(static_cast<uint16>(message.from.net));
  AppendWord(static_cast<uint16>(message.to.net));
  AppendWord(message.attributes);
  AppendWord(0);
  std::string date = message.date.substr(0, 19);
  // The cut to 19 and the resize to 20 keep the field's width fixed and its last byte NUL,
  // whatever the length given.
  date.resize(20, '\0');
  bytes_ += date;
  for (const std::string* field : {&message.toName, &message.fromName, &message.subject}) {
    bytes_ += *field;
    bytes_ += '\0';
  }
  bytes_ += message.text;
  bytes_ += '\0';
  return *this;
}

PacketBuilder& PacketBuilder::Terminator() {
  AppendWord(0);
  return *this;
}

PacketBuilder& PacketBuilder::Raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

bool PacketBuilder::WriteTo(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  // Flushing before the test makes a failed buffered write show in the result, as a failed open
  // does.
  return static_cast<bool>(out.flush());
}

std::string EchoText(const std::string& area, const std::string& msgId, const std::string& body) {
  std::string text = "AREA:" + area + "\r";
  text += "\x01MSGID: " + msgId + "\r";
  text += body;
  text += "\r--- Tosser 1.0\r * Origin: Somewhere (2:500/1)\rSEEN-BY: 500/1\r\x01PATH: 500/1\r";
  return text;
}
