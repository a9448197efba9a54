// The passthrough check, run by the manager function with the node and area databases
// loaded: a passthrough area whose only node left is its uplink is released there (a
// request "-AREA" to the uplink's file manager) and marked disconnected; a released area
// that has nodes again besides the uplink is requested back ("+AREA") and the mark
// cleared. A request goes by netmail to the uplink's ManagerName with the uplink's password
// as its subject; the mark changes only when the request was written.
#pragma once
#include "compose/run.h"
#include "databases/databases.h"

namespace olvex {

void CheckPassthroughAreas(ComposeRun& run, NodeDatabase& nodes, AreaDatabase& areas);

}  // namespace olvex
