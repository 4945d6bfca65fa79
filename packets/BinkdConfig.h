#pragma once
// The point's binkd configuration, "binkd.conf" in the program folder, written by the setup
// tool from the settings: the point's address and domain, the inbound, the outbound as the
// Binkley layout keeps it, the node with its host and session password, binkd's log beside it,
// and the exec line that imports what a session brought. Every text that goes into the file
// is checked first, so no setting can add a line of its own to it (another exec line, say).
//
// The file holds the session password, so it is made readable by its owner only, written
// whole under a temporary name and renamed into place. A binkd.conf that does not begin with
// kMarker was not written here and is replaced only when the caller says so (after asking),
// and then kept beside as "binkd.conf.old".

#include <string>
#include <vector>

#include "app/Message.h"
#include "app/SupportDefs.h"
#include "store/FidoAddr.h"
#include "store/ZoneOutbounds.h"

// What binkd needs to know of the point and its node.
struct PointConnection {
  FidoAddr own;          // the point's address
  FidoAddr node;         // its node's
  std::string host;      // the node's host name or address, with ":port" or not
  std::string password;  // the session password; empty: none
  std::string inbound;   // full paths
  std::string outbound;
  std::string programDir;  // holds binkd.conf, mobek-exchange and binkd's own folders
  std::string systemName;  // sysname: the origin's text
  std::string sysop;       // the point's name
  // Zones whose mail lies in an outbound of its own (ZONE_OUTBOUND): each is a domain of its
  // own for binkd, so it reads that mail where the exporter writes it.
  std::vector<ZoneOutbound> zoneOutbounds;
};

constexpr const char* kBinkdConfName = "binkd.conf";
// The first line of every binkd.conf written here.
constexpr const char* kBinkdConfMarker = "# Written by Mobek Setup";
// The session password fits binkd's field.
constexpr size_t kMaxSessionPassword = 40;

// The connection the settings describe: own address "DefaultYourFido", node "NodeFido" (else
// "DefaultExportTo"), "NodeHost", "SessionPassword", the folders and the zones' outbounds,
// "Origin" and "DefaultYourName".
PointConnection ConnectionFromSettings(const BMessage& settings, const std::string& programDir);
// True when the settings name a node to call (its address or its host), so a binkd.conf is
// wanted.
bool WantsConnection(const BMessage& settings);

// The node to poll ("2:500/17"): "NodeFido", else "DefaultExportTo"; "" for none.
std::string NodeToPoll(const BMessage& settings);
// An address as binkd writes it: the point only when there is one ("2:500/17", "2:500/17.3").
std::string BinkdAddressText(const FidoAddr& address);

// How often the reader polls while it runs ("PollMinutes"): 0 for no polls of its own, also for
// a text that is no number from 1 to kMostPollMinutes.
constexpr int32 kMostPollMinutes = 7 * 24 * 60;
int32 PollMinutesOf(const BMessage& settings);

// Checks what goes into binkd.conf. B_OK, or B_BAD_VALUE with `problem` saying, in words for
// the user, which setting cannot be used and how it must look.
status_t CheckConnection(const PointConnection& connection, std::string* problem);
// Whether a host text is one binkd takes: names, IPv4 or bracketed IPv6 addresses, each with an
// optional ":port", several separated by commas.
bool IsHostText(const std::string& host);
bool IsSessionPasswordText(const std::string& password);

// The configuration text for a checked connection.
std::string BinkdConfigText(const PointConnection& connection);

enum class BinkdConfState { kMissing, kOurs, kSomeoneElses };
BinkdConfState StateOfBinkdConf(const std::string& path);

// Writes binkd.conf into the connection's program folder and makes binkd's folders there
// ("binkd/partial", "binkd/unsecure"). A file that is someone else's is left alone
// (B_FILE_EXISTS) unless `replaceTheirs`; then it is kept as "binkd.conf.old" (".old.2", ...).
status_t WriteBinkdConf(const PointConnection& connection, bool replaceTheirs);
