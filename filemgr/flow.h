// The Binkley-style outbound (FTS-5005) that binkd reads, used with mailer type 4: a file
// for a node is a line of the node's flow file instead of a netmail file attach.
//
//   outbound/01180007.flo             2:280/7 (zone 2 = the zone of our main address), normal
//   outbound.003/00c80001.clo         3:200/1, crash
//   outbound/01180007.pnt/00000005.hlo  2:280/7.5, hold
//
// A line is "^" + host path for a file the mailer deletes once sent (TICs, ZIC archives) or
// the host path alone for a file that stays (area files, outbound copies other nodes still
// need; the cleaning removes those once no flow file names them). A flow file is changed
// only while its node's ".bsy" file is ours: created exclusively, removed afterwards.
//
//   if (UsesFlowFiles(run.cfg)) SendByFlowFile(run, node.Address(), node.Flags(), path, true);
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compose/run.h"
#include "config/types.h"

namespace olvex {

inline bool UsesFlowFiles(const Configuration& cfg) { return cfg.MailerType() == kMailerBinkley; }

// The flavour letter of a node's status flags (NodeRecord::Flags): Imm 'i', else Crash
// 'c', else Direct 'd', else Hold 'h', else 'f'.
char FlowFlavour(uint16_t nodeFlags);

// The stored path of an address's files without extension: outbound (the outbound path of
// defaultZone) or its sibling "<outbound>.<zone, 3 hex digits>", then the net and node in
// eight lower-case hex digits, and for a point ".pnt" and "0000" + the point in four.
std::string FlowBasePath(std::string_view outbound, int defaultZone, const NetAddress& a);

// How long a busy node is waited for, and when another program's .bsy counts as left over.
struct FlowTiming {
  int waitMillis = 5000;
  int64_t staleSeconds = 4 * 3600;
};

enum class FlowAppend { kAppended, kBusy, kFailed };

// Appends one line (without its line end) to the flow file while holding the .bsy file:
// one write, flushed to disk unless told not to (a group of work flushes its file system
// once instead). The line end is the one the flow file already uses (CR LF
// for a new file); a last line without one gets it first. kBusy when another process held
// the .bsy for all of timing.waitMillis; kFailed (errno set) when a file could not be
// written. A .bsy older than timing.staleSeconds is taken over.
FlowAppend AppendFlowLine(std::string_view base, char flavour, std::string_view line,
                          const FlowTiming& timing = {}, bool flush = true);

// The flow line for a file: its host path, made absolute, behind "^" when deleteAfterSend.
// Empty when the path cannot stand in a line (a line end in it) or names no host file.
std::string FlowLine(std::string_view path, bool deleteAfterSend);

// Sends a file to a node by a line of its flow file under the configured outbound. A node
// that stays busy gets the line at the next run: it is kept in "Olvex.Flq" in the
// configuration directory, said on the screen and in the log. While a line for the node is
// kept, later ones go behind it at once (no wait), so that they reach the flow file in order. A failed write is logged
// and kept the same way. A line written or kept counts as a message sent (exit code 0).
// While a group of work holds the run's messages (HeldMessages), the line is not flushed on
// its own: the group flushes the file system before the input it answered goes.
void SendByFlowFile(ComposeRun& run, const NetAddress& node, uint16_t nodeFlags, std::string_view path,
                    bool deleteAfterSend, const FlowTiming& timing = {});

// Writes the lines kept in "Olvex.Flq" to their flow files; those whose node is still busy
// stay for the next run.
void SendQueuedFlowLines(ComposeRun& run, const FlowTiming& timing = {});

// The paths a flow file's text names, in order: each line without its line end and its
// prefix ('^' and '#' send and then delete or truncate, '~' marks a line already sent, '!'
// one skipped); empty lines left out.
std::vector<std::string> FlowFilePaths(std::string_view text);

// Every file name that the flow files of the outbound (every zone directory and point
// directory of it) and the queue "Olvex.Flq" name, upper-cased: the name after the last
// separator of each path.
std::vector<std::string> NamesInFlowFiles(ConfigRun& run);

// True for the names that belong to a mailer in an outbound, in every mailer type: flow
// files, mail files (*.?ut, *.pkt), bundles (*.mo? .. *.su?), *.bsy, *.csy, *.try, *.hld
// and *.req.
bool IsMailerFile(std::string_view name);

}  // namespace olvex
