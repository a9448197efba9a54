// Outgoing TIC files and file attaches.
#include "filemgr/tic_out.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "compose/writer.h"
#include "config/address.h"
#include "config/clock.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "filemgr/flow.h"
#include "filemgr/outbound.h"
#include "msgbase/stored.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace olvex {
namespace {

constexpr size_t kSenderCapacity = 36;
constexpr size_t kAddresseeCapacity = 80;
// Subjects up to this length (outbound path + file path) take the TIC name as well.
constexpr size_t kSharedSubjectLimit = 57;
// TIC names tried before the outbound counts as full: every value of the six digits.
constexpr uint32_t kNameAttempts = 1u << 24;

constexpr const char* kCreatedBy = "Created by Olvex 2.22g1 on Linux, a file manager for FidoNet nodes";

bool AllZero(const NetAddress& a) { return a == NetAddress{}; }

// Lines of the TIC a file came with that travel on with it.
struct ReceivedLines {
  bool given = false;  // a received TIC was named (read or not)
  std::vector<std::string> path, seenby;
};

bool StartsWithUpper(const std::string& line, std::string_view word) {
  if (line.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (AsciiUpper(line[i]) != word[i]) return false;
  return true;
}

ReceivedLines ReadReceivedLines(ComposeRun& run, std::string_view name) {
  ReceivedLines r;
  r.given = !name.empty();
  if (!r.given || !IsPlainName(name)) return r;
  std::string data;
  if (!ReadWholeFile(AddBackslash(run.cfg.Path(cfg::kInboundPath)) + std::string(name), data)) return r;
  for (std::string& line : SplitTextLines(data)) {
    if (StartsWithUpper(line, "PATH")) {
      r.path.push_back(std::move(line));
    } else if (StartsWithUpper(line, "SEENBY")) {
      // A point's seen-by is given as its boss node.
      if (const size_t dot = line.find('.'); dot != std::string::npos) line.erase(dot);
      r.seenby.push_back(std::move(line));
    }
  }
  return r;
}

// The TIC text for one node, lines ended by CR LF.
std::string TicText(ComposeRun& run, const TicAreaRecord& area, const TicInfo& info,
                    std::string_view fileName, const NodeRecord& node, const ReceivedLines& received) {
  const bool fullAddresses = !node.Flag(kNodeOldFashioned);
  const NetAddress our = OurAddress(run, node);
  auto text = [&](const NetAddress& a) { return AddressText(a, fullAddresses); };
  std::string out;
  auto line = [&](std::string_view s) {
    out += s;
    out += "\r\n";
  };
  line("Area " + info.area);
  line("Origin " + text(info.origin));
  if (!AllZero(info.source)) line("Source " + text(info.source));
  line("From " + text(our));
  line("File " + std::string(fileName));
  if (!info.replaces.empty()) line("Replaces " + info.replaces);
  // A reader takes 255 characters of a line: the description is cut so the whole line fits.
  line(Cut("Desc " + info.desc, kTicLineCapacity));
  line("CRC " + info.crc);
  // No Size line for an empty file, as Linux tickers expect.
  if (!fullAddresses && info.size != 0) line("Size " + std::to_string(info.size));
  if (!info.date.empty()) line("Date " + info.date);
  line(kCreatedBy);
  if (!info.release.empty()) line("Release " + info.release);
  for (const std::string& p : received.path) line(p);
  line("Path " + text(our) + " " + PathLineTime(GmtSeconds(run)));
  if (!fullAddresses) {
    if (received.given) {
      for (const std::string& s : received.seenby) line(s);
    } else {
      line("Seenby " + text(info.origin));
      if (AddressesDiffer(info.origin, our) && !AllZero(our)) line("Seenby " + text(our));
    }
    for (const AreaNodeEntry& e : area.nodes) {
      if (e.Send() && AddressesDiffer(e.address, info.origin) && AddressesDiffer(e.address, our))
        line("Seenby " + text(e.address));
    }
  }
  line("Pw " + node.Password());
  return out;
}

// Puts a flushed TIC into place under the next free name of the outbound; returns the name.
std::string PlaceTic(ComposeRun& run, FileSender& sender, const std::string& outbound, StagedFile& tic) {
  for (uint32_t attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = TicFileName(sender.counter++);
    switch (tic.Place(name)) {
      case NewFileResult::kCreated: return name;
      case NewFileResult::kExists: continue;
      case NewFileResult::kFailed: ReportError(run, "", kErrCouldNotCreateTic, PathReason(outbound + name, errno));
    }
  }
  ReportError(run, "", kErrCouldNotCreateTic, "No TIC name is left in " + outbound);
}

}  // namespace

uint32_t TicCounterStart(const ConfigRun& run) {
  const int64_t seconds = ClockFromLocal(run.sysclock.NowLocal()).seconds;
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds) * 16u);
}

std::string CounterDigits(uint32_t counter) {
  std::string digits = HexLong(counter).substr(2);
  for (char& c : digits)
    c = AsciiLower(c);
  return digits;
}

std::string TicFileName(uint32_t counter) { return "tk" + CounterDigits(counter) + ".tic"; }

std::string NodeAddresseeText(const NodeRecord& node) {
  return RecipientText(node.SysopName(), node.Address(), node.Flags());
}

void QueueForZic(ComposeRun& run, NodeRecord& node, std::string path, bool deleteAfterPacking) {
  const std::string queue = ZicQueueFileName(run);
  const std::string line = ZicQueueLine(node.Address(), path, deleteAfterPacking);
  File f;
  int64_t before = 0;
  if (!f.Open(queue, File::kAppend) || (before = f.Size()) < 0 || !f.Write(line)) {
    const int e = errno;
    if (f.IsOpen() && before >= 0) (void)f.Truncate(before);  // no line cut short stays behind
    ReportError(run, "", kErrCouldNotCreateTic, PathReason(queue, e));
  }
  node.zicList.insert(node.zicList.begin(), ZicCell{std::move(path), deleteAfterPacking});
}

bool FitsAttachSubject(std::string_view path) {
  return path.find(' ') == std::string_view::npos && FullPath(path).size() <= kAttachPathLimit;
}

void WriteFileAttach(ComposeRun& run, const NodeRecord& node, std::string_view subject) {
  RunOptions& o = run.opts;
  OutgoingMessage& m = run.msg;
  // Our address for the node; the command line's own choice is back in place afterwards.
  const uint8_t savedAddress = o.addressNumber;
  o.addressNumber = node.UseAka();
  o.runSet.Add(kMemNetmail);  // an attach is netmail
  m.senderName = Cut(o.senderName, kSenderCapacity);
  m.addresseeText = Cut(NodeAddresseeText(node) + "KF", kAddresseeCapacity);
  ParseAddressee(run);
  m.addresseeText = UnderscoresToBlanks(m.addresseeText);
  m.subject = Cut(subject, 72);
  LineList list;
  BuildKludges(run, list);
  o.addressNumber = savedAddress;
  WriteStoredMessage(run, m.senderName, m.addresseeText, m.subject, m.destination, OwnAddress(run),
                     m.letters, list);
}

void PlaceSends(ComposeRun& run, FileSender& sender) {
  if (sender.pending.empty()) return;
  // What an error left unplaced goes with it.
  struct Clear {
    FileSender& sender;
    ~Clear() { sender.pending.clear(); }
  } clear{sender};
  const std::string outbound = AddBackslash(run.cfg.Path(cfg::kOutboundPath));
  std::vector<StagedFile*> tics;
  for (PendingSend& s : sender.pending) tics.push_back(&s.tic);
  bool flowLines = false;
  if (!FlushStaged(tics)) ReportError(run, "", kErrCouldNotCreateTic, PathReason(outbound, errno));
  {
    // The attaches and flow lines name placed TICs; they are flushed as one group too.
    HeldMessages held(run);
    while (!sender.pending.empty()) {
      PendingSend& s = sender.pending.front();
      NodeRecord& node = sender.nodes.records[s.node];
      const std::string tic = outbound + PlaceTic(run, sender, outbound, s.tic);
      switch (s.way) {
        case PendingSend::kZic:
          QueueForZic(run, node, s.filePath, false);
          QueueForZic(run, node, tic, true);
          break;
        case PendingSend::kFlow:
          SendByFlowFile(run, node.Address(), node.Flags(), s.filePath, false);
          SendByFlowFile(run, node.Address(), node.Flags(), tic, true);
          flowLines = true;
          break;
        case PendingSend::kAttach:
          if (s.sharedSubject) {
            WriteFileAttach(run, node, s.filePath + " " + tic);
          } else {
            WriteFileAttach(run, node, s.filePath);
            WriteFileAttach(run, node, tic);
          }
          break;
      }
      sender.pending.pop_front();
    }
    PlaceHeldMessages(run, held);
  }
  // A call of its own leaves its flow lines on the disk as well (written unflushed while
  // the attaches were held).
  if (!sender.grouping && flowLines && !SyncFileSystems({outbound}))
    ReportError(run, "", kErrCouldNotCreateTic, PathReason(outbound, errno));
}

void SendFileToAreaNodes(ComposeRun& run, FileSender& sender, const TicAreaRecord& area,
                         std::string_view filePath, const TicInfo& given,
                         std::string_view receivedTic) {
  TicInfo info = given;
  const std::string path(filePath);
  const std::string fileName = NameAfterLastSeparator(path);
  const std::string outbound = AddBackslash(run.cfg.Path(cfg::kOutboundPath));
  const bool sharedSubject = outbound.size() + path.size() <= kSharedSubjectLimit;
  const ReceivedLines received = ReadReceivedLines(run, receivedTic);
  // The file stays where it is (an area file, or an outbound copy the cleaning removes once
  // no flow file names it); the TIC is the mailer's to delete.
  const bool flow = UsesFlowFiles(run.cfg);
  // A call that ends the run leaves nothing of its own to be placed later.
  struct DropOnError {
    FileSender& sender;
    size_t mark;
    ~DropOnError() {
      if (std::uncaught_exceptions() > 0)
        while (sender.pending.size() > mark) sender.pending.pop_back();
    }
  } drop{sender, sender.pending.size()};

  for (const AreaNodeEntry& entry : area.nodes) {
    if (entry.address == info.from || entry.address == info.origin || !entry.Send()) continue;
    NodeRecord* node = FindNode(sender.nodes, entry.address);
    if (!node) {
      WriteLog(run, run.logFile,
               AddressText(entry.address, true) + " not defined if node-configuration! Skipped node.");
      continue;
    }
    Log(run, 2, "Sending " + fileName + " (" + info.area + ") to " + node->SysopName() + " at " +
                    AddressText(node->Address(), true));
    const bool zic = node->Flag(kNodeZic);
    if (!zic && !flow && (!FitsAttachSubject(path) || !FitsAttachSubject(outbound + TicFileName(0)))) {
      WriteLog(run, run.logFile, path + " cannot be named in a file attach; it is not sent to " +
                                     AddressText(node->Address(), true) + " (" + info.area + ")");
      continue;
    }
    if (node->Flag(kNodeOldFashioned)) DebugLine(run, "Only using 3D info in tickFile");
    if (AllZero(info.origin)) info.origin = OurAddress(run, *node);
    PendingSend& s = sender.pending.emplace_back();
    s.node = static_cast<size_t>(node - sender.nodes.records.data());
    s.way = zic ? PendingSend::kZic : flow ? PendingSend::kFlow : PendingSend::kAttach;
    s.filePath = path;
    s.sharedSubject = sharedSubject;
    if (!s.tic.Stage(outbound, TicText(run, area, info, fileName, *node, received), StagedFile::kWithGroup))
      ReportError(run, "", kErrCouldNotCreateTic, PathReason(outbound, errno));
    ++sender.sends;
  }
  if (!sender.grouping) PlaceSends(run, sender);
}

std::string PathLineTime(int64_t gmtSeconds) {
  const LocalTime t = CalendarOf(gmtSeconds);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d %02d:%02d:%02d", t.day, t.hour, t.minute, t.second);
  return std::to_string(gmtSeconds) + " " + kDayAbbrev[t.weekday] + " " + kMonthAbbrev[t.month - 1] +
         " " + clock + " " + std::to_string(t.year) + " GMT";
}

int64_t GmtSeconds(const ConfigRun& run) {
  return ClockFromLocal(run.sysclock.NowLocal()).seconds + int64_t{run.timeZone} * 3600;
}

}  // namespace olvex
