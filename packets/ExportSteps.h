#pragma once
// The steps of an export at which a test stops a real process, to show that a kill (or a
// signal) at any of them strands no mail. Without a hook set, noting a step costs one load.

#include "app/SupportDefs.h"

enum class ExportStep {
  kQueried,            // the messages waiting are found, none of them loaded yet
  kBusyTaken,          // the destination's busy flag is ours, nothing else written yet
  kHeaderWritten,      // a new packet has its header and no message
  kInsideMessage,      // half of a packed message is in the packet (its write is split)
  kMessageAppended,    // count: messages appended to this packet so far
  kTerminatorWritten,  // the packet is whole, not yet synced
  kSynced,             // packet, flow file and directory are on disk; no flag cleared yet
  kFlagCleared,        // count: flags cleared so far (called on several threads)
};

// `count` is what the step counts (see above), otherwise 0. Called on the thread that takes
// the step; the hook may end the process there.
using ExportStepHook = void (*)(ExportStep step, int32 count);
void SetExportStepHookForTesting(ExportStepHook hook);

bool ExportStepHookSet();
void NoteExportStep(ExportStep step, int32 count = 0);
