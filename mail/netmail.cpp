// Netmail import (stored messages into the netmail boards) and export (unsent netmail of
// the netmail boards into stored messages).
#include "mail/netmail.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compose/writer.h"
#include "config/address.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "mail/base_messages.h"
#include "msgbase/lines.h"
#include "msgbase/msgbase.h"
#include "msgbase/stored.h"
#include "platform/files.h"

namespace olvex {
namespace {

// A netmail board of 255 in the address table: none defined.
constexpr int16_t kNoNetmailBoard = 255;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The text of a line read with its CR kept, without that CR.
std::string_view WithoutCr(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// The zone of a MSGID line ("\x01MSGID: 1:123/45 serial"): the number up to the next ":";
// the destination zone when that is not a number.
uint8_t MsgidZone(std::string_view line, uint8_t destinationZone) {
  std::string_view rest = WithoutCr(line.substr(std::strlen("\x01MSGID: ")));
  rest = rest.substr(0, rest.find(':'));
  return IsNumber(rest) ? TextToByte(rest) : destinationZone;
}

// The destination zone of an INTL line ("\x01INTL 1:280/1 2:280/9"); 0 when it names none.
int IntlZone(std::string_view line) {
  std::string rest = Trim(WithoutCr(line.substr(std::strlen("\x01INTL "))));
  rest.erase(std::min(rest.find(':'), rest.size()));
  return IsNumber(rest) ? TextToInt(rest) : 0;
}

enum class ImportResult { kImported, kStays, kOtherAddress };

// A stored message read for import: its copy for the base, and its name in the folder.
struct ImportCandidate {
  uint32_t number = 0;
  std::string name;
  HudsonHeader header;
  LineList lines;
};

// Reads one stored message for the own address of the match (kImported: it is to be
// imported). A message that cannot be read whole is reported and stays in the folder. One
// whose destination zone (of its INTL line, else of its header when not 0) is not the zone
// of that address is for another of the own addresses, or for none.
ImportResult ReadForImport(ComposeRun& run, const std::string& folder, const AddressMatch& match,
                           ImportCandidate& out) {
  const std::string name = StoredMessageName(folder, match.number);
  File file;
  if (!file.Open(name, File::kRead)) {
    // Gone since the scan (the mailer took it): nothing to say. Still there: say why.
    const int error = errno;
    if (PathExists(name))
      ReportDamage(run, "Stored message " + name + " could not be opened (" +
                            std::strerror(error) + "); it stays in the netmail folder");
    return ImportResult::kStays;
  }
  StoredMessageHeader stored;
  if (!ReadStoredHeader(file, stored)) {
    const int error = errno;
    ReportDamage(run, "Stored message " + name +
                          (file.Size() < static_cast<int64_t>(kStoredHeaderSize)
                               ? std::string(" is shorter than its header")
                               : " could not be read (" + std::string(std::strerror(error)) + ")") +
                          "; it stays in the netmail folder");
    return ImportResult::kStays;
  }

  const AddressEntry own = run.cfg.Address(match.index);
  run.opts.board = own.board;
  HudsonHeader header;
  header.toName = Cut(stored.ToName(), 35);
  header.fromName = Cut(stored.FromName(), 35);
  header.subject = Cut(stored.Subject(), 72);
  header.msgAttr = kMsgNetmail;
  if (stored.Attribute() & kStoredPrivate) header.msgAttr |= kMsgPrivate;
  header.netAttr = 0;
  header.destNet = static_cast<int16_t>(stored.Word(StoredMessageHeader::kDestNet));
  header.destNode = static_cast<int16_t>(stored.Word(StoredMessageHeader::kDestNode));
  header.origNet = static_cast<int16_t>(stored.Word(StoredMessageHeader::kOrigNet));
  header.origNode = static_cast<int16_t>(stored.Word(StoredMessageHeader::kOrigNode));
  header.destZone = static_cast<uint8_t>(own.address.zone);
  header.origZone = 0;
  header.board = own.board;

  // Read with the CRs kept in the texts, then copied with the hard-return flag off, so that
  // every line end is written back as it came.
  LineList text;
  run.hardReturn = true;
  const bool read = ReadStoredText(run, file, text);
  run.hardReturn = false;
  if (!read) {
    ReportDamage(run, "The text of stored message " + name + " could not be read (" +
                          std::strerror(errno) + "); it stays in the netmail folder");
    return ImportResult::kStays;
  }
  bool forUs = true;
  int zone = 0;
  LineList lines;
  for (const MessageLine& line : text) {
    if (StartsWith(line.text, "\x01TOPT")) forUs = false;  // for one of our points
    if (StartsWith(line.text, "\x01MSGID: ")) header.origZone = MsgidZone(line.text, header.destZone);
    if (StartsWith(line.text, "\x01INTL ") && zone == 0) zone = IntlZone(line.text);
    AppendLine(run, lines, line.text);
  }
  if (zone == 0) zone = static_cast<int16_t>(stored.Word(StoredMessageHeader::kDestZone));
  if (zone != 0 && zone != own.address.zone) return ImportResult::kOtherAddress;
  if (!forUs) return ImportResult::kStays;

  out.number = match.number;
  out.name = name;
  out.header = std::move(header);
  out.lines = std::move(lines);
  return ImportResult::kImported;
}

// Stored messages imported before one flush of the base.
constexpr size_t kImportBatch = 100;

// The import journal (Olvex.Imp in the configuration directory) exists while an import
// run has copies in the base whose stored messages may not all be deleted yet. It holds,
// per netmail board, how many messages the board (the whole base for Hudson) held before
// that run: a run that finds it looks behind those marks for a message it is about to
// import, so that a run stopped between the flush and the deletes never imports one twice.
// Its lines: "<board> <mark>".
class ImportJournal {
 public:
  explicit ImportJournal(ComposeRun& run) : run_(run), name_(run.configDir + "Olvex.Imp") {
    std::string text;
    found_ = ReadWholeFile(name_, text);
    for (size_t at = 0; found_ && at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      int board = 0;
      long long mark = -1;
      if (std::sscanf(text.substr(at, end - at).c_str(), "%d %lld", &board, &mark) == 2 && mark >= 0)
        marks_[board] = static_cast<uint32_t>(std::min<long long>(mark, 0xFFFFFFFFll));
      at = end + 1;
    }
  }

  // Whether the base holds the message behind the mark of an earlier, stopped run.
  bool Held(MessageBaseBatch& base, const ImportCandidate& c) {
    if (!found_) return false;
    const auto mark = marks_.find(c.header.board);
    return base.Holds(c.header, c.lines, mark == marks_.end() ? 0 : mark->second);
  }

  // On the disk before the first copy goes into the base: the marks of every netmail
  // board, an earlier run's marks kept.
  void Begin(MessageBaseBatch& base) {
    if (begun_) return;
    begun_ = true;
    std::string text;
    const int16_t board = run_.opts.board;  // the board of the message about to go in
    for (int i = 1; i <= 10; ++i) {
      const AddressEntry e = run_.cfg.Address(i);
      if (e.empty() || e.board == kNoNetmailBoard) continue;
      HudsonHeader h;
      h.board = e.board;
      run_.opts.board = e.board;
      const uint32_t mark = found_ && marks_.contains(e.board) ? marks_[e.board] : base.Mark(h);
      text += std::to_string(e.board) + " " + std::to_string(mark) + "\r\n";
    }
    run_.opts.board = board;
    if (!WriteFileAtomic(name_, text)) ReportError(run_, name_, kErrCouldNotProcess, PathReason(name_, errno));
  }

  // Every copy is on the disk and every stored message that was imported is deleted.
  void End() {
    if ((begun_ || found_) && !RemoveFile(name_) && errno != ENOENT)
      ReportDamage(run_, "The import journal " + name_ + " could not be deleted (" + std::strerror(errno) + ")");
  }

 private:
  ComposeRun& run_;
  std::string name_;
  bool found_ = false, begun_ = false;
  std::map<int, uint32_t> marks_;
};

// The point of the first TOPT line of a text (0 when there is none or it is no number).
int16_t ToptPoint(const LineList& text) {
  for (const MessageLine& line : text) {
    const size_t p = line.text.find("\x01TOPT ");
    if (p == std::string::npos) continue;
    return TextToInt(Trim(WithoutCr(std::string_view(line.text).substr(p + 6))));
  }
  return 0;
}

// Hudson: local, netmail and unsent. Ezycom: local and unsent netmail. Neither marked sent
// nor deleted: a message the user or sysop deleted never goes out.
bool Exportable(const BaseMessage& m, bool ezycom) {
  const uint8_t wanted = ezycom ? kMsgLocal | kMsgUnsentNetmail
                                : kMsgLocal | kMsgNetmail | kMsgUnsentNetmail;
  return (m.msgAttr & wanted) == wanted && !(m.msgAttr & kMsgDeleted) && !(m.netAttr & kNetSent);
}

// Writes one message of a netmail board as a stored message and marks it sent (or deleted,
// when it was to be killed after sending). False when it is not to be exported, or the
// writer skipped it (the weekday rule): then it stays unsent for a later run.
bool ExportMessage(ComposeRun& run, BaseMessages& base, const AddressMatch& match, UnitTally& tally) {
  BaseMessage m;
  if (!base.ReadHeader(match, m) || !Exportable(m, base.Ezycom())) return false;
  const LineList text = base.ReadText(match, m);
  NetAddress destination = m.destination;
  destination.point = ToptPoint(text);

  RunOptions& o = run.opts;
  LineList body;
  AppendLine(run, body, m.subject);
  o.kludgeIntl = o.kludgeMsgid = o.kludgePid = o.kludgeTopt = o.kludgeFmpt = true;
  for (const MessageLine& line : text) {
    // A kludge the text already carries is not written a second time.
    if (Contains(line.text, "\x01PID")) o.kludgePid = false;
    if (Contains(line.text, "\x01INTL")) o.kludgeIntl = false;
    if (Contains(line.text, "\x01MSGID:")) o.kludgeMsgid = false;
    if (Contains(line.text, "\x01TOPT")) o.kludgeTopt = false;
    if (Contains(line.text, "\x01" "FMPT")) o.kludgeFmpt = false;
    body.push_back(line);
  }

  std::string letters;
  if (m.netAttr & kNetKillSent) {
    letters += 'K';
    m.msgAttr |= kMsgDeleted;
  } else {
    m.netAttr |= kNetSent;
  }
  m.msgAttr &= static_cast<uint8_t>(~kMsgUnsentNetmail);
  if (m.netAttr & kNetFileAttached) letters += 'F';
  if (m.netAttr & kNetCrash) letters += 'C';
  if (m.msgAttr & kMsgPrivate) letters += 'P';

  // Not a day to send on: the message stays unsent and uncounted for a later run.
  if (!WeekdayAllows(run)) return false;
  // Counted before the writer, which rolls today's counters over on the first message of a
  // new day.
  run.stats.Add(StatisticsRecord::kExported, 1);
  // The addressee is a name a user typed: it goes to the writer as data, never as
  // addressee text that a ",", ";", "_" or "@" in it could change.
  if (!SendMessageToName(run, m.fromName, m.toName, letters, body, destination)) return false;
  if (!base.WriteHeader(match, m))
    ReportDamage(run, "The message to " + m.toName + " on board " + std::to_string(match.index) +
                          " could not be marked sent; it will be exported again");
  Log(run, 2, "Exported message for " + m.toName + " at " +
                  AddressText(destination, destination.point != 0));
  tally.AddSends(1);
  tally.Unit("Message for " + m.toName + " at " + AddressText(destination, destination.point != 0) +
                 " exported", "exported", false);
  return true;
}

}  // namespace

void ImportNetmail(ComposeRun& run) { ImportNetmail(run, nullptr, nullptr); }

void ImportNetmail(ComposeRun& run, const ImportStepObserver& afterCopy, const ImportStepObserver& beforeDelete) {
  run.expand = false;
  for (int i = 1; i <= 10; ++i) {
    const AddressEntry e = run.cfg.Address(i);
    if (!e.empty() && e.board == kNoNetmailBoard)
      ReportError(run, AddressText(e.address, e.address.point != 0), kErrBadNetmailBoard);
  }
  RunOptions& o = run.opts;
  o.kludgeIntl = o.kludgePid = o.kludgeMsgid = false;

  ScreenLine(run, Marked("Scanning messagebase for messages to import..."));
  const std::string folder = run.cfg.Path(cfg::kNetmailPath);
  const std::vector<AddressMatch> matches = ScanStoredMessages(run, folder);
  int count = 0;
  // The copies of a batch go into the base, the base is flushed once, and only then are
  // the batch's stored messages deleted: a run that ends at any moment leaves each message
  // in the folder, in the base or in both, and the journal makes the next run recognise
  // those in both.
  MessageBaseBatch base(run);
  ImportJournal journal(run);
  std::vector<ImportCandidate> batch;
  auto finishBatch = [&] {
    if (batch.empty()) return;
    base.Flush();
    for (const ImportCandidate& c : batch) {
      if (beforeDelete) beforeDelete(c.number);
      if (!RemoveFile(c.name))
        ReportDamage(run, "Imported stored message " + c.name + " could not be deleted (" +
                              std::strerror(errno) + "); it will be imported again");
    }
    batch.clear();
  };
  // A message that matches several own addresses is taken by the first of them whose zone
  // it does not contradict.
  std::set<uint32_t> done;
  UnitTally tally(run, "message", "messages");
  for (const AddressMatch& match : matches) {
    if (done.contains(match.number)) continue;
    ImportCandidate c;
    const ImportResult result = ReadForImport(run, folder, match, c);
    if (result != ImportResult::kOtherAddress) done.insert(match.number);
    if (result != ImportResult::kImported) continue;
    ++count;
    if (!run.unitCounter) {  // on a terminal the counter stands for these lines
      ScreenLine(run, "");
      ScreenLine(run, Marked("Importing netmail for: ") + c.header.toName);
    }
    run.stats.Add(StatisticsRecord::kImported, 1);
    if (journal.Held(base, c)) {
      Log(run, 2, "Message for " + c.header.toName + " was imported by a stopped run; " + c.name + " goes");
    } else {
      journal.Begin(base);
      base.Append(c.header, c.lines);
      Log(run, 2, "Imported message for " + c.header.toName);
    }
    if (afterCopy) afterCopy(c.number);
    tally.Unit(NameAfterLastSeparator(c.name) + " for " + c.header.toName + " imported", "imported", false);
    batch.push_back(std::move(c));
    if (batch.size() == kImportBatch) finishBatch();
  }
  finishBatch();
  journal.End();
  tally.Finish();
  Log(run, 1, "Import: " + std::to_string(count) + " msgs imported.");
}

void ExportNetmail(ComposeRun& run) {
  RunOptions& o = run.opts;
  run.hardReturn = false;
  run.expand = false;
  o.runSet.Add(kMemNetmail);  // every exported message is netmail
  o.addressNumber = 0;        // from the own address closest to its destination

  // A board of 255 means that the address has none; a board may stand more than once.
  std::vector<int> boards;
  for (int i = 1; i <= 10; ++i) {
    const AddressEntry e = run.cfg.Address(i);
    if (e.board != 0 && e.board != kNoNetmailBoard && !(e.address == NetAddress{}))
      boards.push_back(e.board);
  }
  const std::vector<AddressMatch> matches = ScanMessageBase(run, {std::string()}, boards);

  BaseMessages base(run);
  int count = 0;
  UnitTally tally(run, "message", "messages");
  for (const AddressMatch& match : matches) {
    // The writer turns the hard-return setting back on after every message; the texts read
    // here keep their own CRs.
    run.hardReturn = false;
    run.expand = false;
    if (ExportMessage(run, base, match, tally)) ++count;
  }
  tally.Finish();
  run.hardReturn = true;
  Log(run, 1, "Export: " + std::to_string(count) + " msgs exported.");
  ScreenLine(run, "");
  run.nothingSent = count == 0;
}

}  // namespace olvex
