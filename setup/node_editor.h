// Network -> Nodes: the editor of the node database OLVEX.NDE. It loads the magic-file and
// file-area databases with it, keeps their node lists in step when a node is deleted or its
// address changed, and writes all three when it is left with confirmation.
#pragma once
#include <cstdint>
#include <string>

#include "databases/records.h"
#include "setup/screen.h"
#include "setup/setup_program.h"

namespace olvex {

void EditNodes(SetupSession& session);

// "Crash ", "Direct ", "Hold ", "Imm ", "Kill ", "Pvt " for the flags set (bits 1, 4, 2, 5,
// 11, 3), or "None ", cut or filled to 30 characters.
std::string StatusText(uint16_t flags);

// A tag list of status words over flag bits ("Crash" bit 1, "Direct" 4, ...; with Kill the
// sixth line), in a window from column 9, row 4. Left with Enter, the bits of the lines
// become the tagged ones; other keys change nothing. "Space to Toggle" is shown at column 66
// of the status line meanwhile.
void ChooseStatus(Screen& screen, uint16_t& flags, bool withKill);

}  // namespace olvex
