#pragma once
// What the subscriptions window keeps of a node, written on a worker: the state file and its
// folder are synced, and so is the mail directory for an echo's new area, which a window's
// handler must not wait for. The latest state of a file is the one written (a save that finds a
// newer state waiting writes that one), the areas waiting are made before any state is written,
// as before the window wrote it itself, and until a state is in its file it is what loading the
// file gives, so a window opened meanwhile never shows an older one.

#include <string>
#include <vector>

#include "areafix/SubscriptionState.h"
#include "store/AreaDefaults.h"

// Has a worker make the areas of `subscribed` (echoes of the state's node, with `defaults`) and
// then write `state` to `path`; an area that cannot be made is told in an alert.
void SaveStateLater(const std::string& path, const SubscriptionState& state,
                    const std::vector<std::string>& subscribed = {},
                    const AreaDefaults& defaults = AreaDefaults());

// The state of `node` at `path`: the one still on its way to the file, else the file's.
SubscriptionState LoadLatestState(const std::string& path, const FidoAddr& node);
