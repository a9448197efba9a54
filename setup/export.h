// The Export menu: the configuration and the node, magic-file and file-area databases as a
// readable, commented text file (CR LF lines; ";" starts a comment), for printing or for
// comparing configurations. Each section can be written alone, or all four into one file;
// the file ends with "*** End of file ***". Nothing is changed by an export.
#pragma once
#include <string>

#include "compose/run.h"
#include "setup/setup_program.h"

namespace olvex {

enum class ExportSection { kMain, kLocal, kNetwork, kMiscellaneous, kAll };

// The whole text an export of the section writes, the end line included. The network
// section loads the three databases (a missing file exports as an empty list) and frees
// them again.
std::string ExportText(ComposeRun& run, ExportSection section);

// The menu entry: asks for the file name ("Olvex.Exp" to start with), asks before
// overwriting, writes the file whole, as UTF-8. Esc at the name or "N" at the question write nothing.
void ExportToFile(SetupSession& session, ExportSection section);

void ExportMain(SetupSession& session);
void ExportLocal(SetupSession& session);
void ExportNetwork(SetupSession& session);
void ExportMiscellaneous(SetupSession& session);
void ExportAll(SetupSession& session);

}  // namespace olvex
