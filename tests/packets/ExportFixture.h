#pragma once
// What the exporter tests share: saving flagged messages, reading packets and flow files back
// (paths relative to the outbound directory), and the flags a message has now.

#include <string>
#include <vector>

#include "ExchangeFixture.h"
#include "packets/PackedMessage.h"
#include "packets/PacketHeader.h"
#include "store/FidoMessage.h"

struct Outgoing {
  std::string area = "ECHO";
  std::string msgId;  // "" lets the store make one
  std::string from = "Point User";
  FidoAddr fromAddr = Addr("2:500/17.3");
  std::string to = "All";
  FidoAddr toAddr = Addr("2:500/17.0");
  std::string subject = "Subject";
  std::string reply;
  std::string body = "Hello\nWorld";
  uint16 flags = MSGF_EXPORT;
};

struct ReadBack {
  PacketHeader header;
  std::vector<PackedMessage> messages;
  std::vector<std::string> texts;  // copies, valid after the reader is gone
  std::vector<std::string> toNames, fromNames, subjects;
  bool terminated = false;
};

class ExportTest : public ExchangeTest {
 protected:
  // Saves a message record; returns its MSGID text (the file name).
  std::string Add(const Outgoing& o);
  // Reads a packet file back with the packet reader; every message must read.
  ReadBack Read(const std::string& name);
  std::vector<std::string> FlowLines(const std::string& name);
  uint16 FlagsOf(const std::string& area, const std::string& msgId);
};
