// The message writer.
#include "compose/writer.h"

#include <cerrno>

#include "compose/carbon_copy.h"
#include "compose/macros.h"
#include "compose/serials.h"
#include "config/address.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "msgbase/lines.h"
#include "msgbase/msgbase.h"
#include "msgbase/stored.h"
#include "platform/dostime.h"
#include "platform/files.h"

namespace olvex {
namespace {

// Takes a sender, a body and an addressee to one or more stored messages. SendMessage and
// SendMessageToName both begin with StartMessage and meet again in WriteOutgoing, which builds
// kludges, expands the body and then stores the result. The steps talk to each other through
// run.msg: name, destination and letters must be in place before WriteOutgoing, and BuildKludges
// must have chosen the own address number before OwnAddress or AppendTearAndOrigin uses it.
constexpr size_t kSenderCapacity = 36;
constexpr size_t kAddresseeCapacity = 80;
constexpr size_t kHudsonNameCapacity = 35;

// The match is case-sensitive. It works with capitals because SplitAddressee and SendMessageToName
// both store the letters in upper case.
bool HasLetter(const ComposeRun& run, char c) { return run.msg.letters.find(c) != std::string::npos; }

// "name[,address][;letters]" into its three parts; no "," gives the all-zero address.
void SplitAddressee(std::string_view addressee, std::string& name, NetAddress& destination,
                    std::string& letters) {
  // Copied before any output is written, so addressee may view the same string that name
  // overwrites, as it could in ParseAddressee.
  std::string text(addressee);
  // The letters come off first, so a "," behind the ";" is never taken for the start of an
  // address. "John Doe,2:280/1.5;pi" gives the letters "PI", the address 2:280/1.5 and the name
  // "John Doe".
  const size_t semi = text.find(';');
  letters = semi == std::string::npos ? std::string() : UpperCase(text.substr(semi + 1));
  if (semi != std::string::npos) text.erase(semi);
  const size_t comma = text.find(',');
  // Parts missing from the address stay zero: "280/1" becomes 0:280/1.
  destination = comma == std::string::npos ? NetAddress{}
                                           : ParseAddress(text.substr(comma + 1), NetAddress{});
  if (comma != std::string::npos) text.erase(comma);
  name = Cut(Trim(text), kAddresseeCapacity);
}

// Weekday rule, sender name and last-announcement date: the start of every message. False
// when the message is not to be sent today.
bool StartMessage(ComposeRun& run, std::string_view sender) {
  // Tested before run.msg is touched, so a refused message leaves the fields of the previous one
  // alone.
  if (!WeekdayAllows(run)) return false;
  run.msg.senderName = Cut(sender, kSenderCapacity);
  const LocalTime last = UnpackDosTime(run.cfg.NewfileTimestamp());
  run.msg.lastYear = last.year;
  run.msg.lastMonth = last.month;
  run.msg.lastDay = last.day;
  return true;
}

// Everything after the addressee is known: kludges, expansion, delivery.
void WriteOutgoing(ComposeRun& run, const LineList& body) {
  OutgoingMessage& m = run.msg;
  // The macro totals restart for each message; otherwise the second addressee of a list would
  // inherit the counts of the first.
  run.macros.newFilesCount = run.macros.newFilesBytes = 0;
  run.macros.newTicksCount = run.macros.newTicksBytes = 0;
  m.board = run.opts.board;
  // Set before the body is expanded and tested afterwards, so the steps between can veto the
  // message by clearing it.
  m.sendFlag = true;
  run.stats.Add(StatisticsRecord::kTotal, 1);

  LineList list;
  // Must precede ExpandText: the kludge lines belong at the head of list, and this call also
  // settles the own address and the hard-return setting that later steps work with.
  BuildKludges(run, list);
  ExpandText(run, body, list);

  HudsonHeader header;
  MakeHudsonHeader(run, header);
  // Affects messages for the message base only, since a netmail never uses header and hands its
  // letters to WriteStoredMessage instead.
  if (HasLetter(run, 'P') && !IsEchomail(run)) header.msgAttr |= kMsgPrivate;

  if (m.sendFlag) {
    // Netmail is tested first, so a run set holding both netmail and echomail stores a netmail.
    if (IsNetmail(run)) {
      WriteStoredMessage(run, m.senderName, m.addresseeText, m.subject, m.destination,
                         OwnAddress(run), m.letters, list);
    } else {
      ScreenLine(run, Marked("Writing message to: ") + m.addresseeText);
      WriteToMessageBase(run, header, list);
    }
  }
  SendCarbonCopies(run, list);  // whether or not the message itself was sent
  run.stats.RollOverToday(run.clock.dayStamp);
  StopIfSignalled(run);  // a whole message is written: a stop signal may end the run here
}

}  // namespace

bool WeekdayAllows(ComposeRun& run) {
  if (IsSendDay(run)) return true;
  if (run.RealCommandLine()) ReportError(run, "", kErrWrongDay);
  return false;
}

bool IsNetmail(const ComposeRun& run) { return run.opts.runSet.Has(kMemNetmail); }
bool IsEchomail(const ComposeRun& run) { return run.opts.runSet.Has(kMemEchomail); }

NetAddress OwnAddress(const ComposeRun& run) {
  int n = run.msg.ownAddressNumber;
  // A number outside 1..21 falls back to entry 1, so the table is never asked for an entry beyond
  // that range.
  if (n < 1 || n > 21) n = 1;
  return run.cfg.Address(n).address;
}

bool IsSendDay(const ComposeRun& run) {
  const int day = run.clock.weekday;
  // Bit n of the mask stands for weekday n. With mask 0x22 (bits 1 and 5) weekday 5 is a send day
  // and weekday 6 is not. The range test comes first because shifting by a negative count is
  // undefined.
  return day >= 0 && day <= 6 && ((run.opts.weekdayMask >> day) & 1);
}

std::vector<std::string> AddresseeTexts(ComposeRun& run) {
  const std::string& addressee = run.opts.addressee;
  // An empty addressee still yields one text, the empty one, whereas a list file with nothing but
  // blank lines yields none.
  if (addressee.empty() || addressee[0] != '@') return {Cut(addressee, kAddresseeCapacity)};
  const std::string name = addressee.substr(1);
  File file;
  std::string opened, reason, data;
  if (!OpenGivenFile(run, name, file, opened, reason)) ReportError(run, name, kErrCouldNotOpen, reason);
  // This open only finds out which path the name leads to; the contents are then read in one go
  // through that path.
  file.Close();
  if (!ReadWholeFile(opened, data)) ReportError(run, name, kErrCouldNotOpen, PathReason(opened, errno));
  std::vector<std::string> texts;
  for (const std::string& whole : SplitTextLines(data)) {
    // The limit of 80 covers the whole line, address and letters included, not just the name.
    std::string line = Cut(whole, kAddresseeCapacity);
    // A blank line names nobody: it would only make a message to an empty name at 0:0/0.
    if (!Trim(line).empty()) texts.push_back(std::move(line));
  }
  return texts;
}

NetAddress AddresseeDestination(std::string_view addressee) {
  std::string name, letters;
  NetAddress destination;
  // Uses the same split as ParseAddressee, so the answer agrees with the destination the message
  // itself will get.
  SplitAddressee(addressee, name, destination, letters);
  return destination;
}

bool SendMessage(ComposeRun& run, std::string_view sender, const LineList& body) {
  if (!StartMessage(run, sender)) return false;
  // One skipped message makes the result false for good, but the remaining addressees are still
  // served. Without any addressee the result stays true.
  bool sent = true;
  for (const std::string& text : AddresseeTexts(run)) {
    // Set afresh on each pass, because ParseAddressee cuts the field down to the bare name.
    run.msg.addresseeText = text;
    SendToAddressee(run, body);
    sent = sent && run.msg.sendFlag;
  }
  return sent;
}

void SendToAddressee(ComposeRun& run, const LineList& body) {
  ParseAddressee(run);
  // Done after the split, so only the name is changed: "John_Doe,2:280/1" goes out to "John Doe".
  run.msg.addresseeText = UnderscoresToBlanks(run.msg.addresseeText);
  WriteOutgoing(run, body);
}

bool SendMessageToName(ComposeRun& run, std::string_view sender, std::string_view name,
                       std::string_view letters, const LineList& body,
                       const NetAddress& destination) {
  if (!StartMessage(run, sender)) return false;
  OutgoingMessage& m = run.msg;
  // These three fields replace what ParseAddressee would have set. All of them must be assigned,
  // since run.msg still holds the values of the previous message.
  m.addresseeText = Cut(Trim(name), kAddresseeCapacity);
  m.letters = UpperCase(letters);
  m.destination = destination;
  WriteOutgoing(run, body);
  return m.sendFlag;
}

void ParseAddressee(ComposeRun& run) {
  OutgoingMessage& m = run.msg;
  const std::string text = m.addresseeText;
  SplitAddressee(text, m.addresseeText, m.destination, m.letters);
}

void BuildKludges(ComposeRun& run, LineList& list) {
  OutgoingMessage& m = run.msg;
  const RunOptions& o = run.opts;
  // A number given in the options wins; 0 looks for the entry nearest the destination. The choice
  // is stored because delivery and the origin line use it later.
  m.ownAddressNumber = ClosestAddress(run, o.addressNumber, m.destination);
  const NetAddress own = OwnAddress(run);
  if (IsNetmail(run)) {
    run.hardReturn = true;
    // INTL carries no points, so FMPT and TOPT supply them: 2:280/1.5 writing to 2:281/3.7 gives
    // "FMPT 5", "TOPT 7" and "INTL 2:281/3 2:280/1". The literal is split because the F would
    // otherwise be read as another digit of the hex escape.
    if (o.kludgeFmpt && own.point != 0) AppendLine(run, list, "\x01" "FMPT " + std::to_string(own.point));
    if (o.kludgeTopt && m.destination.point != 0) {
      AppendLine(run, list, "\x01" "TOPT " + std::to_string(m.destination.point));
    }
    std::string flags;
    if (HasLetter(run, 'I')) flags += " IMM";
    if (HasLetter(run, 'D')) flags += " DIR";
    // F has no effect alone; it needs E or T beside it. The letters "IFE" give "FLAGS IMM KFS",
    // each flag bringing its own leading blank.
    if (HasLetter(run, 'F') && HasLetter(run, 'E')) flags += " KFS";
    if (HasLetter(run, 'F') && HasLetter(run, 'T')) flags += " TFS";
    if (run.cfg.MailerType() == 2 && run.cfg.SwitchOn(kSwCompressMail)) flags += " XMA";
    if (!flags.empty()) AppendLine(run, list, "\x01" "FLAGS" + flags);
    if (o.kludgeIntl) {
      AppendLine(run, list, "\x01" "INTL " + AddressText(m.destination, false) + " " +
                                AddressText(own, false));
    }
  }
  if (o.kludgePid) {
    AppendLine(run, list, std::string("\x01" "PID: ") + kProgramName + " " + kVersionText);
  }
  // The serial is taken inside this branch, so a message that is neither netmail nor echomail uses
  // none up.
  if (o.kludgeMsgid && (IsNetmail(run) || IsEchomail(run))) {
    AppendLine(run, list, "\x01" "MSGID: " + AddressText(own, true) + " " +
                              HexText(NextMessageSerial(run)));
  }
  // Stays behind the last AppendLine here: the kludges are written under the earlier setting, and
  // only the lines that follow see the change.
  if (o.runSet.Has(kMemForwardLocal) || o.runSet.Has(kMemImport) || o.runSet.Has(kMemExport)) {
    run.hardReturn = false;
  }
}

void MakeHudsonHeader(const ComposeRun& run, HudsonHeader& header) {
  const OutgoingMessage& m = run.msg;
  // The header has less room than run.msg, which keeps up to 80 characters of the addressee;
  // run.msg itself is not shortened.
  header.toName = Cut(m.addresseeText, kHudsonNameCapacity);
  header.fromName = Cut(m.senderName, kHudsonNameCapacity);
  header.board = m.board;
  header.subject = Cut(m.subject, 72);
  header.prevReply = header.nextReply = header.timesRead = 0;
  header.cost = 0;
  header.destNet = header.destNode = header.origNet = header.origNode = 0;
  header.destZone = header.origZone = 0;
  header.msgAttr = IsEchomail(run) ? (kMsgLocal | kMsgUnsentEcho) : kMsgLocal;
  header.netAttr = 0;
}

void AppendTearAndOrigin(ComposeRun& run, LineList& list) {
  const RunOptions& o = run.opts;
  AppendLine(run, list, "---");
  // A number outside 1..20 leaves the origin text empty, but the line is still written with the
  // address in it.
  const std::string origin =
      (o.originNumber >= 1 && o.originNumber <= 20) ? run.cfg.OriginLine(o.originNumber) : "";
  // The address number of the command line; without one (a netmail that is also echomail
  // from the closest address) the own address chosen for the message.
  const int number = (o.addressNumber >= 1 && o.addressNumber <= 21) ? o.addressNumber
                                                                      : run.msg.ownAddressNumber;
  const NetAddress own = run.cfg.Address(number >= 1 && number <= 21 ? number : 1).address;
  AppendLine(run, list, "\n * Origin: " + origin + " (" + AddressText(own, true) + ")");
}

}  // namespace olvex
