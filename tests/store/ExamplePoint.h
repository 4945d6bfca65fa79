#pragma once
// The example point of the tests and pictures, Pia Point at 2:500/17.3, and her connection to
// the node 2:500/17: the settings keys the setup tool writes for them.

#include <string>

#include "app/Message.h"
#include "store/Settings.h"

// Adds the point's name and address, the node it exports to and polls, the node's host and the
// session password, with the Binkley outbound binkd reads.
inline void AddExamplePoint(BMessage* settings, const std::string& host = "node.example.org",
                            const std::string& sessionPassword = "sessionword") {
  settings->AddString(OUTBOUND_STYLE, OUTBOUND_STYLE_BINKLEY);
  settings->AddString(DEFAULT_YOURNAME, "Pia Point");
  settings->AddString(DEFAULT_YOURFIDO, "2:500/17.3");
  settings->AddString(DEFAULT_EXPORTTO, "2:500/17");
  settings->AddString(NODE_FIDO, "2:500/17");
  settings->AddString(NODE_HOST, host.c_str());
  settings->AddString(SESSION_PASSWORD, sessionPassword.c_str());
}
