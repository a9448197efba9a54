// Carbon copies: every message the writer sends is copied to the definitions of "OLVEX.CC"
// that the CC option selected, each as a local, echomail or netmail message of its own.
#pragma once

#include "compose/run.h"

namespace olvex {

// Copies a message the writer has just built (whether or not it was sent) to each
// definition 1..20 of run.opts.carbonCopies. text is that message's list (kludge lines,
// expanded body, tear and origin lines); its kludges are neutralised ("@" for byte 1) and
// it is not expanded again: only the lines put in front of it (subject, then banner file or
// notice) are. The run set, board, address and origin numbers of the command line are as
// they were afterwards.
void SendCarbonCopies(ComposeRun& run, LineList& text);

}  // namespace olvex
