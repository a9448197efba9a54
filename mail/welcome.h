// Welcome messages to new users and thank-you messages to uploaders, found in the BBS's log
// files: each log of the configuration's list is read from behind its last marker line
// ("OLVEX Welcome", "OLVEX Thanks"), the calls in it are recognised with the on-line,
// off-line, new-user and upload patterns, and the message file of the command line goes to
// each user found, on the board of B=. A new marker is appended to every log read, except the
// processor's own log.
#pragma once
#include "compose/run.h"

namespace olvex {

inline constexpr const char* kWelcomeMarker = "OLVEX Welcome";
inline constexpr const char* kThanksMarker = "OLVEX Thanks";

// A welcome message to every user who completed the new-user procedure (W).
void WelcomeNewUsers(ComposeRun& run);

// A thank-you message to every user who uploaded files in a call, listing them (U).
void ThankUploaders(ComposeRun& run);

}  // namespace olvex
