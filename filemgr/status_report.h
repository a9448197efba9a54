// Status reports (olvex -LIST): every node with the Notify switch (LIST), or the one node
// whose address is given (LIST=2:280/5), gets a netmail listing the magic files and file
// areas it is connected to and those available to it.
//
// The text is the message file of M= or a built-in report; a line that holds one or more
// of %SHOWCONNECTEDFILES, %SHOWAVAILABLEFILES, %SHOWCONNECTEDAREAS and %SHOWAVAILABLEAREAS
// (any case) gives way to those lists, in that order; every other line is sent as it
// stands, its macros expanded by the writer (%PW is the node's password).
#pragma once
#include "compose/run.h"
#include "databases/databases.h"

namespace olvex {

// The LIST function. Nothing is saved.
void SendStatusReports(ComposeRun& run);

// The report text for one node: template with the report macros replaced by the node's
// lists.
LineList StatusReportText(ComposeRun& run, const LineList& report, const NodeRecord& node,
                          const MagicDatabase& magics, const AreaDatabase& areas);

}  // namespace olvex
