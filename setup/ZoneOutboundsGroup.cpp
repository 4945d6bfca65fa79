#include "ZoneOutboundsGroup.h"

#include <cstdio>
#include <cstring>

#include "HomePath.h"
#include "PathControl.h"
#include "SettingsWin.h"
#include "SetupAppl.h"
#include "interface/Button.h"
#include "interface/Font.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "store/AddressText.h"
#include "store/Settings.h"

namespace {

const char* const kHeading =
    "Zones and outbounds, as binkd looks for them (networks of their own below):";
const char* const kHomeLabel = "Home zone";
const char* const kOutboundLabel = "Outbound";
const float kZoneWidth = 60;  // room for five digits and the field's frame

std::string Trimmed(const char* text) {
  std::string value = text != nullptr ? text : "";
  const size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

std::string RowLabel(int row) {
  return "Zone " + std::to_string(row + 1);
}

}  // namespace

ZoneOutboundsGroup::ZoneOutboundsGroup(const Geometry& g, const BMessage& settings, float* y) {
  BStringView* heading =
      new BStringView(BRect(g.left, *y, g.right, *y + g.rowHeight), "zoneOutbounds", kHeading,
                      B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  g.parent->AddChild(heading);
  *y += g.rowHeight + g.spacing;

  g.parent->AddChild(new BStringView(BRect(g.left, *y, g.left + g.divider, *y + g.rowHeight),
                                     "homeZoneLabel", kHomeLabel));
  homeZone_ = new BStringView(BRect(g.left + g.divider, *y, g.right, *y + g.rowHeight), "homeZone",
                              "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  g.parent->AddChild(homeZone_);
  ShowHomeZone(settings.GetString(DEFAULT_YOURFIDO, ""));
  *y += g.rowHeight + g.spacing;

  const std::vector<ZoneOutbound> stored = ReadZoneOutbounds(settings);
  const float outboundDivider = be_plain_font->StringWidth(kOutboundLabel) + 5;
  for (int i = 0; i < kRows; ++i) {
    const bool filled = i < static_cast<int>(stored.size());
    Row row;
    row.key = "zoneOutbound" + std::to_string(i + 1);
    const std::string label = RowLabel(i);
    const std::string zoneName = "zone" + std::to_string(i + 1);
    row.zone = new BTextControl(
        BRect(g.left, *y, g.left + g.divider + kZoneWidth, *y + g.rowHeight), zoneName.c_str(),
        label.c_str(), filled ? std::to_string(stored[i].zone).c_str() : "",
        new BMessage(MSG_SETTING_CHANGED), B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
    row.zone->SetDivider(g.divider);
    row.zone->SetMaxChars(5);
    g.parent->AddChild(row.zone);

    const float pathLeft = g.left + g.divider + kZoneWidth + g.spacing;
    const float pathRight = g.right - g.browseWidth - g.spacing;
    row.directory = new PathControl(
        BRect(pathLeft, *y, pathRight, *y + g.rowHeight), row.key.c_str(), kOutboundLabel,
        filled ? stored[i].directory.c_str() : "", new BMessage(MSG_SETTING_CHANGED),
        B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    row.directory->SetDivider(outboundDivider);
    g.parent->AddChild(row.directory);

    BMessage* browse = new BMessage(MSG_BROWSE_FOLDER);
    browse->AddString("field", row.key.c_str());
    const std::string buttonName = "browse:" + row.key;
    BButton* button = new BButton(BRect(g.right - g.browseWidth, *y, g.right, *y + g.rowHeight),
                                  buttonName.c_str(), "Browse…", browse,
                                  B_FOLLOW_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    g.parent->AddChild(button);
    rows_.push_back(std::move(row));
    *y += g.rowHeight + g.spacing;
  }
}

void ZoneOutboundsGroup::ShowHomeZone(const char* yourFido) {
  FidoAddr address;
  char text[160];
  if (ReadAddressText(yourFido, &address) && address.zone > 0) {
    std::snprintf(text, sizeof text,
                  "%d (of \"Your Fido\") in the outbound directory, others in \".ZZZ\" beside it",
                  static_cast<int>(address.zone));
  } else {
    std::snprintf(text, sizeof text,
                  "none yet: set \"Your Fido\" (each area's own zone counts meanwhile)");
  }
  homeZone_->SetText(text);
}

bool ZoneOutboundsGroup::StoredOutbounds(std::vector<ZoneOutbound>* outbounds, bool tell) const {
  outbounds->clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    const std::string zoneText = Trimmed(row.zone->Text());
    std::string directory = ExpandHome(Trimmed(row.directory->Text()).c_str());
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    if (zoneText.empty() && directory.empty()) continue;
    const std::string label = RowLabel(static_cast<int>(i));
    ZoneOutbound outbound;
    std::string problem;
    BTextControl* field = row.zone;
    if (!ParseZoneNumber(zoneText, &outbound.zone)) {
      problem = "\"" + zoneText + "\" in \"" + label +
                "\" is not a zone.\nType a number from 1 to 32767, or leave the row empty.";
    } else if (directory.empty() || directory[0] != '/') {
      problem = "The outbound of zone " + zoneText +
                " must be a folder's full path, such as /home/pia/ftn/othernet.";
      field = row.directory;
    } else {
      for (const ZoneOutbound& other : *outbounds) {
        if (other.zone == outbound.zone) {
          problem = "Zone " + zoneText + " is given two outbounds.\nKeep one of them.";
        }
      }
    }
    if (!problem.empty()) {
      if (tell) {
        ShowSetupAlert(problem.c_str());
        field->MakeFocus(true);
      }
      return false;
    }
    outbound.directory = directory;
    outbounds->push_back(std::move(outbound));
  }
  return true;
}

bool ZoneOutboundsGroup::Differs(const BMessage& settings) const {
  std::vector<ZoneOutbound> typed;
  if (!StoredOutbounds(&typed, false)) return true;
  return typed != ReadZoneOutbounds(settings);
}

PathControl* ZoneOutboundsGroup::PathField(const char* key) const {
  for (const Row& row : rows_) {
    if (row.key == key) return row.directory;
  }
  return nullptr;
}
