// Network -> Magic Names and Network -> File Areas: the editors of the magic-file database
// OLVEX.FLS and the file-area database OLVEX.ARE. Each loads its database and the node
// database, edits them in memory (Ins, Del, Enter, F1 sort by group and name, F2 move, F3
// import of BBS area information into the current record, F4 global node change by group)
// and writes its database when it is left with confirmation.
#pragma once
#include <string>

#include "setup/setup_program.h"

namespace olvex {

void EditMagicNames(SetupSession& session);
void EditFileAreas(SetupSession& session);

// The days of a magic file's OnDays as the editor shows them: "Sun " .. "Sat " of the days
// set, filled or cut to 28 characters.
std::string DaysText(uint8_t onDays);

}  // namespace olvex
