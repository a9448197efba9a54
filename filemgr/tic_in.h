// Inbound TIC processing (olvex -TIC): the files other systems sent into TIC file areas,
// each with its TIC control file in the inbound directory.
//
// One run: cleaning of the outbound, the databases, the flow counters and the auto-hatch
// scan of every area, the received ZIC archives unpacked, then every TIC of the inbound
// checked (area, destination, sender, password, file, duplicate, CRC) and either accepted
// (file moved into the area's destination or the outbound, entered in the file base and in
// Olvex.TCI, sent on to the area's nodes, TIC deleted, dupe key kept) or rejected (TIC
// renamed to .BAD). A destination drive without room leaves the TIC for the next run. At
// the end the ZIC archives for the nodes are packed and the databases saved.
//
// Names from the inbound are matched without regard to case, and a received file keeps its
// name as it is on disk. File and Replaces values must be plain names (IsSafeTicName), and
// so must the members of a ZIC archive: nothing outside the inbound and the area's
// destination is read, moved or deleted because of a TIC.
#pragma once
#include "compose/run.h"
#include "databases/databases.h"

namespace olvex {

// The TIC function.
void ProcessTicFiles(ComposeRun& run);

}  // namespace olvex
