#include "ExportFixture.h"

#include <cstdio>

#include "packets/PacketReader.h"

std::string ExportTest::Add(const Outgoing& o) {
  FidoMessage message;
  std::snprintf(message.area, sizeof message.area, "%s", o.area.c_str());
  std::snprintf(message.msgId, sizeof message.msgId, "%s", o.msgId.c_str());
  std::snprintf(message.from, sizeof message.from, "%s", o.from.c_str());
  std::snprintf(message.to, sizeof message.to, "%s", o.to.c_str());
  std::snprintf(message.subject, sizeof message.subject, "%s", o.subject.c_str());
  std::snprintf(message.reply, sizeof message.reply, "%s", o.reply.c_str());
  message.fromAddr = o.fromAddr;
  message.toAddr = o.toAddr;
  message.flags = o.flags;
  message.written = 915148800;
  EXPECT_EQ(message.SetBody(o.body.c_str(), o.body.size()), B_OK);
  EXPECT_EQ(message.Save(), B_OK);
  return message.msgId;
}

ReadBack ExportTest::Read(const std::string& name) {
  ReadBack back;
  const std::string bytes = ReadFile(OutboundPath(name));
  PacketReader reader;
  EXPECT_EQ(reader.SetTo(bytes.data(), bytes.size()), B_OK) << name;
  back.header = reader.Header();
  PackedMessage message;
  status_t status;
  while ((status = reader.NextMessage(&message)) == B_OK) {
    back.messages.push_back(message);
    back.texts.emplace_back(message.text);
    back.toNames.emplace_back(message.toName);
    back.fromNames.emplace_back(message.fromName);
    back.subjects.emplace_back(message.subject);
  }
  EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
  back.terminated = reader.Position() + 2 == bytes.size() && bytes.size() >= 2 &&
                    bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0;
  return back;
}

std::vector<std::string> ExportTest::FlowLines(const std::string& name) {
  std::vector<std::string> lines;
  const std::string text = ReadFile(OutboundPath(name));
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the flow file ends inside a line";
  return lines;
}

uint16 ExportTest::FlagsOf(const std::string& area, const std::string& msgId) {
  FidoMessage message;
  EXPECT_EQ(message.LoadHeader(area.c_str(), msgId.c_str()), B_OK);
  return message.flags;
}
