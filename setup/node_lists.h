// The node lists of magic files and file areas as the setup program shows and edits them:
// the short address list, the node chooser, the two node-list editors (the file-area one is
// also the hatch dialog's) and the global node change by group.
#pragma once
#include <string>
#include <vector>

#include "compose/run.h"
#include "databases/databases.h"
#include "setup/screen.h"

namespace olvex {

// The parts of a short address list (ShortAddress of each cell, a file area's with its
// access mark).
template <typename Cell>
std::vector<std::string> ShortAddressParts(const std::vector<Cell>& cells);

// Writes a short address list from column 18 of row first, a part that would end past
// column 60 starting the next row at column 18, on rows first..last at most; "more...." at
// column 18 of the row after last when addresses remain, "None" for an empty list. Rows
// first..last + 1 are cleared from column 18 to 70 before.
void DrawShortAddresses(Screen& screen, const std::vector<std::string>& addresses, int first, int last);

// Window "Nodes" with every node of the database; the current one when the list ends with
// any key (0:0/0 when there is none).
NetAddress NodeChooser(Screen& screen, const NodeDatabase& nodes);

// The nodes a magic file's files go to: Del removes the current one at once, Ins tags them
// among the node database, Esc leaves.
void EditMagicNodes(Screen& screen, const NodeDatabase& nodes, std::vector<NetAddress>& list);

// The nodes connected to a file area with their Receive and Send marks: Enter edits the
// marks (not in hatch mode), Del removes, Ins tags among the node database (a new node gets
// Send in hatch mode, Receive otherwise), Esc leaves.
void EditAreaNodes(Screen& screen, const NodeDatabase& nodes, TicAreaRecord& area, bool hatchMode);

// F4 of the magic-file and file-area editors: replace, insert or delete one node in the
// node lists of every record of the chosen groups. The node lists of the records are those
// of MagicRecord or TicAreaRecord.
void GlobalNodeChange(Screen& screen, const ComposeRun& run, const NodeDatabase& nodes,
                      std::vector<MagicRecord>& magics);
void GlobalNodeChange(Screen& screen, const ComposeRun& run, const NodeDatabase& nodes,
                      std::vector<TicAreaRecord>& areas);

}  // namespace olvex
