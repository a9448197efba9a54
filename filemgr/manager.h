// File-area manager requests (olvex -SCAN): netmails to one of the manager names (OLVEXMGR,
// OLVEXFIX, FILEFIX by default) with the node's password on the subject and commands in
// the text connect and disconnect magic files and file areas, list them and ask for help.
//
//   AnswerManagerRequests(run);   // loads, writes and frees its databases itself
//
// Every request gets a confirmation report by netmail. A request from a node the node
// database does not know, with a wrong password, with a tear line or a refused "%FROM=",
// is then handed to the sysop (readdressed in place); any other is deleted. A request is
// readdressed or deleted only once its reply is written: a reply the writer skips (weekday
// rule) leaves the request and the databases as they were, for a later run. The databases
// a request changed are written before the request goes, so a run that ends early loses
// no connection that a reply reported.
//
// Requests are answered in groups of up to 100: their replies are flushed together, the
// databases written once for the group, and the group's requests go only after all of it
// is on the disk. A run killed in between leaves them to be answered again (a reply may
// come twice); an error that ends the run first finishes the requests answered before it.
//
// Everything in a request is data: names, passwords and addresses from it are echoed into
// the reply literally, never expanded as macros.
//
// After the requests the passthrough check (passthrough.h) releases and requests areas at
// the uplinks; the databases that changed are saved.
//
// The four list operations are shared with the status report (status_report.h).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "compose/run.h"
#include "databases/databases.h"
#include "databases/records.h"
#include "msgbase/lines.h"
#include "msgbase/stored.h"

namespace olvex {

// What a request says about itself: its sender and what its subject asks for.
struct ManagerRequest {
  NetAddress sender;
  std::string password;  // the upper-cased subject up to its first blank
  bool list = false, query = false, help = false;  // -L, -Q, -H after the password
};

// Reads a request's header and text. The sender is the address of the first MSGID line
// (up to a blank or "@"; missing parts taken from {zone, 0, 0, 0}); without one, the
// header's origin net and node, the point of the first FMPT line (0 when it is no number)
// and zone, the zone of the own address the request was addressed to.
ManagerRequest ReadManagerRequest(const StoredMessageHeader& header, const LineList& text,
                                  int16_t zone);

// The command of a body line: its first word (leading blanks skipped), upper case, with
// every character outside 32..126 and every blank removed.
std::string ManagerCommand(std::string_view line);

// Connect (connect true) or disconnect (name upper case, the managed node's address and
// groups): false when no magic file (area) of that name exists or its group is not in
// groups; else true after the report line ("NAME    Connected", " Already connected",
// " Disconnected", " Not connected") is added to reply. An empty area name answers true at
// once.
bool ChangeMagicConnection(ComposeRun& run, MagicDatabase& db, std::string_view name, bool connect,
                           const NetAddress& address, const GroupSet& groups, LineList& reply);
bool ChangeAreaConnection(ComposeRun& run, AreaDatabase& db, std::string_view name, bool connect,
                          const NetAddress& address, const GroupSet& groups, LineList& reply);

// The lists, group by group ('0'..'9', then 'A'..'Z'), each group after an empty line and
// its group text; "None" when nothing is listed.
//   connected magic files: " NAME(20) Description"
//   connected file areas:  " TAG(20) Description", + " (Uplink)" when the node may send
//   available magic files / file areas (groups of the node): "+" when connected, else " ",
//     then NAME(20), " ", Description (47) and the flow per month; an area the node only
//     sends into (an uplink's) is not offered.
void ListConnectedMagics(ComposeRun& run, const MagicDatabase& db, const NetAddress& address,
                         LineList& reply);
void ListConnectedAreas(ComposeRun& run, const AreaDatabase& db, const NetAddress& address,
                        LineList& reply);
void ListAvailableMagics(ComposeRun& run, const MagicDatabase& db, const NetAddress& address,
                         const GroupSet& groups, LineList& reply);
void ListAvailableAreas(ComposeRun& run, const AreaDatabase& db, const NetAddress& address,
                        const GroupSet& groups, LineList& reply);

// The reply to one request and where it goes.
struct ManagerAnswer {
  LineList reply;            // its first line is the subject
  std::string addressee;     // addressee text
  uint8_t addressNumber = 0; // our address: 0 = closest, else the node's UseAka
  bool toSysop = false;      // hand the request to the sysop instead of deleting it
};

// Answers one request against the databases (connections change in magics and areas).
ManagerAnswer AnswerManagerRequest(ComposeRun& run, const NodeDatabase& nodes,
                                   MagicDatabase& magics, AreaDatabase& areas,
                                   const ManagerRequest& request, const LineList& text);

// Sends body (its first line the subject) from the sender name of run.opts to an addressee
// text, from our address number addressNumber (0: the closest); the command line's
// addressee and address number are back in place afterwards. False when the writer skipped
// the message (weekday rule, empty-list rule).
bool SendManagerMessage(ComposeRun& run, const std::string& addressee, uint8_t addressNumber,
                        const LineList& body);

// The magic-file, file-area and node databases, in that order.
void LoadManagerDatabases(ComposeRun& run, MagicDatabase& magics, AreaDatabase& areas,
                          NodeDatabase& nodes);

// The SCAN function.
void AnswerManagerRequests(ComposeRun& run);
// The most requests answered as one group (flushed together before they go).
constexpr size_t kManagerRequestGroup = 100;

}  // namespace olvex
