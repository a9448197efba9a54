// ZIC packing and outbound cleaning.
#include "filemgr/outbound.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "config/address.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "databases/databases.h"
#include "filemgr/flow.h"
#include "filemgr/tic.h"
#include "msgbase/stored.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace olvex {
namespace {

const std::string kRule(79, '-');

std::string OutboundPath(const ComposeRun& run) { return AddBackslash(run.cfg.Path(cfg::kOutboundPath)); }

// The host form of a stored path, made absolute first, as it is handed to another program.
std::string ProgramArgument(std::string_view path) { return HostPath(FullPath(path)); }

// A file attach, or with mailer type 4 a flow line ("^" for what the mailer deletes once sent).
void SendToNode(ComposeRun& run, const NodeRecord& node, const std::string& path, bool deleteAfterSend) {
  if (UsesFlowFiles(run.cfg)) SendByFlowFile(run, node.Address(), node.Flags(), path, deleteAfterSend);
  else WriteFileAttach(run, node, path);
}

// ---- cleaning -------------------------------------------------------------------------------

// Why the outbound directory must not be emptied: the directory's role when the outbound
// path names one that holds other files, else empty.
std::string SharedDirectory(ComposeRun& run, const std::string& outbound) {
  std::vector<std::pair<std::string, std::string>> places = {
      {run.cfg.Path(cfg::kInboundPath), "inbound path"},
      {run.cfg.Path(cfg::kNetmailPath), "netmail folder"},
      {run.cfg.Path(cfg::kMessageBasePath), "message base path"},
      {run.cfg.Path(cfg::kMailerPath), "mailer path"},
      {run.cfg.Path(cfg::kSwapPath), "swap path"},
      {run.cfg.Path(cfg::kQueuePath), "queue path"},
      {run.cfg.FileBasePath(), "file base path"},
      {run.configDir.empty() ? CurrentDirectory() : run.configDir, "configuration directory"},
  };
  for (const FileAreaRecord& a : run.cfg.areas) places.push_back({a.Path(), "path of file area " + a.Description()});
  AreaDatabase areas;
  StopIfUnreadable(run, LoadAreaDatabase(run, areas), areas.path);
  for (const TicAreaRecord& a : areas.records)
    places.push_back({a.Destination(), "destination of area " + a.Areatag()});
  FreeAreaDatabase(run, areas);
  MagicDatabase magics;
  StopIfUnreadable(run, LoadMagicDatabase(run, magics), magics.path);
  for (const MagicRecord& m : magics.records)
    places.push_back({m.Destination(), "destination of magic file " + m.MagicName()});
  FreeMagicDatabase(run, magics);

  for (const auto& [path, role] : places)
    if (!path.empty() && SameFile(path, outbound)) return role;
  return {};
}

// The outbound's files (directories are left alone) and whether a reference was found.
struct OutboundFile {
  std::string name;   // as on disk
  std::string upper;  // for the comparison
  bool needed = false;
};

void MarkNamed(std::vector<OutboundFile>& files, std::string_view text) {
  const std::string upper = UpperCase(text);
  for (OutboundFile& f : files)
    if (!f.needed && upper.find(f.upper) != std::string::npos) f.needed = true;
}

void MarkAttachSubjects(ComposeRun& run, std::vector<OutboundFile>& files) {
  const std::string folder = AddBackslash(run.cfg.Path(cfg::kNetmailPath));
  for (const DirEntry& e : ListDirectory(folder + "*.MSG", kAttrAll)) {
    if (e.attr & kAttrDirectory) continue;
    File f;
    StoredMessageHeader header;
    if (f.Open(folder + e.name, File::kRead) && ReadStoredHeader(f, header)) MarkNamed(files, header.Subject());
  }
}

// The files that the ZIC queue names, and those that TICs of the inbound name: a unit that
// a later run finishes sends them.
void MarkQueuedAndAwaited(ComposeRun& run, std::vector<OutboundFile>& files) {
  std::string data;
  if (ReadWholeFile(ZicQueueFileName(run), data))
    for (const std::string& line : SplitTextLines(data)) MarkNamed(files, line);
  const std::string inbound = AddBackslash(run.cfg.Path(cfg::kInboundPath));
  for (const DirEntry& e : ListDirectory(inbound + "*.TIC", 0)) {
    TicInfo tic;
    if (!ReadTic(inbound + e.name, tic) || tic.file.empty()) continue;
    for (OutboundFile& f : files)
      if (f.upper == tic.file) f.needed = true;
  }
}

void MarkQueueFiles(ComposeRun& run, std::vector<OutboundFile>& files) {
  const std::string queue = AddBackslash(run.cfg.Path(cfg::kQueuePath));
  for (const DirEntry& e : ListDirectory(queue + "Q-*.*", kAttrAll)) {
    if (e.attr & kAttrDirectory) continue;
    std::string data;
    if (!ReadWholeFile(queue + e.name, data)) continue;
    for (const std::string& line : SplitTextLines(data)) MarkNamed(files, line);
  }
}

// A file that a line of a flow file (or of the queue of lines kept for busy nodes) names.
void MarkFlowFiles(ComposeRun& run, std::vector<OutboundFile>& files) {
  const std::vector<std::string> named = NamesInFlowFiles(run);
  for (OutboundFile& f : files)
    if (!f.needed && std::binary_search(named.begin(), named.end(), f.upper)) f.needed = true;
}

}  // namespace

std::string ZicFileName(uint32_t counter) { return "ox" + CounterDigits(counter) + ".zic"; }

std::string ZicQueueFileName(const ConfigRun& run) { return run.configDir + "Olvex.Zqu"; }

std::string ZicQueueLine(const NetAddress& node, std::string_view path, bool deleteAfterPacking) {
  return AddressText(node, true) + (deleteAfterPacking ? " 1 " : " 0 ") + std::string(path) + "\r\n";
}

namespace {

// The cells of the queue file that the queues in memory do not hold (an earlier run's),
// put behind them. A line without its line end was cut short by a killed run: left out.
void TakeQueueFile(ComposeRun& run, NodeDatabase& nodes) {
  std::string data;
  if (!ReadWholeFile(ZicQueueFileName(run), data)) return;
  data.erase(data.find_last_of('\n') == std::string::npos ? 0 : data.find_last_of('\n') + 1);
  for (std::string line : SplitTextLines(data)) {
    const std::string address = ExtractWord(line);
    const std::string flag = ExtractWord(line);
    const std::string path = line;  // the rest, blanks and all
    const NetAddress a = ParseAddress(address, NetAddress{});
    NodeRecord* node = FindNode(nodes, a);
    if (!node || (flag != "0" && flag != "1") || path.empty()) {
      Log(run, 1, "ZIC queue: " + address + " " + path + " dropped (no such node)");
      continue;
    }
    const ZicCell cell{path, flag == "1"};
    auto same = [&](const ZicCell& c) { return c.path == cell.path && c.deleteAfterPacking == cell.deleteAfterPacking; };
    if (std::find_if(node->zicList.begin(), node->zicList.end(), same) != node->zicList.end()) continue;
    if (!FileExists(path)) {
      Log(run, 2, "ZIC queue: " + path + " for " + address + " is gone");
      continue;
    }
    node->zicList.push_back(cell);
  }
}

}  // namespace

void PackZicFiles(ComposeRun& run, FileSender& sender) {
  const std::string located = FindOnPath("zip");
  const std::string zip = located.empty() ? std::string("zip") : located;
  sender.counter = TicCounterStart(run);
  const std::string outbound = OutboundPath(run);
  TakeQueueFile(run, sender.nodes);

  // After each node the queue file holds what is left for the others.
  auto rewriteQueue = [&](size_t done) {
    std::string rest;
    for (size_t j = done; j < sender.nodes.records.size(); ++j)
      for (const ZicCell& c : sender.nodes.records[j].zicList)
        rest += ZicQueueLine(sender.nodes.records[j].Address(), c.path, c.deleteAfterPacking);
    if (rest.empty()) RemoveFile(ZicQueueFileName(run));
    else if (!WriteFileAtomic(ZicQueueFileName(run), rest))
      ReportWriteFailure(run, "Could not write " + PathReason(ZicQueueFileName(run), errno));
  };
  for (size_t i = 0; i < sender.nodes.records.size(); ++i) {
    NodeRecord& node = sender.nodes.records[i];
    if (node.zicList.empty()) continue;
    std::string archive;
    do archive = outbound + ZicFileName(sender.counter++);
    while (FileExists(archive));
    const std::string address = AddressText(node.Address(), true);
    ScreenLine(run, Marked("Archiving files for ") + address + "...");
    ScreenLine(run, kRule);

    bool holdsFiles = false, lastStarted = false;
    std::vector<std::string> packedTics;
    for (const ZicCell& cell : node.zicList) {
      const int rc = RunExternal(run, zip, {"-j", "-q", ProgramArgument(archive), ProgramArgument(cell.path)});
      lastStarted = rc == 0;
      if (rc == 0 && run.lastExitCode == 0) {
        holdsFiles = true;
        if (cell.deleteAfterPacking) packedTics.push_back(cell.path);
        continue;
      }
      ScreenLine(run, kRule);
      if (rc != 0) {
        ScreenLine(run, Marked("Could not execute ") + zip + " (Error " + std::to_string(rc) + ")");
      } else {
        const std::string code = std::to_string(run.lastExitCode);
        WriteLog(run, run.logFile,
                 "Could not add " + cell.path + " to ZICfile for " + address + " PkZip Error " + code);
        ScreenLine(run, kRule);
        ScreenLine(run, Marked("PkZip reports error ") + code);
      }
      ScreenLine(run, Marked("Sending file as normal attach"));
      WriteLog(run, run.logFile, "Could not execute " + zip);
      SendToNode(run, node, cell.path, cell.deleteAfterPacking);
    }
    node.zicList.clear();
    if (lastStarted) ScreenLine(run, kRule);
    if (holdsFiles) SendToNode(run, node, archive, true);
    // Only now that the archive is on its way: a run stopped before loses no TIC.
    for (const std::string& tic : packedTics) RemoveFile(tic);
    rewriteQueue(i + 1);
  }
  RemoveFile(ZicQueueFileName(run));  // every cell is on its way
}

void CleanOutbound(ComposeRun& run) {
  Log(run, 1, "Cleaning outbound");
  const std::string outbound = OutboundPath(run);
  if (outbound.empty()) {
    ReportDamage(run, "No outbound path is defined; nothing cleaned");
    return;
  }
  std::vector<OutboundFile> files;
  for (DirEntry& e : ListDirectory(outbound + "*.*", kAttrAll)) {
    // A name that a path would read as more than one name (a backslash, a drive) is never
    // deleted: the file removed must be the one looked at.
    // The mailer's own files (flow and mail files, bundles, .bsy, ...) are never touched.
    if ((e.attr & kAttrDirectory) || !IsPlainName(e.name) || IsMailerFile(e.name)) continue;
    files.push_back({e.name, UpperCase(e.name)});
  }
  if (files.empty()) return;
  if (const std::string role = SharedDirectory(run, outbound); !role.empty()) {
    ReportDamage(run, "Outbound path " + outbound + " is also the " + role + "; nothing cleaned");
    return;
  }

  MarkAttachSubjects(run, files);
  if (run.cfg.MailerType() == 2) MarkQueueFiles(run, files);
  if (UsesFlowFiles(run.cfg)) MarkFlowFiles(run, files);
  MarkQueuedAndAwaited(run, files);

  for (const OutboundFile& f : files) {
    if (f.needed) continue;
    if (RemoveFile(outbound + f.name)) Log(run, 2, outbound + f.name + " deleted");
  }
}

}  // namespace olvex
