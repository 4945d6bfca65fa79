#pragma once
// The area an echo's mail lands in once the robot subscribed the point to it: made before its
// first mail arrives, with the settings' defaults (the point's name, address and character set)
// and the node it came from as its export address, so that mail is read and answered right.

#include <string>

#include "app/SupportDefs.h"
#include "store/AreaDefaults.h"

// B_OK when the area exists now; an area that was there already keeps its own settings.
status_t MakeSubscribedArea(const std::string& tag, const FidoAddr& node,
                            const AreaDefaults& defaults);
