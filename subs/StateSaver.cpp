#include "subs/StateSaver.h"

#include <map>
#include <memory>
#include <mutex>

#include "app/Messenger.h"
#include "app/Worker.h"
#include "areafix/SubscribedArea.h"
#include "shell/ReaderAlert.h"

namespace {

struct AreaToMake {
  std::string tag;
  FidoAddr node;
  AreaDefaults defaults;
};

// What waits for a file: its latest state and the areas to make before it is written.
struct Waiting {
  std::shared_ptr<const SubscriptionState> state;
  std::vector<AreaToMake> areas;
};

struct Unsaved {
  std::mutex writing;  // one write at a time, so the last one written is the latest state
  std::mutex lock;     // over `files`, held only to look and change
  std::map<std::string, Waiting> files;
};

// Never destroyed: a worker may still be ending while the process exits.
Unsaved& gUnsaved = *new Unsaved;

void WriteLatest(const std::string& path) {
  std::string failed;
  {
    std::lock_guard<std::mutex> writing(gUnsaved.writing);
    Waiting waiting;
    {
      std::lock_guard<std::mutex> hold(gUnsaved.lock);
      const auto found = gUnsaved.files.find(path);
      if (found == gUnsaved.files.end()) return;  // an earlier save wrote it already
      waiting.state = found->second.state;
      waiting.areas.swap(found->second.areas);
    }
    for (const AreaToMake& area : waiting.areas) {
      if (MakeSubscribedArea(area.tag, area.node, area.defaults) != B_OK)
        failed += (failed.empty() ? "" : ", ") + area.tag;
    }
    waiting.state->Save(path);
    std::lock_guard<std::mutex> hold(gUnsaved.lock);
    const auto found = gUnsaved.files.find(path);
    // A newer state that came meanwhile waits for the save that was started for it.
    if (found != gUnsaved.files.end() && found->second.state == waiting.state)
      gUnsaved.files.erase(found);
  }
  if (!failed.empty()) ShowReaderAlert(("The area of " + failed + " could not be made.").c_str());
}

}  // namespace

void SaveStateLater(const std::string& path, const SubscriptionState& state,
                    const std::vector<std::string>& subscribed, const AreaDefaults& defaults) {
  {
    std::lock_guard<std::mutex> hold(gUnsaved.lock);
    Waiting& waiting = gUnsaved.files[path];
    waiting.state = std::make_shared<const SubscriptionState>(state);
    for (const std::string& tag : subscribed)
      waiting.areas.push_back({tag, state.Node(), defaults});
  }
  Worker::Start(
      "Mobek subscriptions save", [path](const Worker&, BMessage*) { WriteLatest(path); },
      BMessage(), BMessenger());
}

SubscriptionState LoadLatestState(const std::string& path, const FidoAddr& node) {
  {
    std::lock_guard<std::mutex> hold(gUnsaved.lock);
    const auto found = gUnsaved.files.find(path);
    if (found != gUnsaved.files.end()) return *found->second.state;
  }
  return SubscriptionState::Load(path, node);
}
