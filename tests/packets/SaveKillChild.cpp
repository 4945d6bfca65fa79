// A real process that saves or flags one message for export and is killed at a step between
// the change and its index rows, for the crash tests of the index.
//
//   save_kill_child AREAS MODE STEP SUBJECT
//
// MODE: "save" (an unnamed file given its name), "passing" (a hidden passing name renamed into
// place, as on file systems without unnamed files) or "flag" (the export flag set on the
// existing message SUBJECT names, its MSGID). STEP: "rows", "written" or "moved".

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "storage/Directory.h"
#include "storage/IndexStore.h"
#include "store/FidoMessage.h"
#include "store/MailStore.h"

namespace {

using storage_detail::IndexStep;

IndexStep g_step = IndexStep::kRowsAdded;

void AtStep(IndexStep step) {
  if (step == g_step) raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: save_kill_child AREAS MODE STEP SUBJECT\n");
    return 2;
  }
  const std::string mode = argv[2];
  const std::string step = argv[3];
  g_step = step == "rows"      ? IndexStep::kRowsAdded
           : step == "written" ? IndexStep::kChangeWritten
                               : IndexStep::kMoved;
  BDirectory mail(argv[1]);
  if (mail.InitCheck() != B_OK) return 2;
  MailDir = &mail;
  // Serials apart from those of the test process, which saves into the same area.
  FreeMsgID = 0x80000000u | static_cast<uint32>(getpid());
  if (mode == "passing") SetUnnamedFilesForTesting(false);
  storage_detail::SetIndexStepHookForTesting(AtStep);
  FidoMessage message;
  status_t status;
  if (mode == "flag") {
    status = message.LoadHeader("ECHO", argv[4]);
    message.flags |= MSGF_EXPORT;
    if (status == B_OK) status = message.UpdateFlags();
  } else {
    std::snprintf(message.area, sizeof message.area, "ECHO");
    std::snprintf(message.from, sizeof message.from, "Point User");
    std::snprintf(message.to, sizeof message.to, "All");
    std::snprintf(message.subject, sizeof message.subject, "%s", argv[4]);
    message.fromAddr = "2:500/17.3";
    message.toAddr = "2:500/17.0";
    message.flags = MSGF_EXPORT;
    message.written = std::time(nullptr);
    message.SetBody("Sent before the crash\n", 22);
    status = message.Save();
  }
  MailDir = nullptr;
  // Reaching here means the step never came: the test says so.
  std::printf("finished without reaching the step: %d\n", static_cast<int>(status));
  return 3;
}
