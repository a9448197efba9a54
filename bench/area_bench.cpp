// Tossing into a large file area: one whole `olvex -TIC` process tosses N TICs (300 unless
// told) with files of 16 KiB into one area that already holds 50,000 files (unless told)
// and a FILES.BBS line for each, without downlinks, so that what grows with the area (the
// name checks of each move, the list insert of each file) is what the run shows. The new
// names share the group key of the list's names ("FILE"), so the whole list is their group.
// The area replaces files (Use Replace, as areas of nodelists and the like do): each TIC
// also looks for a file of its name to remove, with its list line.
// Beside it, in the same round, the floor: `cat` of the inbound files and of the list (read
// once, written once), and `ls -f` of the area (one listing). Every round is a fresh process
// on a fresh inbound (hard links of one set), the area as it was before the first round.
// With OLVEX_BENCH_BINARY set, that build is timed too, in the same rounds, before this one.
// Run by hand: build/bench/area_bench [directory (default /var/tmp)] [rounds] [TICs] [area files]
//   build/bench/area_bench DIR 1 N FILES prepare   lays out a tree and prints it, for strace
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/process_timer.h"
#include "config/address.h"
#include "config/configuration.h"
#include "databases/databases.h"
#include "platform/crc32.h"

namespace {

namespace fs = std::filesystem;
using olvex::bench::Median;
using olvex::bench::TimeProcess;
using olvex::bench::WriteFile;

int ticCount = 300;
int areaFiles = 50000;
constexpr size_t kFileSize = 16 << 10;

std::string NewName(int i) {
  char b[24];
  std::snprintf(b, sizeof b, "file9%04d.zip", i);
  return b;
}
std::string OldName(int i) {
  char b[24];
  std::snprintf(b, sizeof b, "FILE%05d.ZIP", i);
  return b;
}

std::string Hex(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// The inbound's files (each its own contents) with their CRCs, the area's files and its
// list as they are before every round.
std::vector<uint32_t> MakeTree(const std::string& root) {
  fs::create_directories(root + "/master");
  std::vector<uint32_t> crcs;
  std::string block(kFileSize, 'x');
  for (int i = 0; i < ticCount; ++i) {
    const std::string tag = "file " + std::to_string(i) + " ";
    block.replace(0, tag.size(), tag);
    WriteFile(root + "/master/" + NewName(i), block);
    crcs.push_back(olvex::Crc32Bytes(0, block.data(), block.size()));
  }
  const std::string area = root + "/files/BIG/";
  fs::create_directories(area);
  std::string list;
  for (int i = 0; i < areaFiles; ++i) {
    WriteFile(area + OldName(i), "x");
    std::string line = OldName(i);
    line.resize(12, ' ');
    list += line + " [00] Description of file number " + std::to_string(i) + "\r\n";
  }
  WriteFile(root + "/FILES.BBS.master", list);

  olvex::ConfigRun run = olvex::bench::BenchConfiguration(root, "OLVEX.CFG");
  olvex::Configuration& c = run.cfg;
  c.SetPath(olvex::cfg::kInboundPath, root + "/in/");
  c.SetPath(olvex::cfg::kOutboundPath, root + "/out/");
  c.SetPath(olvex::cfg::kNetmailPath, root + "/netmail/");
  c.SetPath(olvex::cfg::kMailerPath, root + "/");
  c.SetPath(olvex::cfg::kMessageBasePath, root + "/msgbase/");
  c.SetPath(olvex::cfg::kLogFile, root + "/olvex.log");
  c.SetByte(olvex::cfg::kLogLevel, 1);
  c.SetByte(olvex::cfg::kFileBaseType, 1);
  c.SetByte(olvex::cfg::kDupeDays, 30);
  if (!olvex::SaveConfiguration(run)) std::fprintf(stderr, "could not write OLVEX.CFG\n");

  olvex::NodeDatabase nodes;
  olvex::NodeRecord n;
  n.SetAddress({2, 280, 2, 0});
  n.SetSysopName("Uplink");
  n.SetPassword("UPLINK");
  nodes.records.push_back(n);
  WriteFile(root + "/OLVEX.NDE", olvex::EncodeNodeDatabase(nodes));
  olvex::AreaDatabase areas;
  olvex::TicAreaRecord r;
  r.SetAreatag("BIG");
  r.SetGroup('A');
  r.SetDestination(area);
  r.SetListFile(area + "FILES.BBS");
  r.SetOption(olvex::kAreaUseReplace, true);
  r.nodes.push_back({{2, 280, 2, 0}, olvex::kAccessReceive});
  areas.records.push_back(r);
  WriteFile(root + "/OLVEX.ARE", olvex::EncodeAreaDatabase(areas));
  return crcs;
}

// The area as before the first round, no dupes or ticks, the inbound holding the files
// (hard links) and their TICs.
void Reset(const std::string& root, const std::vector<uint32_t>& crcs) {
  const std::string area = root + "/files/BIG/";
  for (int i = 0; i < ticCount; ++i) fs::remove(area + NewName(i));
  fs::copy_file(root + "/FILES.BBS.master", area + "FILES.BBS", fs::copy_options::overwrite_existing);
  for (const char* d : {"/in", "/out", "/netmail"}) fs::remove_all(root + d);
  for (const char* d : {"/in", "/out", "/netmail", "/msgbase"}) fs::create_directories(root + d);
  for (const char* f : {"/OLVEX.DUP", "/Olvex.TCI", "/Olvex.His", "/olvex.log"}) fs::remove(root + f);
  for (int i = 0; i < ticCount; ++i) {
    fs::create_hard_link(root + "/master/" + NewName(i), root + "/in/" + NewName(i));
    char tic[24];
    std::snprintf(tic, sizeof tic, "t%07d.tic", i);
    WriteFile(root + "/in/" + tic, "File " + NewName(i) + "\r\nArea BIG\r\nDesc Bench file " + std::to_string(i) +
                                   "\r\nFrom 2:280/2\r\nOrigin 2:280/2\r\nSize " + std::to_string(kFileSize) +
                                   "\r\nCrc " + Hex(crcs[static_cast<size_t>(i)]) + "\r\nPw UPLINK\r\n");
  }
}

// One timed olvex -TIC; negative when it did not toss and list every file.
olvex::bench::ProcessTime OlvexRound(const std::string& root, const std::vector<uint32_t>& crcs,
                                     const std::string& binary) {
  Reset(root, crcs);
  const std::string output = root + "/olvex-output.txt";
  olvex::bench::ProcessTime t = TimeProcess({binary, "-TIC"}, output.c_str(), true);
  const size_t entries = olvex::bench::CountEntries(root + "/files/BIG");
  const size_t listSize = fs::file_size(root + "/files/BIG/FILES.BBS");
  // "No message sent." without downlinks: exit code 1.
  if (t.exitCode != 1 || entries != static_cast<size_t>(areaFiles + ticCount + 1) ||
      listSize <= fs::file_size(root + "/FILES.BBS.master") || !fs::is_empty(root + "/in")) {
    std::fprintf(stderr, "%s -TIC: exit code %d, %zu entries in the area; see %s\n", binary.c_str(), t.exitCode,
                 entries, output.c_str());
    t.seconds = t.cpuSeconds = -1;
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/var/tmp";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (argc > 3) ticCount = std::max(1, std::atoi(argv[3]));
  if (argc > 4) areaFiles = std::max(0, std::atoi(argv[4]));
  const bool prepareOnly = argc > 5 && std::string(argv[5]) == "prepare";
  const std::string root = olvex::bench::MakeBenchRoot(base, "area");
  if (root.empty()) return 2;
  olvex::bench::RunWithHostPaths(root);

  const std::vector<uint32_t> crcs = MakeTree(root);
  if (prepareOnly) {  // a tree for strace or perf: OLVEX=root olvex -TIC
    Reset(root, crcs);
    std::printf("%s\n", root.c_str());
    return 0;
  }
  std::vector<std::string> binaries;
  if (const char* other = std::getenv("OLVEX_BENCH_BINARY"); other && *other) binaries.push_back(other);
  binaries.push_back(OLVEX_BINARY);

  std::vector<std::string> cat = {"cat", root + "/FILES.BBS.master"};
  for (int i = 0; i < ticCount; ++i) cat.push_back(root + "/master/" + NewName(i));
  TimeProcess(cat, "/dev/null");  // into the page cache

  struct Row {
    std::string title;
    std::vector<double> times, cpu;
  };
  std::vector<Row> rows;
  for (const std::string& b : binaries) rows.push_back({"olvex -TIC: " + b, {}, {}});
  rows.push_back({"cat of the inbound and the list", {}, {}});
  rows.push_back({"ls -f of the area", {}, {}});
  rows.push_back({"floor: cat + ls -f", {}, {}});
  const size_t catRow = binaries.size();
  for (int r = 0; r < rounds; ++r) {
    for (size_t b = 0; b < binaries.size(); ++b) {
      const olvex::bench::ProcessTime t = OlvexRound(root, crcs, binaries[b]);
      rows[b].times.push_back(t.seconds);
      rows[b].cpu.push_back(t.cpuSeconds);
    }
    const double c = TimeProcess(cat, "/dev/null").seconds;
    const double ls = TimeProcess({"ls", "-f", root + "/files/BIG"}, "/dev/null").seconds;
    rows[catRow].times.push_back(c);
    rows[catRow + 1].times.push_back(ls);
    rows[catRow + 2].times.push_back(c + ls);
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%d TICs with files of %zu KiB into one area of %d files (and a list line each), %d rounds,"
              " in %s; load %.1f %.1f %.1f\n",
              ticCount, kFileSize >> 10, areaFiles, rounds, root.c_str(), load[0], load[1], load[2]);
  std::printf("%-60s %10s %10s %12s %14s\n", "", "first (s)", "median (s)", "ms per TIC", "median / floor");
  const double floor = Median(rows.back().times);
  for (const Row& row : rows) {
    const double median = Median(row.times);
    std::printf("%-60s %10.3f %10.3f %12.3f %13.2fx   rounds:", row.title.c_str(), row.times[0], median,
                median * 1000 / ticCount, median / floor);
    for (double t : row.times) std::printf(" %.3f", t);
    std::printf("\n");
    if (!row.cpu.empty()) std::printf("%-60s CPU (user + system) median %.3f ms per TIC\n", "", Median(row.cpu) * 1000 / ticCount);
  }
  fs::remove_all(root);
  return 0;
}
