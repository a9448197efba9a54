// Forwarding of local boards: messages that BBS users leave on the local boards for the
// sysop of a node with the Forward switch are sent to that node as netmail.
#pragma once
#include "compose/run.h"

namespace olvex {

// Scans the local boards for messages to the sysop names of the Forward nodes of the node
// database, marks each found message received and sends it to every node of that name,
// behind the forwarding text (the M= file, expanded per message; LOCALFOLDER names the
// board) and with the node's Crash, Hold, Imm and Direct wishes. A message that was not
// written on this BBS keeps its origin as the sending address (address entry 21).
void ForwardLocalBoards(ComposeRun& run);

}  // namespace olvex
