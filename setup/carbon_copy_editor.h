// Local -> Carbon Copies: the editor of the twenty carbon-copy definitions in OLVEX.CC. The
// records are read when the editor opens and written, whole and atomically, when it is left
// with confirmation after a change.
#pragma once
#include "setup/setup_program.h"

namespace olvex {

void EditCarbonCopies(SetupSession& session);

}  // namespace olvex
