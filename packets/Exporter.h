#pragma once
// Exporter: one run on a thread of its own ("Mobek exporter") that writes every message flagged
// for export into the outbound packet of its area's destination, lists packets and locally
// attached files in the flow files, and clears the flags. At most one packet and its flow file
// are open at a time; a destination met again is appended to. The run ends with the alert
// "Exported %d messages.", then the exporter quits and deletes itself, finishing the packet.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/EntryRef.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "packets/CharSet.h"
#include "packets/OutboundLayout.h"
#include "packets/OutboundPacket.h"
#include "store/FidoAddr.h"
#include "store/FidoArea.h"

class Exporter : public BLooper {
 public:
  static constexpr uint32 kGo = 'GO';

  // Starts the thread and posts 'GO'. `settings` is copied. `whenDone`, when given, is called
  // on the exporter's thread as the last thing it does, after the packet is finished.
  explicit Exporter(const BMessage& settings, std::function<void()> whenDone = nullptr);
  ~Exporter() override;

  void MessageReceived(BMessage* message) override;

  // Exports one message file: B_OK, B_FILE_ERROR when its flow file or packet cannot be opened
  // or written, or the error of loading it. A message that fails keeps its export flag.
  status_t Export(const entry_ref& ref);

 private:
  void RunExport();
  // The settings of an area and the set its texts go out in, read once per run: a run exports
  // many messages of few areas.
  const FidoArea& AreaFor(const char* name);
  const CharSet& SetFor(const FidoArea& area);
  void FinishPacket();
  status_t OpenPacket(const FidoAddr& destination, const FidoAddr& origin, const struct tm& now);
  status_t AppendFlowLine(const std::string& line);

  BMessage settings_;
  OutboundLayout layout_;
  OutboundPacket packet_;
  int flowFd_ = -1;
  std::string flowPath_;
  FidoAddr destination_;
  std::function<void()> whenDone_;
  std::map<std::string, FidoArea> areas_;
  std::map<std::string, std::unique_ptr<CharSet>> sets_;
};
