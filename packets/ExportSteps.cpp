#include "packets/ExportSteps.h"

#include <atomic>

namespace {

std::atomic<ExportStepHook> g_hook{nullptr};

}  // namespace

void SetExportStepHookForTesting(ExportStepHook hook) {
  g_hook.store(hook);
}

bool ExportStepHookSet() {
  return g_hook.load(std::memory_order_relaxed) != nullptr;
}

void NoteExportStep(ExportStep step, int32 count) {
  const ExportStepHook hook = g_hook.load(std::memory_order_relaxed);
  if (hook != nullptr) hook(step, count);
}
