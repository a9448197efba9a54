// The Local menu's editors of the four lists stored behind the Configuration record: BBS
// file areas (with sort and import from the BBS), skip files, BBS log files and local
// boards. They change the lists in memory; the configuration is written when the program
// is left with confirmation or by "Save config as".
#pragma once
#include "setup/setup_program.h"

namespace olvex {

void EditBbsFileAreas(SetupSession& session);
void EditSkipFiles(SetupSession& session);
void EditLogFiles(SetupSession& session);
void EditLocalBoards(SetupSession& session);

}  // namespace olvex
