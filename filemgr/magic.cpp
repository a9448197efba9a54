// Magic files: the MGR function.
#include "filemgr/magic.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "compose/writer.h"
#include "config/address.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "databases/alias.h"
#include "databases/dupes.h"
#include "filebase/filebase.h"
#include "filemgr/flow.h"
#include "filemgr/tic.h"
#include "filemgr/tic_out.h"
#include "msgbase/lines.h"
#include "msgbase/stored.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace olvex {
namespace {

constexpr const char* kUndefinedPassword = "Undefined";
// Directory entries that can be files: every attribute but the directory one.
constexpr uint8_t kFileAttributes = kAttrAll & ~kAttrDirectory;

// The file base types that keep an extra FILES.BBS list for a magic with Listfile.
bool WantsExtraList(const ComposeRun& run, const MagicRecord& magic) {
  const uint8_t type = run.cfg.FileBaseType();
  return magic.Option(kMagicListfile) && (type == kFileBaseNone || type == kFileBaseEzycom ||
                                          type == kFileBaseRa);
}

// A name as it may stand in a log line: control characters shown as "?".
std::string Printable(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return s;
}

// The macro values for the messages of one file.
void SetFileMacros(ComposeRun& run, const MagicRecord& magic, std::string description) {
  run.macros.magicName = magic.MagicName();
  run.macros.magicDescription = std::move(description);
  run.macros.password = kUndefinedPassword;
}

// Files processed one after another share their flushes: their FILES.BBS lines are
// written once for the group, their attaches are held back and flushed together, and only
// then, with all of it on the disk, do the files' names leave the inbound. A file moved
// within one file system is linked into its destination and keeps its inbound name until
// then; a run that dies before finds it under both names, and the next run finishes the
// unit. A unit whose inbound name went at once (a copy between file systems,
// a file system without links) has the group written right after it, as a kill would
// otherwise lose its sends. A group ends after kGroupUnits files or kGroupTime (tic_out.h),
// so that a run that dies leaves at most that much to be done again.

struct UnitGroup {
  explicit UnitGroup(ComposeRun& run) : held(run) {}
  HeldMessages held;
  ListBatch lists;
  std::vector<uint32_t> keys;          // dupe keys, added once the group is on the disk
  std::vector<std::string> inbound;    // inbound names to remove then
  std::vector<std::string> folders;    // directories whose new names must be on the disk
  size_t units = 0;
  bool inboundGone = false;  // the last unit's inbound name went with its move
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// The state one MGR run works on.
struct MagicScan {
  ComposeRun& run;
  NodeDatabase nodes;
  DupeDatabase dupes;
  AliasList aliases;
  UnitTally* tally = nullptr;  // the unit line of each inbound file
  std::optional<UnitGroup> group{};
  bool writeFailed = false;  // a group's lists could not be written; its units stay
};

UnitGroup& Group(MagicScan& s) {
  if (!s.group) s.group.emplace(s.run);
  return *s.group;
}

// Whether a file of the same contents was taken by this magic before, or in the group.
bool Duplicate(MagicScan& s, const DupeCheckResult& check) {
  if (check.duplicate) return true;
  if (!s.group || !s.dupes.enabled) return false;
  const std::vector<uint32_t>& keys = s.group->keys;
  return std::find(keys.begin(), keys.end(), check.key) != keys.end();
}

// Writes what the group's units changed: the lists, then the attaches (flushed together and
// placed), then the directory entries; only then are the units' inbound names removed and
// their dupe keys added. When the lists cannot be written the units stay for the next run:
// their attaches are dropped, their inbound names and dupe keys stay out.
void FinishGroup(MagicScan& s) {
  if (!s.group) return;
  ComposeRun& run = s.run;
  UnitGroup& g = *s.group;
  if (!g.lists.Flush(run)) {
    s.writeFailed = true;
    // A unit whose inbound name went cannot be redone: its attaches go all the same.
    if (g.inboundGone) PlaceHeldMessages(run, g.held);
    if (!g.inbound.empty())
      ReportWriteFailure(run, std::to_string(g.inbound.size()) + " inbound files stay in the inbound for the next run");
    s.group.reset();
    return;
  }
  PlaceHeldMessages(run, g.held);
  // The placed attaches, the flow lines (written unflushed while the group holds) and the
  // links into the destinations.
  if (g.held.Count() > 0) g.folders.push_back(run.cfg.Path(cfg::kNetmailPath));
  if (UsesFlowFiles(run.cfg)) g.folders.push_back(run.cfg.Path(cfg::kOutboundPath));
  if (!g.folders.empty() && !SyncFileSystems(g.folders)) {
    // Sent, but not known to be on the disk: the next run sends them once more.
    ReportWriteFailure(run, "Could not flush " + PathReason(g.folders.front(), errno) + "; " +
                                std::to_string(g.inbound.size()) + " inbound files stay for the next run");
    s.writeFailed = true;
    s.group.reset();
    return;
  }
  for (const std::string& path : g.inbound) RemoveFile(path);
  if (!g.keys.empty()) {
    const uint32_t now = CurrentPackedTime(run);
    for (uint32_t key : g.keys) AddDupeKey(s.dupes, key, now);
  }
  s.group.reset();
}

// The end of a unit: its group is written when it is full or old, or at once when the
// unit's inbound name is gone already.
void EndUnit(MagicScan& s, bool inboundGone) {
  if (!s.group) return;
  s.group->inboundGone = inboundGone;
  if (inboundGone || ++s.group->units >= kGroupUnits ||
      std::chrono::steady_clock::now() - s.group->started >= kGroupTime)
    FinishGroup(s);
}

// The unit line of an inbound file that was not sent on, with the reason.
void Refused(MagicScan& s, const std::string& name, const std::string& outcome, const std::string& reason) {
  if (s.tally) s.tally->Unit(Printable(name) + " " + outcome + ": " + reason, outcome, true);
}

// Auto Forward: files of the destination newer than the last scan, with their descriptions
// from the file base.
void ForwardLocalFiles(MagicScan& s, MagicRecord& magic, const std::string& destination) {
  ComposeRun& run = s.run;
  const std::vector<FileEntry> files =
      ScanArea(run, destination, magic.ListFile(), magic.AreaNumber(), magic.FileMask(),
               magic.LastScan(), false);
  if (!files.empty()) DebugLine(run, "Local file(s) found for forwarding");
  const std::string keyText = MagicDupeText(magic.MagicName());
  for (const FileEntry& f : files) {
    const std::string path = destination + f.name;
    const DupeCheckResult check = DupeCheck(s.dupes, path, keyText);
    if (Duplicate(s, check)) continue;
    const std::string display = MagicDisplayName(f.name);
    SetFileMacros(run, magic, ReplacePositionMacros(f.description, display));
    AddFlow(magic, f.size);
    UnitGroup& g = Group(s);
    SendFileToMagicNodes(run, s.nodes, magic, path, display, run.messageText);
    g.keys.push_back(check.key);
    EndUnit(s, false);
  }
}

// One inbound file matching the magic's mask.
void ProcessInboundFile(MagicScan& s, MagicRecord& magic, const std::string& destination,
                        const std::string& inbound, const DirEntry& found) {
  ComposeRun& run = s.run;
  const std::string& name = found.name;
  const std::string magicName = magic.MagicName();
  const bool detailed = run.cfg.LogLevel() > 1 || run.Debug();
  // A name from another system that is not a plain name never becomes part of a path.
  if (!IsSafeTicName(name)) {
    ReportDamage(run, "The inbound file " + Printable(name) + " (" + magicName +
                          ") has no plain file name; it stays in the inbound directory");
    Refused(s, name, "refused", "no plain file name");
    return;
  }
  const std::string path = inbound + name;
  // A link (or a device) that another system's archive left would publish what it names:
  // only regular files are moved, copied or sent.
  if (!IsRegularFileNoFollow(path)) {
    ReportDamage(run, "The inbound file " + Printable(name) + " (" + magicName +
                          ") is not a regular file; it stays in the inbound directory");
    return;
  }
  if (detailed) WriteLog(run, run.logFile, name + " (" + magicName + ") found");

  const bool repack = magic.Option(kMagicAllowRepack);
  const bool keep = repack || magic.Option(kMagicNoDelete);
  // Linked into the destination under its name (the same file, not a copy of it): a unit
  // that a run which died left half done.
  const bool linked = !keep && IsLinkOf(destination, name, path);
  const DupeCheckResult check = DupeCheck(s.dupes, path, MagicDupeText(magicName));
  if (Duplicate(s, check)) {
    if (linked && check.duplicate) {
      // Its dupe key was written, so was everything else: only its inbound name was left.
      Log(run, 1, Printable(name) + " (" + magicName + ") was sent by a run that stopped; it leaves the inbound");
      RemoveFile(path);
      return;
    }
    if (detailed) WriteLog(run, run.logFile, name + " (" + magicName + ") is a duplicate!");
    Refused(s, name, "refused", name + " (" + magicName + ") is a duplicate!");
    return;
  }
  const std::string display = MagicDisplayName(name);
  const std::string description = ReplacePositionMacros(magic.Description(), display);
  SetFileMacros(run, magic, description);

  // A move leaves the inbound name to the group; a repacked file goes on to the outbound.
  bool inboundLeft = false;
  uint8_t code = 0;
  if (linked) {
    // Its commands ran before the file was linked there; they are not run again.
    Log(run, 1, Printable(name) + " (" + magicName + ") was placed by a run that stopped; it is listed and sent now");
    inboundLeft = true;
  } else {
    if (!magic.Commands().empty()) RunMagicCommands(run, magic, inbound, name);
    code = MoveFile(run, destination, inbound, name, keep, keep ? nullptr : &inboundLeft);
  }
  if (code != 0) {
    WriteLog(run, run.logFile, MoveResultText(run, code) + " (" + magicName + ")");
    Refused(s, name, "refused", MoveResultText(run, code));
    return;
  }
  std::string sendPath = destination + name;
  if (repack) {
    std::string outbound = run.cfg.Path(cfg::kOutboundPath);
    code = MoveFile(run, outbound, inbound, name, false);
    if (code != 0) {
      WriteLog(run, run.logFile, MoveResultText(run, code) + " (" + magicName + ")");
      Refused(s, name, "refused", MoveResultText(run, code));
      return;
    }
    DirectoryExists(outbound);  // with its separator
    sendPath = outbound + name;
  }

  // The file as it lies in the destination now (the commands may have changed it).
  DirEntry moved = found;
  (void)GetFileInfo(destination + name, moved);  // else as it was found
  FileEntry entry;
  entry.name = name;
  entry.description = description;
  entry.size = static_cast<int32_t>(moved.size);
  entry.date = moved.time;
  UnitGroup& g = Group(s);
  InsertDescription(run, magic.ListFile(), destination, magic.AreaNumber(), entry,
                    run.cfg.FileBaseType(), &g.lists);
  if (WantsExtraList(run, magic))
    InsertDescription(run, magic.ListFile(), destination, magic.AreaNumber(), entry, kFileBaseFilesBbs,
                      &g.lists);

  AddFlow(magic, moved.size);
  const size_t sends = SendFileToMagicNodes(run, s.nodes, magic, sendPath, display, run.messageText);
  g.keys.push_back(check.key);
  if (inboundLeft) {
    g.inbound.push_back(path);
    g.folders.push_back(destination);
  }
  if (s.tally) {
    s.tally->AddSends(sends);
    s.tally->Unit(Printable(name) + " -> " + magicName + ", sent to " + std::to_string(sends) +
                      (sends == 1 ? " node" : " nodes"), "forwarded", false);
  }
  if (magic.Option(kMagicAliasList)) AddAlias(s.aliases, magicName, destination + name);
  // A kept inbound file (No Delete) stays by design; a moved or repacked one is gone.
  EndUnit(s, repack || (!keep && !inboundLeft));
}

void ScanMagic(MagicScan& s, MagicRecord& magic) {
  ComposeRun& run = s.run;
  AgeFlow(magic, DayNumber(run));
  std::string destination = magic.Destination();
  // An empty destination would name the current directory: it counts as missing.
  if (destination.empty() || !DirectoryExists(destination)) {
    ScreenLine(run, Marked("WARNING! Path: ") + magic.Destination() + " not found");
    ScreenLine(run, "  All files in area: " + magic.MagicName() + " will be skipped!");
    WriteLog(run, run.logFile, "WARNING! Path: " + magic.Destination() + " not found");
    WriteLog(run, run.logFile, "All files area: " + magic.MagicName() + " will be skipped!");
  } else if ((magic.OnDays() >> run.clock.weekday) & 1) {
    // A copy that a killed run left half made (a hidden temporary of ours) goes.
    for (const std::string& name : RemoveDeadTemporaries(destination))
      Log(run, 1, "Removed temporary file " + destination + name + " of a stopped run");
    if (magic.Option(kMagicAutoForward)) ForwardLocalFiles(s, magic, destination);
    const std::string inbound = AddBackslash(run.cfg.Path(cfg::kInboundPath));
    // Listed first: processing moves files out of the directory.
    for (const DirEntry& e : ListDirectory(inbound + magic.FileMask(), kFileAttributes)) {
      if (StopSignal() != 0) {  // between whole files; what they changed is written first
        FinishGroup(s);
        StopIfSignalled(run);
      }
      ProcessInboundFile(s, magic, destination, inbound, e);
    }
  }
  // The inbound names go before the next magic lists the inbound.
  FinishGroup(s);
  magic.SetLastScan(CurrentPackedTime(run));
}

}  // namespace

std::string MagicDisplayName(std::string_view name) {
  std::string d(name);
  if (d.find('.') == std::string::npos) d += '.';
  const size_t dot = d.rfind('.');
  if (dot < 8) d.insert(dot, 8 - dot, ' ');
  if (d.size() < 12) d.resize(12, ' ');
  return d;
}

std::string ReplacePositionMacros(std::string_view description, std::string_view displayName) {
  std::string out;
  size_t i = 0;
  while (i < description.size()) {
    if (description[i] != '%') {
      out += description[i++];
      continue;
    }
    size_t j = i + 1;
    size_t n = 0;
    while (j < description.size() && description[j] >= '0' && description[j] <= '9') {
      if (n < 1000) n = n * 10 + static_cast<size_t>(description[j] - '0');
      ++j;
    }
    if (j > i + 1) {
      const size_t pos = n >= 1 && n <= 8 ? n : (n >= 9 && n <= 11 ? n + 1 : 0);
      if (pos > 0 && pos <= displayName.size()) out += displayName[pos - 1];
    }
    i = j;
  }
  return out;
}

std::optional<std::vector<std::string>> BatchLines(std::string_view commands,
                                                   const std::string& path,
                                                   std::string_view name, bool posixShell) {
  const size_t dot = name.rfind('.');
  const std::string values[3] = {
      path,
      std::string(name.substr(0, dot)),
      dot == std::string_view::npos ? std::string() : std::string(name.substr(dot)),
  };
  std::optional<std::string> quoted[3];
  for (int k = 0; k < 3; ++k) quoted[k] = QuoteForInterpreter(values[k], posixShell);

  std::vector<std::string> lines;
  size_t start = 0;
  while (start < commands.size()) {
    size_t end = commands.find(';', start);
    if (end == std::string_view::npos) end = commands.size();
    const std::string_view piece = commands.substr(start, end - start);
    std::string line;
    for (size_t i = 0; i < piece.size(); ++i) {
      if (piece[i] != '%') {
        line += piece[i];
        continue;
      }
      if (++i >= piece.size()) break;
      const int k = piece[i] - '1';
      if (k < 0 || k > 2) continue;
      if (!quoted[k]) return std::nullopt;
      line += *quoted[k];
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

void RunMagicCommands(ComposeRun& run, const MagicRecord& magic, const std::string& inbound,
                      const std::string& name) {
  DebugLine(run, "Creating batchfile");
  const std::string interpreter = CommandInterpreter();
  const bool posix = IsPosixShell(interpreter);
  // A shell on this system needs the host path; a DOS interpreter gets the DOS form.
  const std::string full = FullPath(inbound + name);
  const std::string path = posix ? HostPath(full) : full;
  const std::optional<std::vector<std::string>> lines =
      BatchLines(magic.Commands(), path, name, posix);
  if (!lines) {
    WriteLog(run, run.logFile, "The name " + name + " cannot be quoted for " + interpreter +
                                   "; batch statements not executed");
    return;
  }
  std::string text;
  for (const std::string& line : *lines) text += line + (posix ? "\n" : "\r\n");

  // The directory and the batch file in it go when this scope ends, whatever happened.
  const PrivateDirectory dir;
  const std::string batch = dir.path() + kBatchFileName;
  bool written = false;
  if (!dir.path().empty()) {
    File f;
    written = f.Open(batch, File::kCreateExcl) && f.Write(text);
  }
  if (!written) {
    Log(run, 2, "Could not create temporary batchfile");
    return;
  }
  const std::string rule(79, '-');
  ScreenLine(run, Marked("Executing batch statements..."));
  ScreenLine(run, rule);
  run.screen->flush();  // what the commands print comes after these lines
  if (RunExternal(run, interpreter, {batch}) != 0)
    WriteLog(run, run.logFile, "Could not execute batch statements");
  ScreenLine(run, rule);
}

size_t SendFileToMagicNodes(ComposeRun& run, const NodeDatabase& nodes, const MagicRecord& magic,
                            const std::string& path, const std::string& displayName, LineList& text) {
  if (magic.nodes.empty()) return 0;
  if (UsesFlowFiles(run.cfg)) {
    // A line of each node's flow file instead of an attach; the file stays where it is.
    for (const NetAddress& address : magic.nodes) {
      const NodeRecord* node = FindNode(nodes, address);
      Log(run, 2, "Sending " + displayName + " to " + (node ? node->SysopName() : std::string("Sysop")) + " at " +
                      AddressText(address, true));
      SendByFlowFile(run, address, node ? node->Flags() : 0, path, false);
    }
    return magic.nodes.size();
  }
  // The subject names the attached files separated by blanks, cut to 71 characters: a path
  // it cannot carry whole would name another file, or none.
  if (!FitsAttachSubject(path)) {
    WriteLog(run, run.logFile, path + " cannot be named in a file attach; it is not sent (" +
                                   magic.MagicName() + ")");
    return 0;
  }
  RunOptions& o = run.opts;
  const std::string addressee = o.addressee;
  const uint8_t addressNumber = o.addressNumber;
  // The path is the subject as it stands: a file name is never read as a macro.
  text.insert(text.begin(), MessageLine{path, true, false});
  for (const NetAddress& address : magic.nodes) {
    const std::string at = AddressText(address, true);
    if (const NodeRecord* node = FindNode(nodes, address)) {
      o.addressNumber = node->UseAka();
      Log(run, 2, "Sending " + displayName + " to " + node->SysopName() + " at " + at);
      o.addressee = NodeAddresseeText(*node) + "PKF";
      const std::string password = node->Password();
      run.macros.password = password.empty() ? kUndefinedPassword : password;
    } else {
      o.addressNumber = 0;
      o.addressee = "Sysop," + at + ";PFK";
      Log(run, 2, "Sending " + displayName + " to Sysop " + " at " + at);
      run.macros.password = kUndefinedPassword;
    }
    SendMessage(run, o.senderName, text);
  }
  text.erase(text.begin());
  run.macros.password = kUndefinedPassword;
  o.addressee = addressee;
  o.addressNumber = addressNumber;
  return magic.nodes.size();
}

void RemoveOldFiles(ComposeRun& run, const MagicDatabase& magics) {
  const uint8_t type = run.cfg.FileBaseType();
  for (const MagicRecord& magic : magics.records) {
    std::string destination = magic.Destination();
    if (magic.KeepLatest() == 0 || destination.empty() || !DirectoryExists(destination)) continue;
    const std::string listFile = magic.ListFile();
    // Newest first; a file with the same time as one already listed goes in front of it.
    std::vector<DirEntry> files;
    for (const DirEntry& e : ListDirectory(destination + magic.FileMask(), kFileAttributes)) {
      const std::string path = destination + e.name;
      if (!IsRegularFileNoFollow(path) || (!listFile.empty() && SameFile(path, listFile))) continue;
      auto at = files.begin();
      while (at != files.end() && static_cast<int32_t>(at->time) > static_cast<int32_t>(e.time)) ++at;
      files.insert(at, e);
    }
    for (size_t i = magic.KeepLatest(); i < files.size(); ++i) {
      const std::string path = destination + files[i].name;
      if (!RemoveFile(path)) continue;
      Log(run, 2, path + " deleted");
      RemoveDescription(run, listFile, magic.AreaNumber(), files[i].name, type);
      if (WantsExtraList(run, magic))
        RemoveDescription(run, listFile, magic.AreaNumber(), files[i].name, kFileBaseFilesBbs);
    }
  }
}

void ProcessMagicFiles(ComposeRun& run) {
  ScreenLine(run, Marked("Scanning for files..."));
  SendQueuedFlowLines(run);  // lines kept for nodes that were busy at the last run
  MagicScan s{run, {}, {}, {}, nullptr};
  MagicDatabase magics;
  StopIfUnreadable(run, LoadNodeDatabase(run, s.nodes), s.nodes.path);
  const int magicError = LoadMagicDatabase(run, magics);
  StopIfUnreadable(run, magicError, magics.path);
  StopIfUnreadable(run, LoadDupeDatabase(run, s.dupes), s.dupes.path);
  Log(run, 1, "Forwarding files");
  run.opts.runSet.Add(kMemNetmail);

  UnitTally tally(run, "file", "files");
  s.tally = &tally;
  for (MagicRecord& magic : magics.records) ScanMagic(s, magic);
  s.tally = nullptr;  // the files of Auto Forward and of the scan are counted; no more
  tally.Finish();

  FreeNodeDatabase(run, s.nodes);
  SaveDupeDatabase(run, s.dupes);
  ScreenLine(run, Marked("Removing old files..."));
  Log(run, 2, "Removing old files.");
  RemoveOldFiles(run, magics);
  // Without a magic's database none is made.
  if (magicError == 0) SaveMagicDatabase(run, magics);
  else FreeMagicDatabase(run, magics);
  UpdateAliasFile(run, s.aliases);
  run.macros.password.clear();  // no later message of the run shows a node's password
  if (s.writeFailed) ReportError(run, "inbound files", kErrCouldNotProcess);
}

}  // namespace olvex
