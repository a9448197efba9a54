// Flow files of the Binkley-style outbound.
#include "filemgr/flow.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <thread>

#include "config/address.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "databases/records.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace olvex {
namespace {

// Each entry in this file is base, tab, flavour letter, tab, line. QueueLine writes that form and
// QueueHolds, SendQueuedFlowLines and NamesInFlowFiles each take it apart themselves, so a change
// of the form must reach all four.
constexpr const char* kQueueFile = "Olvex.Flq";
constexpr int kPollMillis = 50;

// The digits are a minimum width filled with zeros: Hex(280, 4) gives "0118", and a value that
// needs more digits gets them.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// A path that is only "/" keeps its separator, since the loop stops at one character.
std::string WithoutSeparator(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  return p;
}

// The zone directory of an address: the outbound itself or its sibling with the zone.
std::string ZoneDirectory(std::string_view outbound, int defaultZone, int zone) {
  // The separator has to go before the suffix is added: "out/" with zone 3 must become "out.003",
  // not "out/.003".
  const std::string dir = WithoutSeparator(outbound);
  // A zone of 0 or less counts as not given and falls to the default zone's directory.
  if (zone <= 0 || zone == defaultZone) return dir;
  return dir + "." + Hex(static_cast<unsigned>(zone), 3);
}

int DefaultZone(const ConfigRun& run) { return run.cfg.Address(1).address.zone; }

std::string QueuePath(const ConfigRun& run) {
  // The name is joined on directly, so configDir must end with a separator.
  return (run.configDir.empty() ? CurrentDirectory() : run.configDir) + kQueueFile;
}

// The directory of a base path, and the zone directory above it for a point.
bool MakeFlowDirectories(std::string_view base) {
  // For a point's base "out/01180007.pnt/00000005" this is "out/01180007.pnt" and the parent below
  // is "out"; at most these two levels are made.
  const std::string dir(base.substr(0, base.find_last_of("/\\")));
  if (IsDirectory(dir)) return true;
  const std::string parent = dir.substr(0, dir.find_last_of("/\\"));
  if (!IsDirectory(parent)) (void)MakeDirectory(parent);  // the next step fails without it
  // The second test accepts a directory that another process made between the check above and this
  // call.
  return MakeDirectory(dir) || IsDirectory(dir);
}

// The node's .bsy file while it is ours; removed when the object goes.
class BusyFile {
 public:
  explicit BusyFile(std::string path) : path_(std::move(path)) {}
  ~BusyFile() {
    // An object whose Take failed must leave the file alone: it belongs to the process that holds
    // the node.
    if (held_) RemoveFile(path_);
  }
  // A copy would remove the file a second time, perhaps after another process had taken the node.
  BusyFile(const BusyFile&) = delete;
  BusyFile& operator=(const BusyFile&) = delete;

  // True once created; false with errno EBUSY when another's stayed fresh, else errno.
  bool Take(const FlowTiming& timing) {
    // The wait runs on the steady clock so that setting the system time cannot stretch or cut it;
    // the age test below needs wall time, because file times are in it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timing.waitMillis);
    const std::string mine = std::to_string(getpid()) + "\n";
    // One takeover is tried per call. Without this flag a stale file that cannot be removed would
    // keep the loop spinning, as that branch continues without a sleep or a look at the deadline.
    bool triedStale = false;
    for (;;) {
      File f;
      // Creation and the test for an existing file are one step, so two processes cannot both
      // succeed.
      if (f.Open(path_, File::kCreateExcl)) {
        held_ = true;
        (void)f.Write(mine);  // the holder, as binkd writes its own; the file alone is the lock
        return true;
      }
      // Only an existing file is worth waiting for; other errors, such as a missing directory, end
      // the call with their errno.
      if (errno != EEXIST) return false;
      int64_t modified = 0;
      const bool dated = GetModifiedTime(path_, modified);  // false: gone meanwhile, or no file
      if (dated && !triedStale && std::time(nullptr) - modified > timing.staleSeconds) {
        // Left by a process that died: taken over, unless it changed meanwhile.
        triedStale = true;
        std::string old;
        if (ReadWholeFile(path_, old)) (void)RemoveIfUnchanged(path_, old);  // then tried again
        continue;
      }
      // Tested after the attempt, so a waitMillis of 0 still gives one try.
      if (std::chrono::steady_clock::now() >= deadline) {
        errno = EBUSY;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMillis));
    }
  }

 private:
  std::string path_;
  bool held_ = false;
};

// The line end a flow file uses (CR LF when it has none yet) and whether its last line
// lacks one.
void LineEndOf(std::string_view flow, std::string& eol, bool& open) {
  // These values stand when the flow file is missing, unreadable or empty.
  eol = "\r\n";
  open = false;
  File f;
  if (!f.Open(flow, File::kRead)) return;
  char head[4096];
  const int64_t n = f.Read(head, sizeof head);
  if (n <= 0) return;
  const std::string_view text(head, static_cast<size_t>(n));
  // The first line feed in the first 4096 bytes decides for the whole file: "a\nb\r\n" counts as
  // LF. With no line feed there, CR LF stays.
  if (const size_t lf = text.find('\n'); lf != std::string_view::npos && (lf == 0 || text[lf - 1] != '\r'))
    eol = "\n";
  const int64_t size = f.Size();
  char last = 0;
  // The last byte is read separately because the file may be longer than the head. A file ending
  // in "abc" is open, one ending in "abc\r" is not.
  if (f.Seek(size - 1) && f.ReadExact(&last, 1)) open = last != '\n' && last != '\r';
}

// Appends a queue entry: the flow file's base, its flavour and the line, tab-separated.
bool QueueLine(ConfigRun& run, std::string_view base, char flavour, std::string_view line) {
  File f;
  const std::string entry = std::string(base) + "\t" + flavour + "\t" + std::string(line) + "\n";
  // Success is reported only after the flush, because from then on the queue is the only record of
  // the line.
  return f.Open(QueuePath(run), File::kAppend) && f.Write(entry) && f.DataSync();
}

// True when the queue holds a line for the flow files of base: a later line goes behind it.
bool QueueHolds(const ConfigRun& run, std::string_view base) {
  std::string data;
  if (!ReadWholeFile(QueuePath(run), data)) return false;
  // With the tab in the key, "out/01180007" does not match an entry for its point
  // "out/01180007.pnt/00000005". The flavour is left out, so a crash line also waits behind a kept
  // hold line.
  const std::string key = std::string(base) + "\t";
  for (const std::string& entry : SplitTextLines(data))
    if (entry.compare(0, key.size(), key) == 0) return true;
  return false;
}

void SayAppended(ComposeRun& run, std::string_view flow, std::string_view line) {
  Log(run, 2, std::string(line) + " added to " + std::string(flow));
  run.nothingSent = false;
}

}  // namespace

char FlowFlavour(uint16_t flags) {
  // The kNode constants are bit numbers, not masks. The order of the tests sets the precedence: a
  // node with both Crash and Hold gets 'c'.
  auto on = [flags](int bit) { return (flags >> bit) & 1; };
  if (on(kNodeImm)) return 'i';
  if (on(kNodeCrash)) return 'c';
  if (on(kNodeDirect)) return 'd';
  if (on(kNodeHold)) return 'h';
  return 'f';
}

std::string FlowBasePath(std::string_view outbound, int defaultZone, const NetAddress& a) {
  const char sep = PathSeparator(outbound);
  // The casts to 16 bits keep each part at four digits even for a negative number: -1 gives
  // "ffff", not "ffffffff".
  std::string base = ZoneDirectory(outbound, defaultZone, a.zone) + sep +
                     Hex(static_cast<uint16_t>(a.net), 4) + Hex(static_cast<uint16_t>(a.node), 4);
  if (a.point != 0) base += std::string(".pnt") + sep + "0000" + Hex(static_cast<uint16_t>(a.point), 4);
  return base;
}

FlowAppend AppendFlowLine(std::string_view base, char flavour, std::string_view line, const FlowTiming& timing,
                          bool flush) {
  if (!MakeFlowDirectories(base)) return FlowAppend::kFailed;
  // The directory must exist before this file can be created in it. Being declared before the flow
  // file's File object, busy is destroyed after it, so the node is given up last.
  BusyFile busy(std::string(base) + ".bsy");
  if (!busy.Take(timing)) return errno == EBUSY ? FlowAppend::kBusy : FlowAppend::kFailed;
  const std::string flow = std::string(base) + "." + flavour + "lo";
  std::string eol;
  bool open = false;
  // Read only once the node is held; otherwise another program could add to the file between this
  // look and the write.
  LineEndOf(flow, eol, open);
  // For an LF file that ends in "abc", the line "^/x" is written as "\n^/x\n", so it does not run
  // on from "abc".
  const std::string bytes = (open ? eol : std::string()) + std::string(line) + eol;
  File f;
  if (!f.Open(flow, File::kAppend) || !f.Write(bytes) || (flush && !f.DataSync())) return FlowAppend::kFailed;
  return FlowAppend::kAppended;
}

std::string FlowLine(std::string_view path, bool deleteAfterSend) {
  // A line end inside the path would split it into two entries for the mailer.
  if (path.find_first_of("\r\n") != std::string_view::npos) return {};
  // Made absolute first, since a relative path would depend on the directory the mailer runs in.
  const std::string host = HostPath(FullPath(path));
  if (host.empty()) return {};
  return (deleteAfterSend ? "^" : "") + host;
}

void SendByFlowFile(ComposeRun& run, const NetAddress& node, uint16_t nodeFlags, std::string_view path,
                    bool deleteAfterSend, const FlowTiming& timing) {
  const std::string line = FlowLine(path, deleteAfterSend);
  if (line.empty()) {
    ReportDamage(run, std::string(path) + " cannot be named in a flow file; it is not sent to " +
                          AddressText(node, true));
    return;
  }
  const std::string base = FlowBasePath(run.cfg.Path(cfg::kOutboundPath), DefaultZone(run), node);
  const char flavour = FlowFlavour(nodeFlags);
  const std::string flow = base + "." + flavour + "lo";
  // Behind a line already kept for the node: kept too, in order, and without a wait.
  const bool behind = QueueHolds(run, base);
  // A group of work that holds its messages flushes its file system once, after its lines.
  const FlowAppend result =
      behind ? FlowAppend::kBusy : AppendFlowLine(base, flavour, line, timing, run.heldMessages == nullptr);
  if (result == FlowAppend::kAppended) return SayAppended(run, flow, line);
  // Reported before QueueLine, whose own file calls may change errno. A failed line then goes on
  // to the queue just like a busy one.
  if (result == FlowAppend::kFailed) ReportDamage(run, "Could not add " + line + " to " + PathReason(flow, errno));
  if (!QueueLine(run, base, flavour, line)) {
    ReportDamage(run, "Could not keep " + line + " for " + flow + ": " + PathReason(QueuePath(run), errno));
    return;
  }
  if (result == FlowAppend::kFailed) return;
  run.nothingSent = false;
  const std::string text = flow + " is busy; " + line + " is sent at the next run";
  // The screen notice is for the line that itself found the node busy; those joining a kept line
  // are only logged.
  if (behind) {
    Log(run, 2, text);
  } else {
    ScreenLine(run, Marked(text));
    Log(run, 1, text);
  }
}

// Takes the entries in file order, tries each once, and rewrites the queue with those that did not
// get through.
void SendQueuedFlowLines(ComposeRun& run, const FlowTiming& timing) {
  const std::string queue = QueuePath(run);
  std::string data;
  if (!ReadWholeFile(queue, data) || data.empty()) return;
  // Only flow files of this outbound (or a zone directory beside it) are written to.
  const std::string outbound = WithoutSeparator(run.cfg.Path(cfg::kOutboundPath));
  std::string left;
  // Keyed by base without the flavour, since one .bsy file covers all flavours of a node.
  std::set<std::string> stuck;
  for (const std::string& entry : SplitTextLines(data)) {
    const size_t tab1 = entry.find('\t');
    const size_t tab2 = tab1 == std::string::npos ? tab1 : entry.find('\t', tab1 + 1);
    // The tab test comes first: with no tab both positions are npos, and npos + 2 wraps to 1, so
    // the entry is dropped before entry[tab1 + 1] is read. It also makes the flavour exactly one
    // character. The ".." test concerns the base alone; the line may contain it.
    if (tab2 != tab1 + 2 || entry.size() == tab2 + 1 || outbound.empty() ||
        entry.compare(0, outbound.size(), outbound) != 0 || entry.find("..") < tab1 ||
        std::string_view("icdhf").find(entry[tab1 + 1]) == std::string_view::npos) {
      if (!entry.empty()) ReportDamage(run, "Unreadable line in " + queue + " dropped: " + entry);
      continue;
    }
    const std::string base = entry.substr(0, tab1), line = entry.substr(tab2 + 1);
    const char flavour = entry[tab1 + 1];
    // Once a node is busy, its later lines stay behind without a wait of their own.
    const FlowAppend result = stuck.count(base) ? FlowAppend::kBusy : AppendFlowLine(base, flavour, line, timing);
    if (result == FlowAppend::kAppended) {
      SayAppended(run, base + "." + flavour + "lo", line);
      continue;
    }
    if (result == FlowAppend::kFailed)
      ReportDamage(run, "Could not add " + line + " to " + PathReason(base + "." + flavour + "lo", errno));
    // A failed node is held back as well as a busy one, so that its later lines do not overtake
    // this one.
    stuck.insert(base);
    left += entry + "\n";
  }
  // Dropped unreadable entries are not in left, so they leave the queue here too.
  const bool written = left.empty() ? RemoveFile(queue) : WriteFileAtomic(queue, left);
  if (!written) ReportDamage(run, "Could not rewrite " + PathReason(queue, errno));
}

std::vector<std::string> FlowFilePaths(std::string_view text) {
  std::vector<std::string> paths;
  for (std::string& line : SplitTextLines(text)) {
    // One prefix character at most is removed; a line that was nothing but a prefix is then empty
    // and left out below.
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~' || line[0] == '!')) line.erase(0, 1);
    if (!line.empty()) paths.push_back(std::move(line));
  }
  return paths;
}

std::vector<std::string> NamesInFlowFiles(ConfigRun& run) {
  std::vector<std::string> names;
  // Directories are dropped, so files of the same name in different places become one name.
  auto addPath = [&](std::string_view path) { names.push_back(UpperCase(NameAfterLastSeparator(path))); };
  auto readFlows = [&](const std::string& dir) {
    for (const DirEntry& e : ListDirectory(dir + "*.?lo", kAttrAll)) {
      if (e.attr & kAttrDirectory) continue;
      std::string data;
      if (ReadWholeFile(dir + e.name, data))
        for (const std::string& p : FlowFilePaths(data)) addPath(p);
    }
  };
  const std::string outbound = WithoutSeparator(run.cfg.Path(cfg::kOutboundPath));
  const char sep = PathSeparator(run.cfg.Path(cfg::kOutboundPath));
  const size_t cut = outbound.find_last_of("/\\");
  // Keeps its trailing separator, so names can be joined on directly; empty when the outbound is a
  // bare name.
  const std::string parent = cut == std::string::npos ? std::string() : outbound.substr(0, cut + 1);
  const std::string stem = NameAfterLastSeparator(outbound);
  std::vector<std::string> zones = {outbound + sep};
  for (const DirEntry& e : ListDirectory(parent + stem + ".*", kAttrAll)) {
    // For stem "outbound" the name "outbound.003" gives "003". The min keeps the start within a
    // name shorter than that, where substr would throw.
    const std::string ext = e.name.substr(std::min(e.name.size(), stem.size() + 1));
    // Zone directories are told by three hex digits: "outbound.00a" is taken, "outbound.old" is
    // not.
    if ((e.attr & kAttrDirectory) && ext.size() == 3 &&
        std::all_of(ext.begin(), ext.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      zones.push_back(parent + e.name + sep);
  }
  for (const std::string& zone : zones) {
    readFlows(zone);
    for (const DirEntry& e : ListDirectory(zone + "*.pnt", kAttrAll))
      if (e.attr & kAttrDirectory) readFlows(zone + e.name + sep);
  }
  // Files of queued lines are still to be sent although no flow file names them yet. What follows
  // an entry's last tab is read like a flow line, prefix included.
  std::string queued;
  if (ReadWholeFile(QueuePath(run), queued))
    for (const std::string& entry : SplitTextLines(queued))
      if (const size_t tab = entry.rfind('\t'); tab != std::string::npos)
        for (const std::string& p : FlowFilePaths(entry.substr(tab + 1))) addPath(p);
  // Sorted first, because unique only removes equal neighbours.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool IsMailerFile(std::string_view name) {
  // Only the extension counts, and "?" leaves one character open: "*.?lo" covers every flavour
  // letter.
  static const char* const kMasks[] = {"*.?lo", "*.?ut", "*.pkt", "*.mo?", "*.tu?", "*.we?", "*.th?",
                                       "*.fr?", "*.sa?", "*.su?", "*.bsy", "*.csy", "*.try", "*.hld",
                                       "*.req"};
  return std::any_of(std::begin(kMasks), std::end(kMasks), [name](const char* m) { return MatchMask(m, name); });
}

}  // namespace olvex
