// Sending a file to the nodes of a TIC file area: for every node connected with the Send
// right, a TIC control file in the outbound directory and a netmail file attach that carries
// the file and the TIC; for a node with the ZIC switch both are queued instead, and packed
// into one ZIC archive per node at the end of the function (PackZicFiles, outbound.h).
// With mailer type 4 the file and the TIC are lines of the node's flow file instead of an
// attach (flow.h).
//
// Every function that sends files (TIC processing, hatching, the setup program's hatch
// dialog) keeps one FileSender from its start to its end:
//
//   NodeDatabase nodes;  LoadNodeDatabase(run, nodes);
//   FileSender sender(run, nodes);                   // TIC names counted from now
//   run.opts.runSet.Add(kMemNetmail);
//   SendFileToAreaNodes(run, sender, area, "/srv/files/nodediff/NODEDIFF.A23", info, "abc.tic");
//   ...
//   PackZicFiles(run, sender);                       // the queued files of ZIC nodes
//   FreeNodeDatabase(run, nodes);
//
// Made-up names are lower case ("tk4f2a10.tic"); a name present in any case is taken.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "compose/run.h"
#include "databases/databases.h"
#include "databases/records.h"
#include "filemgr/tic.h"
#include "platform/files.h"

namespace olvex {

// The TIC name counter's start: the current time in seconds since 1970, times 16.
uint32_t TicCounterStart(const ConfigRun& run);

// One node's share of a file sent, held until the sends are placed (PlaceSends): its TIC,
// written and not yet flushed.
struct PendingSend {
  size_t node = 0;  // index in the node database
  enum Way { kAttach, kZic, kFlow } way = kAttach;
  std::string filePath;
  bool sharedSubject = false;  // one attach names the file and the TIC
  StagedFile tic;
};

// How much work a group of held sends stands for before it is placed, in the TIC toss and
// with magic files: this many units (node sends, files), or this long since its first,
// so that the nodes' files do not wait long and a run that dies leaves little to redo.
constexpr size_t kGroupUnits = 256;
constexpr std::chrono::seconds kGroupTime{1};

// What a sending function keeps: the node database (whose records hold the ZIC queues) and
// the counter from which TIC and ZIC names are made. Each call of SendFileToAreaNodes puts
// what it sends into place before it returns, unless the sender holds the sends of a group
// of files (grouping): then PlaceSends places them all, with two flushes for the group
// instead of one for every TIC and attach.
struct FileSender {
  size_t sends = 0;  // nodes a file was sent to, counted by SendFileToAreaNodes
  FileSender(const ConfigRun& run, NodeDatabase& database)
      : nodes(database), counter(TicCounterStart(run)) {}
  NodeDatabase& nodes;
  uint32_t counter;
  bool grouping = false;
  std::deque<PendingSend> pending{};
};

// Puts the held sends into place: their TICs flushed at once and placed under the next free
// names, then the attaches that name them (each node's file attach first where the file
// has one of its own), the ZIC queue cells and the flow lines, in the order the files were
// sent; the attaches are flushed at once too. Flow lines are not flushed one by one: the
// outbound's file system is flushed after them, by the call itself unless grouping (then
// the caller flushes the file systems before it removes what the sends answered). Ends the
// run with error 29 when a TIC cannot be flushed or placed, 19 for an attach; the sends not
// placed by then go unplaced.
void PlaceSends(ComposeRun& run, FileSender& sender);

// The 3rd to 8th of the eight hexadecimal digits of the counter, lower case.
std::string CounterDigits(uint32_t counter);
// "tk" + CounterDigits + ".tic".
std::string TicFileName(uint32_t counter);

// The node's addressee text: its sysop ("Sysop" when empty), its address and the letters of
// its status flags (see RecipientText). Each use appends its own letters ("KF" for attaches).
std::string NodeAddresseeText(const NodeRecord& node);

// Puts a file at the head of the node's ZIC queue; deleteAfterPacking for a TIC file made
// for the node, which goes once it is in the archive. The cell is also appended to the queue
// file on disk (ZicQueueFileName, outbound.h), so that a run that dies before the packing
// leaves it to the next one; ends the run with error 29 when that write fails.
void QueueForZic(ComposeRun& run, NodeRecord& node, std::string path, bool deleteAfterPacking);

// Longest file path an attach subject carries whole (the writer cuts subjects to 71).
constexpr size_t kAttachPathLimit = 71;
// Whether a file attach's subject can name the path: at most kAttachPathLimit characters
// once expanded, and no blank (blanks separate the files of a subject).
bool FitsAttachSubject(std::string_view path);

// Writes a netmail file attach (Kill/sent) to the node whose subject lists the files to send,
// from the sender name of run.opts and our address for the node. Straight to the netmail
// folder: no weekday rule, macros, statistics or carbon copies. Error 25 when a named file
// is missing, 19 when the message cannot be written.
void WriteFileAttach(ComposeRun& run, const NodeRecord& node, std::string_view subject);

// Sends the file at filePath to every node of the area with the Send right, except the
// sender (info.from) and the origin. info is copied: an empty origin becomes our address for
// the first node served, and stays that for the others. receivedTic names the TIC the file
// came with in the inbound directory (empty for a hatched file): its Path lines, and for
// OldFashioned nodes its Seenby lines, are carried on. A node that gets its files by attach
// gets nothing when the file's path (or the TIC's) cannot be named in a subject: that is
// logged for the node. Ends the run with error 29 when a TIC file cannot be written; what
// the call had sent then goes unplaced.
void SendFileToAreaNodes(ComposeRun& run, FileSender& sender, const TicAreaRecord& area,
                         std::string_view filePath, const TicInfo& info,
                         std::string_view receivedTic = {});

// The time of a TIC's Path line for a moment given as seconds since 1970 in GMT:
// "1710504000 Fri Mar 15 12:00:00 2024 GMT".
std::string PathLineTime(int64_t gmtSeconds);
// The current moment in GMT: the local time plus the time zone of OLVEX, in seconds.
int64_t GmtSeconds(const ConfigRun& run);

}  // namespace olvex
