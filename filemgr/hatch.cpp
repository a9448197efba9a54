// Hatching: the H function and the auto-hatch scan.
#include "filemgr/hatch.h"

#include <cerrno>

#include "config/clock.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "databases/databases.h"
#include "filebase/filebase.h"
#include "filemgr/flow.h"
#include "filemgr/outbound.h"
#include "filemgr/tic.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace olvex {
namespace {

void LogDetail(ComposeRun& run, std::string_view text) {
  if (run.cfg.LogLevel() > 1 || run.Debug()) WriteLog(run, run.logFile, text);
  run.lastLogText = text;  // the reason of the unit line
}

// Finds the file a hatch-information file names (read in upper case): dir gets its
// directory with separator and entry the file as it is on disk. A Unix-form path is taken
// in the case the directories have on disk; a DOS-form one stays in its form.
bool FindHatchFile(const std::string& name, std::string& dir, DirEntry& entry) {
  const std::string full = FullPath(name);
  const std::string base = NameAfterLastSeparator(full);
  dir = full.substr(0, full.size() - base.size());
  if (!IsDosForm(dir)) dir = AddBackslash(HostPath(dir));
  DirectoryLookup lookup(dir);
  return lookup.Find(base, entry) && IsRegularFileNoFollow(dir + entry.name);
}

// Places the file as the area and SM say, then sends it; nothing is sent when a move failed
// (false).
bool PlaceAndSend(ComposeRun& run, FileSender& sender, DupeDatabase& dupes, const TicAreaRecord& area,
                  const std::string& dir, const DirEntry& file, TicInfo& tic, uint32_t key) {
  std::string placed = dir + file.name;
  uint8_t code = 0;
  const std::string dest = area.Destination();
  if (run.opts.runSet.Has(kMemNoMove)) {
    // The file is sent from where it is.
  } else if (area.Option(kAreaPassthrough)) {
    const std::string outbound = AddBackslash(run.cfg.Path(cfg::kOutboundPath));
    code = MoveFile(run, outbound, dir, file.name, false);
    placed = outbound + file.name;
  } else if (!dest.empty()) {
    code = MoveFile(run, dest, dir, file.name, false);
    placed = AddBackslash(dest) + file.name;
    if (code == 0) {
      const FileEntry entry{file.name, tic.desc, static_cast<int32_t>(file.size), file.time, 0};
      const int type = run.cfg.FileBaseType();
      InsertDescription(run, area.ListFile(), AddBackslash(dest), area.AreaNumber(), entry, type);
      if ((area.Options2() & (1u << kAreaListfile)) && type != kFileBaseFilesBbs)
        InsertDescription(run, area.ListFile(), AddBackslash(dest), area.AreaNumber(), entry, kFileBaseFilesBbs);
    }
  }
  if (code != 0) {
    WriteLog(run, run.logFile, MoveResultText(run, code) + " (" + tic.area + ")");
    return false;
  }
  SendFileToAreaNodes(run, sender, area, placed, tic);
  AddDupeKey(run, dupes, key);
  return true;
}

}  // namespace

std::string FileDateSeconds(uint32_t packed) {
  return std::to_string(ClockFromLocal(UnpackDosTime(packed)).seconds);
}

void HatchNewFile(ComposeRun& run) {
  AreaDatabase areas;
  NodeDatabase nodes;
  DupeDatabase dupes;
  StopIfUnreadable(run, LoadAreaDatabase(run, areas), areas.path);
  StopIfUnreadable(run, LoadNodeDatabase(run, nodes), nodes.path);
  StopIfUnreadable(run, LoadDupeDatabase(run, dupes), dupes.path);
  run.opts.runSet.Add(kMemNetmail);
  FileSender sender(run, nodes);
  Log(run, 1, "Hatching new file");
  SendQueuedFlowLines(run);  // lines kept for nodes that were busy at the last run

  const std::string name = run.opts.hatchFile;
  if (name.empty()) ReportError(run, "", kErrHatchInformationIncomplete);
  ScreenLine(run, Marked("Processing hatch information..."));
  TicInfo tic;
  if (!ReadTic(name, tic)) ReportError(run, name, kErrCouldNotOpen, PathReason(name, errno));
  tic.replaces = UpperCase(tic.replaces);  // area and file are read in upper case
  if (tic.area.empty() || tic.desc.empty() || tic.file.empty() || tic.origin.zone == 0)
    ReportError(run, name, kErrHatchFileIncomplete);

  UnitTally tally(run, "file", "files");
  run.lastLogText.clear();
  bool hatched = false;
  std::string dir;
  DirEntry file;
  TicAreaRecord* area = nullptr;
  if (!FindHatchFile(tic.file, dir, file)) {
    LogDetail(run, dir + NameAfterLastSeparator(tic.file) + " not found");
  } else if (IsControlOrMailName(file.name)) {
    // Sent on, it would be picked up as a TIC, a ZIC or mail by the downlinks' programs.
    Log(run, 1, "Refused file name \"" + file.name + "\" in " + name);
  } else {
    ScreenLine(run, Marked("Processing file..."));
    tic.date = FileDateSeconds(file.time);
    area = FindArea(areas, tic.area);
    if (!area) LogDetail(run, tic.area + " Not found");
  }
  if (area) {
    const DupeCheckResult check = DupeCheck(dupes, dir + file.name, AreaDupeText(area->Areatag()));
    tic.crc = HexLong(check.crc);
    if (check.duplicate) {
      LogDetail(run, dir + file.name + " is duplicate");
    } else {
      tic.file = file.name;
      if (tic.size == 0) tic.size = static_cast<int32_t>(file.size);
      hatched = PlaceAndSend(run, sender, dupes, *area, dir, file, tic, check.key);
    }
  }
  tally.AddSends(sender.sends);
  if (hatched) {
    tally.Unit(file.name + " -> " + area->Areatag() + ", sent to " + std::to_string(sender.sends) +
                   (sender.sends == 1 ? " node" : " nodes"), "hatched", false);
  } else {
    tally.Unit(NameAfterLastSeparator(tic.file) + " refused: " + run.lastLogText, "refused", true);
  }
  tally.Finish();

  PackZicFiles(run, sender);
  FreeAreaDatabase(run, areas);
  FreeNodeDatabase(run, nodes);
  SaveDupeDatabase(run, dupes);
}

void AutoHatchScan(ComposeRun& run, FileSender& sender, DupeDatabase& dupes, TicAreaRecord& area) {
  std::string dest = area.Destination();
  // Without a destination there is no directory of the area to look into.
  if (!area.Option(kAreaAutoHatch) || dest.empty() || !DirectoryExists(dest)) return;
  const std::string tag = area.Areatag();
  const std::string listFile = area.ListFile();
  const std::vector<FileEntry> files =
      ScanArea(run, dest, listFile, area.AreaNumber(), "*.*", area.LastScan(), true);
  if (!files.empty()) DebugLine(run, "Local file found for hatching");
  for (const FileEntry& f : files) {
    if (StopSignal() != 0) break;  // the run stops after the function, with the keys kept
    const std::string path = dest + f.name;
    if (!listFile.empty() && SameFile(path, listFile)) continue;
    const DupeCheckResult check = DupeCheck(dupes, path, AreaDupeText(tag));
    if (check.duplicate) continue;
    TicInfo tic;
    tic.area = tag;
    tic.file = f.name;
    tic.desc = f.description;
    tic.crc = HexLong(check.crc);
    tic.size = f.size;
    tic.date = FileDateSeconds(f.date);
    AddFlow(area, f.size);
    SendFileToAreaNodes(run, sender, area, path, tic);
    AddDupeKey(run, dupes, check.key);
  }
}

}  // namespace olvex
