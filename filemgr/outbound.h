// The file manager's outbound directory (Outbound Path): TIC files, passthrough files and
// ZIC archives wait there until the mailer has sent the file attaches that name them.
//
//   CleanOutbound(run);            // start of the TIC function: unreferenced files go
//   ... SendFileToAreaNodes(run, sender, ...) ...
//   PackZicFiles(run, sender);     // end of the TIC and hatch functions
#pragma once
#include <cstdint>
#include <string>

#include "compose/run.h"
#include "filemgr/tic_out.h"

namespace olvex {

// "ox" + CounterDigits + ".zic".
std::string ZicFileName(uint32_t counter);

// The ZIC queue on disk, "Olvex.Zqu" in the configuration directory: one line for every
// file queued for a node's archive and not yet packed, "<address> <0|1> <path>" (1: a TIC
// made for the archive), ended by CR LF. QueueForZic appends to it, PackZicFiles packs what
// it names (a run that died before its packing leaves its queue to the next) and then
// removes it, and the outbound cleaning keeps every file it names.
std::string ZicQueueFileName(const ConfigRun& run);
std::string ZicQueueLine(const NetAddress& node, std::string_view path, bool deleteAfterPacking);

// For every node with queued files: adds them with `zip -j -q` (found along PATH) to a new
// ZIC archive in the outbound directory and sends the archive to the node as one file
// attach (with mailer type 4, a "^" line of the node's flow file). A file that zip cannot
// add (or every file, when zip cannot be started) goes out on its own. TIC files made for
// the archive are deleted once its attach is written. The cells of the queue file that an
// earlier run left are packed too (those of a file that is gone, or of a node no longer in
// the database, are dropped with a log line). Empties every queue and removes the queue
// file; sets the name counter anew.
void PackZicFiles(ComposeRun& run, FileSender& sender);

// Deletes every file of the outbound directory that no stored message of the netmail folder
// names in its subject (and, with the D'Bridge mailer, no line of a queue file "Q-*.*" in
// the Queue Path), that the ZIC queue file does not name, and that is not the File of a TIC
// still in the inbound (a passthrough file whose TIC a later run finishes). A name counts as
// named by a subject or a queue wherever it occurs, whatever its letter case.
// With mailer type 4, a file that a flow file of any zone or point directory names (by its
// name, whatever its case; see NamesInFlowFiles) stays too. The mailer's own files
// (IsMailerFile) are never deleted, whatever the mailer type.
// Refuses, with a line on screen and in the log, when the outbound path is empty or is a
// directory that holds other files: the inbound, netmail, message base, mailer, swap, queue
// and file base paths, the configuration directory, a file area of the configuration or the
// destination of a TIC area or magic file.
void CleanOutbound(ComposeRun& run);

}  // namespace olvex
