// Network -> Hatch (and olvexcfg -H): a local file sent into a TIC file area by hand. The
// sysop chooses the area, the file and its description, the origin address, a file to
// replace and the nodes; "Go" writes a TIC file and a file attach for every chosen node with
// the Send mark, through the processor's own sending, and can be used again for more files.
// When the dialog is left, the files queued for nodes with ZIC archives are packed.
// Nothing is written to the databases: the dialog changes only its own copies.
#pragma once
#include "setup/setup_program.h"

namespace olvex {

void HatchDialog(SetupSession& session);

}  // namespace olvex
