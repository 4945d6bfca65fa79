#pragma once
// The settings window's group for second networks: which zone the outbound directory itself is
// for (the mailer's home zone, that of "Your Fido"; other zones lie in "<outbound>.ZZZ"), and a
// few rows that give the zone of a network binkd keeps under a "domain" line of its own its
// outbound directory (ZONE_OUTBOUND, store/ZoneOutbounds.h).

#include <string>
#include <vector>

#include "app/Message.h"
#include "store/ZoneOutbounds.h"

class BStringView;
class BTextControl;
class BView;
class PathControl;

class ZoneOutboundsGroup {
 public:
  static constexpr int kRows = 3;

  // Where the group's views go: the window's background view, its label column, the right
  // edge of the fields, the height of a row and the width of a "Browse…" button.
  struct Geometry {
    BView* parent;
    float left, divider, right, rowHeight, browseWidth, spacing;
  };

  // Adds the group's views below `*y` (moved below them), filled from `settings`; the fields
  // send MSG_SETTING_CHANGED and the buttons MSG_BROWSE_FOLDER to their window.
  ZoneOutboundsGroup(const Geometry& geometry, const BMessage& settings, float* y);

  // Shows the home zone that the address typed into "Your Fido" gives.
  void ShowHomeZone(const char* yourFido);

  // The rows as the settings are to hold them: false (with an alert when `tell`, and the
  // field in question focused) for a zone that is no zone, a zone given twice, or a zone
  // without a folder's full path beside it or a folder without a zone.
  bool StoredOutbounds(std::vector<ZoneOutbound>* outbounds, bool tell) const;
  // True when the rows hold other outbounds than `settings`.
  bool Differs(const BMessage& settings) const;
  // The outbound field of a "Browse…" key, or null.
  PathControl* PathField(const char* key) const;

 private:
  struct Row {
    BTextControl* zone;
    PathControl* directory;
    std::string key;  // the "field" of its "Browse…" message
  };
  std::vector<Row> rows_;
  BStringView* homeZone_ = nullptr;
};
