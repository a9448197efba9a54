// The message writer: the one entry through which every message with a body is sent.
// The caller puts the addressee text, board, address and origin numbers and the kludge
// flags into run.opts; SendMessage applies the weekday rule, expands an "@" addressee list,
// builds kludges, expands the body and delivers netmail to the netmail folder and all other
// messages to the message base.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "compose/run.h"
#include "msgbase/hudson.h"

namespace olvex {

// Sends body from sender to the addressee text of run.opts (one message per line of an
// "@" list file). False when the weekday rule or the empty-list rule skipped a message.
bool SendMessage(ComposeRun& run, std::string_view sender, const LineList& body);

// The addressee texts SendMessage writes to: run.opts.addressee, or the lines of its "@"
// list file (blank lines skipped; error 9 when the file cannot be read).
std::vector<std::string> AddresseeTexts(ComposeRun& run);

// The destination address of an addressee text ("name[,address][;letters]"): all zero
// without an address.
NetAddress AddresseeDestination(std::string_view addressee);

// One message to run.msg.addresseeText.
void SendToAddressee(ComposeRun& run, const LineList& body);

// Sends body from sender to a name that came from outside (a caller of the BBS, the writer
// of a request), with the given attribute letters and destination (all zero unless given,
// as for a message-base message). The name is data: it is never read as an "@" list file,
// never split at "," or ";", its "_" stay, and the macros that insert it do so literally.
// True when the message was written; false when the weekday rule or the empty-list rule
// skipped it.
bool SendMessageToName(ComposeRun& run, std::string_view sender, std::string_view name,
                       std::string_view letters, const LineList& body,
                       const NetAddress& destination = NetAddress{});

// Weekday rule: true when a message may be sent today. On the real command line a wrong
// day ends the run (error 12); in a pass of a defined command line it answers false and
// the message is skipped silently.
bool WeekdayAllows(ComposeRun& run);
// True when today is one of the weekdays of run.opts (ON=); nothing is reported.
bool IsSendDay(const ComposeRun& run);

// Splits run.msg.addresseeText ("name[,address][;letters]") into the addressee name (kept
// in addresseeText), run.msg.destination and run.msg.letters (upper case).
void ParseAddressee(ComposeRun& run);

// Chooses the own address (run.msg.ownAddressNumber) and appends the kludge lines FMPT,
// TOPT, FLAGS, INTL (netmail), PID and MSGID to list. A MSGID takes the next serial
// (compose/serials.h) and advances the run clock.
void BuildKludges(ComposeRun& run, LineList& list);

// A Hudson header for the outgoing message (names, board, subject, attributes).
void MakeHudsonHeader(const ComposeRun& run, HudsonHeader& header);

// Echomail: "---" and the origin line ("\n * Origin: " + origin line + " (" + own address
// + ")"), both with the current hard-return setting.
void AppendTearAndOrigin(ComposeRun& run, LineList& list);

// The own address the message is written from (address entry run.msg.ownAddressNumber).
NetAddress OwnAddress(const ComposeRun& run);

// True when the netmail (N) or echomail (E) member is in the run set.
bool IsNetmail(const ComposeRun& run);
bool IsEchomail(const ComposeRun& run);

}  // namespace olvex
