// The editors of the Main and Miscellaneous menus: each opens one window over the
// Configuration record, changes its fields in memory as soon as an input ends, and closes
// when it is left with Esc. The record is written when the program is left.
#pragma once
#include "setup/setup_program.h"

namespace olvex {

void EditAddresses(SetupSession& session);
void EditSystemNames(SetupSession& session);  // Manager Names opens from it
void EditManagerNames(SetupSession& session);
void EditSystemPaths(SetupSession& session);
void EditSwitches(SetupSession& session);
void EditCommandLines(SetupSession& session);
void EditOriginLines(SetupSession& session);
void EditDays(SetupSession& session);
void EditMonths(SetupSession& session);
void EditGroupNames(SetupSession& session);
void EditDisplayFormats(SetupSession& session);

}  // namespace olvex
