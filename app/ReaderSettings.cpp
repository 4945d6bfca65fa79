#include "app/ReaderSettings.h"

#include "app/Looper.h"
#include "lists/MsgListWin.h"
#include "msgwin/MsgWin.h"
#include "store/Settings.h"

void ClearWindowEntries(BMessage* settings) {
  // Every name the windows archive under; the configuration keys are the setup tool's.
  static const char* const kWindowEntryNames[] = {MSGWIN_RECT, MSGWIN_REF,  AREAWIN_RECT,
                                                  AREAWIN_REF, AREAWIN_POS, AREAWIN_ORDER};
  MsgWin::ClearArchive(settings);
  MsgListWin::ClearArchive(settings);
  RemoveWindowEntries(settings, kWindowEntryNames,
                      static_cast<int32>(sizeof kWindowEntryNames / sizeof kWindowEntryNames[0]));
}

bool ReadCurrentSettings(const std::string& programDir, BMessage* settings) {
  BMessage current;
  if (programDir.empty() || LoadSettings(programDir.c_str(), &current) != B_OK) return false;
  ClearWindowEntries(&current);
  *settings = current;
  return true;
}

void SaveWindowStates(const std::string& programDir, const BMessage& fallback,
                      const std::vector<BMessenger>& windows) {
  if (programDir.empty()) return;
  BMessage current;
  if (LoadSettings(programDir.c_str(), &current) != B_OK) current = fallback;
  ClearWindowEntries(&current);
  for (const BMessenger& target : windows) {
    if (!target.LockTarget()) continue;
    BLooper* looper = nullptr;
    target.Target(&looper);
    if (auto* window = dynamic_cast<MsgWin*>(looper))
      window->Archive(&current, true);
    else if (auto* list = dynamic_cast<MsgListWin*>(looper))
      list->Archive(&current, true);
    looper->Unlock();
  }
  SaveSettings(programDir.c_str(), current);
}
