// Inbound TIC processing.
#include "filemgr/tic_in.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "compose/announce.h"
#include "config/address.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "databases/dupes.h"
#include "filebase/filebase.h"
#include "filemgr/flow.h"
#include "filemgr/hatch.h"
#include "filemgr/outbound.h"
#include "filemgr/tic.h"
#include "filemgr/tic_out.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace olvex {
namespace {

const std::string kRule(79, '-');

// WriteLog to the processor's log: written when the log level is not 0, shown as a debug
// line with DEBUG.
void LogLine(ComposeRun& run, std::string_view text) { WriteLog(run, run.logFile, text); }

// A detail: written at log level 2 or with DEBUG.
void LogDetail(ComposeRun& run, std::string_view text) {
  if (run.cfg.LogLevel() > 1 || run.Debug()) LogLine(run, text);
  run.lastLogText = text;
}

// A TIC error: the detailed line at log level 2 or with DEBUG, "Tick Error" at level 1.
void LogTickError(ComposeRun& run, std::string_view detail) {
  if (run.cfg.LogLevel() > 1 || run.Debug()) LogLine(run, detail);
  else if (run.cfg.LogLevel() == 1) LogLine(run, "Tick Error");
  run.lastLogText = detail;  // the unit line gives the reason
}

// A name from another system as a log line shows it: control characters as '?'.
std::string Shown(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return s;
}

std::string WithoutLeadingZeros(std::string_view hex) {
  const size_t first = hex.find_first_not_of('0');
  return first == std::string_view::npos ? std::string() : std::string(hex.substr(first));
}

// The name without its extension.
std::string BaseName(std::string_view name) {
  const size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// A host path as an argument for another program: never one that it takes for an option.
std::string ProgramArgument(std::string_view stored) {
  std::string host = HostPath(stored);
  if (!host.empty() && host[0] == '-') host.insert(0, "./");
  return host;
}

// The entries of a directory that match the mask, files only, in name order.
std::vector<DirEntry> FilesInNameOrder(const std::string& pathAndMask) {
  std::vector<DirEntry> files = ListDirectory(pathAndMask, 0);
  std::sort(files.begin(), files.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return files;
}

// A file base entry in the configured base and, for an area with Listfile on a base that
// is not FILES.BBS, in its list file as well.
bool AlsoInListFile(const ComposeRun& run, const TicAreaRecord& area) {
  const int type = run.cfg.FileBaseType();
  return (area.Options2() & (1u << kAreaListfile)) && type != kFileBaseFilesBbs;
}

enum class Fate { kAccepted, kRejected, kLeft };

// What one TIC function keeps from its start to its end.
//
// Each received TIC is one unit of work: its file is placed (moved into the area, or into
// the outbound for a passthrough area), listed, sent to the area's nodes and recorded (its
// Olvex.TCI record and dupe key). What the units change in the lists, Olvex.TCI and the
// databases is written together when the function ends, by any way out (FinishUnits); only
// then are the units' TICs removed from the inbound. What the units send is held for a group
// of units and placed together (PlaceSends), so that a group costs two flushes, not one for
// every TIC and attach. A run that dies on the way leaves
// every unit it had not finished with its TIC in the inbound, and the next run finishes it:
// a file that is no longer in the inbound but lies where its area puts it, with the CRC its
// TIC gives, was placed by that run (FindResumedFile).
struct TicPass {
  ComposeRun& run;
  NodeDatabase& nodes;
  AreaDatabase& areas;
  DupeDatabase& dupes;
  FileSender& sender;
  File& ticks;  // Olvex.TCI, open for appending when it could be opened
  std::string inbound, outbound;
  // The areas' FILES.BBS lists, written once at the end of the function.
  ListBatch lists{};
  // The units accepted so far: their TICs, dupe keys and Olvex.TCI records.
  std::vector<std::string> acceptedTics{};
  std::vector<uint32_t> unitKeys{};
  std::unordered_set<uint32_t> unitKeySet{};
  std::string tickRecords{};
  // The files this run placed (upper case): another TIC naming one of them does not resume.
  std::unordered_set<std::string> placedNow{};
  // Olvex.TCI as the function found it, read for the first resumed unit.
  std::optional<std::string> ticksFound{};
  bool finished = false;
  bool writeFailed = false;  // a unit was left because a write failed
  bool sendsFailed = false;  // held sends could not be placed: every TIC stays
  std::set<std::string> placedDirs{};  // the destinations the units' files went to
  std::string unitName{}, unitArea{};  // of the TIC in hand, for its unit line
};

// ---- ZIC archives -----------------------------------------------------------------------

// What unzip lists of an archive with the option given (-Z1: the member names, -Zt: their
// totals); false (logged) when unzip could not list it.
bool ListArchive(TicPass& p, const std::string& program, const std::string& archive, const char* option,
                 std::string& out) {
  int code = 0;
  if (!p.run.swapReady || RunProgramOutput(program, {option, ProgramArgument(archive)}, out, code) != 0) {
    LogLine(p.run, "Could not execute " + program);
    return false;
  }
  if (code != 0) {
    LogLine(p.run, "PkUnZip reports errorcode " + std::to_string(code) + " on " + archive);
    return false;
  }
  return true;
}

std::vector<std::string> OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// The members' total size from the totals line of `unzip -Zt` ("2 files, 17 bytes
// uncompressed, ..."); -1 when it does not say.
int64_t UnpackedSize(const std::string& totals) {
  const size_t at = totals.find(" bytes uncompressed");
  if (at == std::string::npos || at == 0) return -1;
  const size_t blank = totals.rfind(' ', at - 1);
  const std::string digits = totals.substr(blank == std::string::npos ? 0 : blank + 1,
                                           at - (blank == std::string::npos ? 0 : blank + 1));
  if (digits.empty() || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoll(digits);
}

// Renames a refused TIC or ZIC file to name + ".BAD".
void RenameToBad(TicPass& p, const std::string& name) {
  const std::string bad = BaseName(name) + ".BAD";
  if (RenameNoReplace(p.inbound + name, p.inbound + bad)) Log(p.run, 1, name + " renamed to " + bad);
  else Log(p.run, 1, "Could not rename " + name + " to " + bad);
}

// More than this is never unpacked from one archive, whatever room the inbound has.
constexpr int64_t kZicUnpackLimit = int64_t{4} << 30;

// Why an archive is refused as a whole, empty when it is not: a member name that is not a
// plain name, that names a mail packet, a bundle or a ZIC, or that comes twice (in any case);
// members that would not fit into the free space of the inbound, or more than 4 GiB.
std::string RefusedArchive(const TicPass& p, const std::vector<std::string>& members, int64_t size) {
  std::set<std::string> seen;
  for (const std::string& m : members) {
    if (!IsSafeTicName(m) || (IsControlOrMailName(m) && !IsTicName(m))) return " holds the refused name " + Shown(m);
    if (!seen.insert(UpperCase(m)).second) return " holds the name " + Shown(m) + " twice";
  }
  if (size < 0) return " does not say the size of its members";
  if (size > kZicUnpackLimit) return " would unpack to " + std::to_string(size) + " bytes, more than 4 GiB";
  const int64_t free = FreeSpaceOf(p.inbound);
  if (free >= 0 && size > free)
    return " would unpack to " + std::to_string(size) + " bytes; the inbound has " + std::to_string(free) +
           " bytes free";
  return {};
}

// Moves one unpacked member into the inbound, never over a file that is there; false
// (logged) when it is refused: not a regular file, or its name taken in any case.
bool TakeMember(TicPass& p, const std::string& archive, const std::string& dir, const std::string& name,
                DirectoryLookup& inbound) {
  const std::string from = dir + name;
  if (!IsRegularFileNoFollow(from)) {
    Log(p.run, 1, archive + ": the member " + Shown(name) + " is not a regular file; refused");
    return false;
  }
  DirEntry there;
  if (inbound.Find(name, there)) {
    Log(p.run, 1, archive + ": the member " + Shown(name) + " is refused; " + p.inbound + there.name + " exists");
    return false;
  }
  if (!RenameNoReplace(from, p.inbound + name)) {
    Log(p.run, 1, archive + ": the member " + Shown(name) + " is refused; " +
                      SystemReason(p.inbound + name, errno));
    return false;
  }
  return true;
}

// Every ZIC archive of the inbound is unpacked with `unzip -o -j -qq` into a private
// directory inside the inbound, and its members moved into the inbound one by one. An
// archive whose members all came in goes; one with a refused member is renamed .BAD (the
// members that came in stay); one that unzip cannot unpack stays for the next run; one
// refused as a whole (RefusedArchive) is renamed .BAD unpacked.
void UnpackZicArchives(TicPass& p) {
  const std::vector<DirEntry> archives = FilesInNameOrder(p.inbound + "*.ZIC");
  if (archives.empty()) return;
  ScreenLine(p.run, Marked("Unpacking Tic archives..."));
  std::string program = FindOnPath("unzip");
  if (program.empty()) program = "unzip";
  ScreenLine(p.run, kRule);
  for (const DirEntry& a : archives) {
    if (StopSignal() != 0) break;
    const std::string archive = p.inbound + a.name;
    std::string names, totals;
    if (!ListArchive(p, program, archive, "-Z1", names) || !ListArchive(p, program, archive, "-Zt", totals))
      continue;
    const std::vector<std::string> members = OutputLines(names);
    if (const std::string why = RefusedArchive(p, members, UnpackedSize(totals)); !why.empty()) {
      Log(p.run, 1, archive + why);
      RenameToBad(p, a.name);
      continue;
    }
    const PrivateDirectory dir(p.inbound);
    if (dir.path().empty()) {
      LogLine(p.run, "Could not create a directory in " + p.inbound + " to unpack " + archive);
      continue;
    }
    if (RunExternal(p.run, program, {"-o", "-j", "-qq", ProgramArgument(archive), "-d", dir.path()}) != 0) {
      LogLine(p.run, "Could not execute " + program);
    } else if (p.run.lastExitCode != 0) {
      LogLine(p.run, "PkUnZip reports errorcode " + std::to_string(p.run.lastExitCode) + " on " + archive);
    } else {
      DirectoryLookup inbound(p.inbound);
      bool allTaken = true;
      for (const std::string& m : members) allTaken &= TakeMember(p, archive, dir.path(), m, inbound);
      if (allTaken) RemoveFile(archive);
      else RenameToBad(p, a.name);
    }
  }
  ScreenLine(p.run, kRule);
}

// ---- one TIC ----------------------------------------------------------------------------

// A TIC for an area that is not in the database: the area is added, pending (group 254),
// with the sender connected to receive from, until the sysop configures it.
void AddPendingArea(TicPass& p, const TicInfo& tic) {
  TicAreaRecord area;
  area.SetAreatag(tic.area);
  area.SetDescription(tic.area);
  area.SetGroup(kPendingGroup);
  area.SetLastScan(CurrentPackedTime(p.run));
  area.SetFlowStart(static_cast<int32_t>(DayNumber(p.run)));
  area.nodes.push_back(AreaNodeEntry{tic.from, kAccessReceive});
  p.areas.records.push_back(std::move(area));
  p.areas.hasPendingArea = true;
}

// Replaces with Use Replace: the old file in the destination goes, and its file base entry.
// An explicit name with Exact Match stands for the one file of the destination that
// matches it with any extension; that name becomes the TIC's Replaces, so the nodes the
// file is sent on to replace the same file.
// For a resumed unit, placed names the file the earlier run put in the destination: it is
// never removed, and the list lines of the replaced file go even when the file went already
// (that run may have stopped before its lists were written).
void RemoveReplacedFile(TicPass& p, const TicAreaRecord& area, const std::string& dest, TicInfo& tic,
                        bool implicit, const std::string& placed) {
  ComposeRun& run = p.run;
  std::string replaces = tic.replaces;
  // A mask from another system would replace whatever it matches ("*" with Exact Match:
  // the only file of the area).
  if (!implicit && replaces.find_first_of("*?") != std::string::npos) {
    Log(run, 1, "Replaces " + Shown(replaces) + " is a mask; nothing is replaced");
    return;
  }
  if (area.Option(kAreaExactMatch) && !implicit) {
    replaces = ForceExtension(replaces, "*");
    if (CountFiles(dest + replaces) == 1) {
      DirSearch search;
      DirEntry match;
      if (search.First(dest + replaces, kAttrAll, match)) tic.replaces = replaces = match.name;
    }
  }
  if (!implicit) Log(run, 1, "Replaces " + replaces);
  const bool itself = !placed.empty() && UpperCase(replaces) == UpperCase(placed);
  if (!itself && !RemoveFile(dest + replaces) && placed.empty()) {
    if (!implicit) Log(run, 1, dest + replaces + " does not exist");
    return;
  }
  RemoveDescription(run, area.ListFile(), area.AreaNumber(), replaces, run.cfg.FileBaseType(), &p.lists);
  if (AlsoInListFile(run, area))
    RemoveDescription(run, area.ListFile(), area.AreaNumber(), replaces, kFileBaseFilesBbs, &p.lists);
}

// The unit's Olvex.TCI record, kept for FinishUnits; a resumed unit whose record an earlier
// run wrote already adds none.
void KeepTick(TicPass& p, const TicAreaRecord& area, const TicInfo& tic, int64_t size, bool resumed) {
  if (!p.ticks.IsOpen()) return;
  TickRecord r;
  r.SetDescription(tic.desc);
  r.SetFileName(tic.file);  // after the description: a long name is kept behind it
  r.SetSize(static_cast<int32_t>(size));
  r.SetAreaTag(area.Areatag());
  r.SetOrigin(tic.origin);
  r.SetGroup(area.Group());
  const std::string_view record(reinterpret_cast<const char*>(r.raw.data()), r.raw.size());
  if (resumed) {
    if (!p.ticksFound) {
      p.ticksFound.emplace();
      (void)ReadWholeFile(TickFileName(p.run), *p.ticksFound);  // none: no tick was recorded
    }
    const std::string& found = *p.ticksFound;
    for (size_t at = 0; at + record.size() <= found.size(); at += record.size())
      if (std::string_view(found).substr(at, record.size()) == record) return;
  }
  p.tickRecords.append(record);
}

// Appends the units' Olvex.TCI records; a write that fails takes back what it wrote.
bool WriteTicks(TicPass& p) {
  if (p.tickRecords.empty() || !p.ticks.IsOpen()) return true;
  const int64_t before = p.ticks.Size();
  if (p.ticks.Write(p.tickRecords)) return true;
  const int e = errno;
  if (before >= 0) (void)p.ticks.Truncate(before);
  ReportWriteFailure(p.run, "Could not write " + PathReason(TickFileName(p.run), e));
  return false;
}

// Writes what the accepted units changed: the lists, then Olvex.TCI, the area database,
// then the dupe keys with the duplicate database; only when all of it is on the disk are
// the units' TICs removed. When a write fails, every unit keeps its TIC (and its dupe key
// stays out, so that the next run finishes it) and the answer is false. Runs once.
bool FinishUnits(TicPass& p) {
  if (p.finished) return true;
  p.finished = true;
  ComposeRun& run = p.run;
  // Olvex.TCI is consumed by announcements: a record goes in only with its list line.
  bool ok = p.lists.Flush(run) && WriteTicks(p);
  p.ticks.Close();
  const uint32_t now = CurrentPackedTime(run);
  for (TicAreaRecord& area : p.areas.records) area.SetLastScan(now);
  if (AreaDatabaseChanged(p.areas)) ok = SaveAreaDatabase(run, p.areas) && ok;
  else FreeAreaDatabase(run, p.areas);
  ok = ok && !p.sendsFailed;
  if (ok)
    for (uint32_t key : p.unitKeys) AddDupeKey(p.dupes, key, now);
  ok = SaveDupeDatabase(run, p.dupes) && ok;
  if (ok && !p.acceptedTics.empty()) {
    // The moved files, the placed TICs, attaches and flow lines and the Olvex.TCI records
    // are on the disk before a TIC goes.
    std::vector<std::string> dirs(p.placedDirs.begin(), p.placedDirs.end());
    for (const std::string& dir : {p.inbound, p.outbound, run.cfg.Path(cfg::kNetmailPath), run.configDir})
      if (!dir.empty()) dirs.push_back(dir);
    if (!SyncFileSystems(dirs)) {
      ReportWriteFailure(run, "Could not flush the files of the accepted units: " + std::string(std::strerror(errno)));
      ok = false;
    }
  }
  if (ok) {
    for (const std::string& tic : p.acceptedTics) RemoveFile(p.inbound + tic);
  } else if (!p.acceptedTics.empty()) {
    ReportWriteFailure(run, "The TIC files of " + std::to_string(p.acceptedTics.size()) +
                                " accepted files stay in the inbound for the next run");
  }
  return ok;
}

// Places the sends the units held; when that fails, no unit's TIC is removed.
void PlaceUnitSends(TicPass& p) {
  try {
    PlaceSends(p.run, p.sender);
  } catch (const RunEnd&) {
    p.sendsFailed = true;
    throw;
  }
}

// The file of a unit that an earlier run placed and did not finish: not in the inbound, but
// in the directory the area puts it in, under the TIC's name (any case).
bool FindResumedFile(TicPass& p, const std::string& dir, const TicInfo& tic, DirEntry& file) {
  if (dir.empty() || WithoutLeadingZeros(tic.crc).empty() || p.placedNow.count(UpperCase(tic.file))) return false;
  DirectoryLookup lookup(dir);
  return lookup.Find(tic.file, file);
}

// Moves (keep: copies) the unit's file. A target that holds the same bytes already was put
// there by an earlier run that stopped before the source went: the source goes now (unless
// kept) and the unit goes on.
uint8_t PlaceFile(ComposeRun& run, const std::string& toDir, const std::string& fromDir,
                  const std::string& name, bool keep, uint32_t crc) {
  const uint8_t code = MoveFile(run, toDir, fromDir, name, keep);
  if (code != 253 || FileCrc32(toDir + name) != crc) return code;
  if (!keep) RemoveFile(fromDir + name);
  return 0;
}

// The TIC as DEBUG shows it; the password is not shown.
void ShowTic(ComposeRun& run, const TicInfo& tic) {
  if (!run.Debug()) return;
  DebugLine(run, "  Area    : " + Shown(tic.area));
  DebugLine(run, "  FileName: " + Shown(tic.file));
  DebugLine(run, "  Replaces: " + Shown(tic.replaces));
  DebugLine(run, "  Desc    : " + Shown(tic.desc));
  DebugLine(run, "  TickCrc : " + Shown(tic.crc));
  DebugLine(run, "  Pw      : " + std::string(tic.pw.size(), '*'));
  DebugLine(run, "  Org     : " + AddressText(tic.origin, true));
  DebugLine(run, "  From    : " + AddressText(tic.from, true));
  DebugLine(run, "  Date    : " + Shown(tic.date));
  DebugLine(run, "  Size    : " + std::to_string(tic.size));
}

Fate ProcessTic(TicPass& p, DirectoryLookup& inboundFiles, const std::string& ticName) {
  ComposeRun& run = p.run;
  TicInfo tic;
  if (!ReadTic(p.inbound + ticName, tic)) {
    LogDetail(run, ticName + " can not be opened");
    return Fate::kRejected;
  }
  p.unitName = Shown(tic.file);
  p.unitArea = Shown(tic.area);
  Log(run, 1, "TIC for " + Shown(tic.file) + " (" + Shown(tic.area) + ") found");
  Log(run, 2, "DESC: " + Shown(tic.desc));
  ShowTic(run, tic);

  // Names from the other system never become paths.
  for (const std::string* name : {&tic.file, &tic.replaces}) {
    if (name->empty() && name == &tic.replaces) continue;
    // A File that names a TIC, a ZIC, a packet or a bundle would publish it.
    if (!IsSafeTicName(*name) || (name == &tic.file && IsControlOrMailName(*name))) {
      Log(run, 1, "Refused file name \"" + Shown(*name) + "\" in " + ticName);
      return Fate::kRejected;
    }
  }

  TicAreaRecord* area = FindArea(p.areas, tic.area);
  if (!area) {
    LogTickError(run, "Area: " + Shown(tic.area) + " not found");
    if (!tic.area.empty()) AddPendingArea(p, tic);
    return Fate::kRejected;
  }
  const std::string tag = area->Areatag();
  if (area->Group() == kPendingGroup) {
    Log(run, 1, "Area: " + tag + " has not yet been added" + "to the database.");
    return Fate::kRejected;
  }
  std::string dest = area->Destination();
  if (!DirectoryExists(dest)) {
    Log(run, 1, "Area: " + tag + " Skipped");
    return Fate::kRejected;
  }

  const AreaNodeEntry* link = FindNodeEntry(area->nodes, tic.from);
  if (!link || !(link->Receive() || area->Option(kAreaPublic))) {
    LogLine(run, AddressText(tic.from, true) + " not defined for " + tag);
    return Fate::kRejected;
  }
  const NodeRecord* node = FindNode(p.nodes, tic.from);
  if (!node || node->Password() != tic.pw) {
    // The password a system sent is not written down: it may be a secret of another link.
    LogTickError(run, "Wrong password for " + AddressText(tic.from, true));
    return Fate::kRejected;
  }

  const bool passthrough = area->Option(kAreaPassthrough);
  const bool repack = area->Option(kAreaAllowRepack);
  // Where the unit's file lies: the inbound, or (a unit an earlier run did not finish) where
  // that run placed it.
  std::string from = p.inbound;
  DirEntry file;
  if (!inboundFiles.Find(tic.file, file)) {
    const std::string placedIn = passthrough ? p.outbound : dest;
    if (!FindResumedFile(p, placedIn, tic, file)) {
      LogLine(run, p.inbound + tic.file + " not found");
      return Fate::kRejected;
    }
    from = placedIn;
  }
  const bool resumed = from != p.inbound;
  const std::string received = from + file.name;
  if (!IsRegularFileNoFollow(received)) {
    LogLine(run, received + " is not a regular file");
    return Fate::kRejected;
  }

  // One read of the file gives its CRC and its dupe key.
  const DupeCheckResult check = DupeCheck(p.dupes, received, AreaDupeText(tag));
  const std::string crc = HexText(check.crc);  // without leading zeros
  if (resumed && crc != WithoutLeadingZeros(tic.crc)) {
    LogLine(run, p.inbound + tic.file + " not found");
    return Fate::kRejected;
  }
  if (resumed && check.duplicate) {
    // The earlier run wrote everything but had not yet removed the TIC.
    Log(run, 1, received + " was placed and recorded by an earlier run");
    p.acceptedTics.push_back(ticName);
    return Fate::kAccepted;
  }
  if (check.duplicate || p.unitKeySet.count(check.key)) {
    LogLine(run, tic.file + " is duplicate");
    return Fate::kRejected;
  }
  const std::string given = run.opts.runSet.Has(kMemNoCrc) ? std::string() : WithoutLeadingZeros(tic.crc);
  if (!given.empty() && given != crc) {
    LogTickError(run, given + " is wrong CRC32 for " + tic.file + " should be " + crc);
    return Fate::kRejected;
  }
  if (resumed) Log(run, 1, received + " was placed by an earlier run; its TIC is finished now");

  // Accepted.
  const int64_t size = file.size;
  if (tic.size == 0) tic.size = static_cast<int32_t>(size);
  tic.crc = crc;
  tic.file = file.name;  // the name as it is on disk, in the file base and the records
  p.unitName = Shown(file.name);
  auto moveFailed = [&](uint8_t code) {
    const int e = errno;
    LogLine(run, MoveResultText(run, code) + " (" + tag + ")");
    // A drive without room is no fault of the TIC: the next run tries again.
    if (code == kMoveNoSpace) return Fate::kLeft;
    // Nor is a copy or rename that failed here (a full disk, an I/O error): a failed write.
    if (code == kMoveFailed) {
      ReportWriteFailure(run, MoveResultText(run, code) + ": " + std::strerror(e));
      p.writeFailed = true;
      return Fate::kLeft;
    }
    return Fate::kRejected;
  };

  std::string sendPath = from + file.name;
  if (passthrough || repack) {
    // A resumed passthrough file is in the outbound already; a resumed repack copies from
    // the destination what the earlier run may not have copied yet.
    if (!(resumed && passthrough))
      if (const uint8_t code = PlaceFile(run, p.outbound, from, file.name, !passthrough, check.crc))
        return moveFailed(code);
    sendPath = p.outbound + file.name;
  }
  const bool implicit = tic.replaces.empty();
  if (implicit) tic.replaces = file.name;
  if (!dest.empty() && !passthrough) {
    if (area->Option(kAreaUseReplace))
      RemoveReplacedFile(p, *area, dest, tic, implicit, resumed ? file.name : std::string());
    if (!resumed)
      if (const uint8_t code = PlaceFile(run, dest, p.inbound, file.name, false, check.crc)) return moveFailed(code);
    const FileEntry entry{file.name, tic.desc, static_cast<int32_t>(size), file.time, check.crc};
    InsertDescription(run, area->ListFile(), dest, area->AreaNumber(), entry, run.cfg.FileBaseType(), &p.lists);
    if (AlsoInListFile(run, *area))
      InsertDescription(run, area->ListFile(), dest, area->AreaNumber(), entry, kFileBaseFilesBbs, &p.lists);
    if (!repack) sendPath = dest + file.name;
  }
  if (implicit) tic.replaces.clear();
  AddFlow(*area, size);
  p.placedNow.insert(UpperCase(file.name));
  if (!dest.empty() && !passthrough) p.placedDirs.insert(dest);

  SendFileToAreaNodes(run, p.sender, *area, sendPath, tic, ticName);
  // The TIC goes, and the key and record are written, when the function ends.
  p.acceptedTics.push_back(ticName);
  p.unitKeys.push_back(check.key);
  p.unitKeySet.insert(check.key);
  if (area->Option(kAreaSaveInfo)) KeepTick(p, *area, tic, size, resumed);
  return Fate::kAccepted;
}

}  // namespace

void ProcessTicFiles(ComposeRun& run) {
  NodeDatabase nodes;
  FileSender sender(run, nodes);
  if (run.cfg.Path(cfg::kOutboundPath).empty()) ReportError(run, "", kErrNoOutboundPath);

  SendQueuedFlowLines(run);  // lines kept for nodes that were busy at the last run
  ScreenLine(run, Marked("Cleaning outbound..."));
  CleanOutbound(run);

  AreaDatabase areas;
  DupeDatabase dupes;
  StopIfUnreadable(run, LoadNodeDatabase(run, nodes), nodes.path);
  StopIfUnreadable(run, LoadAreaDatabase(run, areas), areas.path);
  StopIfUnreadable(run, LoadDupeDatabase(run, dupes), dupes.path);
  File ticks;
  (void)ticks.Open(TickFileName(run), File::kAppend);  // without it no tick is recorded
  run.opts.runSet.Add(kMemNetmail);
  TicPass p{run, nodes, areas, dupes, sender, ticks,
            AddBackslash(run.cfg.Path(cfg::kInboundPath)), AddBackslash(run.cfg.Path(cfg::kOutboundPath))};

  try {
    ScreenLine(run, Marked("Scanning areas for new files..."));
    const int64_t today = DayNumber(run);
    for (size_t i = 0; i < areas.records.size(); ++i) {
      TicAreaRecord& area = areas.records[i];
      AgeFlow(area, today);
      std::string dest = area.Destination();
      if (!DirectoryExists(dest)) {
        ScreenLine(run, Marked("WARNING! Path: ") + area.Destination() + " not found");
        ScreenLine(run, Marked("  All files in area ") + area.Areatag() + " will be skipped!");
        LogLine(run, "WARNING! Path: " + area.Destination() + " not found");
        LogLine(run, "All files in area " + area.Areatag() + " will be skipped!");
        continue;
      }
      // A copy that a killed run left half made (a hidden temporary of ours) goes.
      if (!dest.empty())
        for (const std::string& name : RemoveDeadTemporaries(dest))
          Log(run, 1, "Removed temporary file " + dest + name + " of a stopped run");
      if (area.Option(kAreaAutoHatch)) AutoHatchScan(run, sender, dupes, area);
    }

    Log(run, 1, "Forwarding TIC files");
    UnpackZicArchives(p);

    ScreenLine(run, Marked("Scanning for Tic files..."));
    DirectoryLookup inboundFiles(p.inbound);
    UnitTally tally(run, "TIC", "TICs");
    sender.grouping = true;
    auto groupStart = std::chrono::steady_clock::now();
    for (const DirEntry& t : FilesInNameOrder(p.inbound + "*.TIC")) {
      // A stop signal ends the work after a whole TIC; what the units changed is still
      // written, and the run stops once the function returns.
      if (StopSignal() != 0) break;
      // A group is placed once it is large or old enough: the nodes' files do not wait
      // long, and a group's flushes are shared by many files.
      if (!sender.pending.empty() &&
          (sender.pending.size() >= kGroupUnits || std::chrono::steady_clock::now() - groupStart >= kGroupTime)) {
        PlaceUnitSends(p);
        groupStart = std::chrono::steady_clock::now();
      }
      p.unitName = t.name;
      p.unitArea.clear();
      run.lastLogText.clear();
      const size_t sendsBefore = sender.sends;
      const Fate fate = ProcessTic(p, inboundFiles, t.name);
      const size_t sends = sender.sends - sendsBefore;
      tally.AddSends(sends);
      if (fate == Fate::kAccepted) {
        tally.Unit(p.unitName + " -> " + p.unitArea + ", sent to " + std::to_string(sends) +
                       (sends == 1 ? " node" : " nodes"), "tossed", false);
      } else {
        // The reason is the line the refusal logged (or would have logged at this level).
        const std::string reason = run.lastLogText.empty() ? std::string("see the log") : run.lastLogText;
        tally.Unit(p.unitName + (fate == Fate::kLeft ? " left for the next run: " : " refused: ") + reason,
                   fate == Fate::kLeft ? "left" : "refused", true);
      }
      if (fate == Fate::kRejected) RenameToBad(p, t.name);
    }
    PlaceUnitSends(p);
    tally.Finish();
  } catch (const RunEnd&) {
    // An error that ends the run: the units finished before it are written all the same.
    // The sends of the unit it stopped went unplaced (SendFileToAreaNodes).
    if (!p.sendsFailed) {
      try {
        PlaceUnitSends(p);
      } catch (const RunEnd&) {
        // Logged; the error that ended the run is the one reported.
      }
    }
    FinishUnits(p);
    throw;
  }
  sender.grouping = false;

  // The queue is on the disk: the packing comes after the units' TICs went.
  const bool written = FinishUnits(p);
  PackZicFiles(run, sender);
  FreeNodeDatabase(run, nodes);
  if (!written || p.writeFailed) ReportError(run, "TIC files", kErrCouldNotProcess);
}

}  // namespace olvex
