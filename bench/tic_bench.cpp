// Inbound TIC processing as the mailer's batch job meets it: one whole `olvex -TIC` process
// tosses N TICs (300 unless told) with files of 1 MiB each into 10 areas (FILES.BBS lists,
// Olvex.TCI records) and sends every file on to the 5 downlinks of its area (5 TIC files per
// TIC and their file attaches). Beside it, in the same run, `cat` of the N files: every file
// is read once by the TIC function (its CRC and its dupe key come from the same read) and
// then moved; the floor is that read plus creating the 15 small files per TIC that the
// sending must write; the same small files flushed once per TIC and each on its own are
// shown too, the run without downlinks shows the toss alone, and the run with the
// Binkley-style outbound (mailer type 4: a line of the node's flow file, written under its
// .bsy, instead of each attach) is the last row. Every round is a fresh
// process on a fresh inbound (the files are hard links of one set, kept in the page cache);
// the first round is shown, then the median, and the CPU time of the olvex rounds per TIC.
// Run by hand: build/bench/tic_bench [directory (default /var/tmp)] [rounds] [TICs]
//   build/bench/tic_bench DIR 1 N prepare   lays out a tree and prints it, for strace or perf
//   OLVEX_BENCH_BINARY=other/olvex          times another build
#include <fcntl.h>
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
#include "config/config_file.h"
#include "config/configuration.h"
#include "config/run.h"
#include "databases/databases.h"
#include "platform/crc32.h"

namespace {

namespace fs = std::filesystem;
using olvex::bench::Median;
using olvex::bench::TimeProcess;
using olvex::bench::WriteFile;

int fileCount = 300;  // TICs per round, from the command line
constexpr int kAreas = 10;
constexpr int kDownlinks = 5;
constexpr size_t kFileSize = size_t{1} << 20;

std::string Name(int i) {
  char b[24];
  std::snprintf(b, sizeof b, "file%04d.bin", i);
  return b;
}
std::string AreaTag(int a) {
  char b[16];
  std::snprintf(b, sizeof b, "AREA%02d", a + 1);
  return b;
}
std::string AreaDir(const std::string& root, int a) { return root + "/files/" + AreaTag(a) + "/"; }

// The 1,000 files (each its own contents) and their CRCs.
std::vector<uint32_t> MakeFiles(const std::string& dir) {
  fs::create_directories(dir);
  std::vector<uint32_t> crcs;
  std::string block(kFileSize, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) >> 7);
  for (int i = 0; i < fileCount; ++i) {
    const std::string tag = "file " + std::to_string(i) + " ";
    for (size_t off = 0; off + tag.size() <= block.size(); off += 4096) block.replace(off, tag.size(), tag);
    WriteFile(dir + "/" + Name(i), block);
    crcs.push_back(olvex::Crc32Bytes(0, block.data(), block.size()));
  }
  return crcs;
}

void MakeConfiguration(const std::string& root, uint8_t mailerType = 1) {
  olvex::ConfigRun run = olvex::bench::BenchConfiguration(root, "OLVEX.CFG");
  olvex::Configuration& c = run.cfg;
  c.SetPath(olvex::cfg::kInboundPath, root + "/in/");
  c.SetPath(olvex::cfg::kOutboundPath, root + "/out/");
  c.SetPath(olvex::cfg::kNetmailPath, root + "/netmail/");
  c.SetPath(olvex::cfg::kMailerPath, root + "/");
  c.SetPath(olvex::cfg::kMessageBasePath, root + "/msgbase/");
  c.SetPath(olvex::cfg::kLogFile, root + "/olvex.log");
  c.SetByte(olvex::cfg::kLogLevel, 1);
  c.SetByte(olvex::cfg::kMailerType, mailerType);
  c.SetByte(olvex::cfg::kFileBaseType, 1);
  c.SetByte(olvex::cfg::kDupeDays, 30);
  if (!olvex::SaveConfiguration(run)) std::fprintf(stderr, "could not write OLVEX.CFG\n");
}

// The uplink 2:280/2 and the downlinks 2:281/1..50; areas AREA01..AREA10 with 5 each.
void MakeDatabases(const std::string& root, int downlinks) {
  olvex::NodeDatabase nodes;
  auto node = [&](olvex::NetAddress a, const std::string& pw) {
    olvex::NodeRecord n;
    n.SetAddress(a);
    n.SetSysopName("Sysop " + olvex::AddressText(a, true));
    n.SetPassword(pw);
    nodes.records.push_back(n);
  };
  node({2, 280, 2, 0}, "UPLINK");
  for (int d = 1; d <= kAreas * kDownlinks; ++d) node({2, 281, static_cast<int16_t>(d), 0}, "PW" + std::to_string(d));
  WriteFile(root + "/OLVEX.NDE", olvex::EncodeNodeDatabase(nodes));

  olvex::AreaDatabase areas;
  for (int a = 0; a < kAreas; ++a) {
    olvex::TicAreaRecord r;
    r.SetAreatag(AreaTag(a));
    r.SetGroup('A');
    r.SetDestination(AreaDir(root, a));
    r.SetListFile(AreaDir(root, a) + "FILES.BBS");
    r.SetOption(olvex::kAreaSaveInfo, true);
    r.nodes.push_back({{2, 280, 2, 0}, olvex::kAccessReceive});
    for (int d = 1; d <= downlinks; ++d)
      r.nodes.push_back({{2, 281, static_cast<int16_t>(a * kDownlinks + d), 0}, olvex::kAccessSend});
    areas.records.push_back(r);
  }
  WriteFile(root + "/OLVEX.ARE", olvex::EncodeAreaDatabase(areas));
}

std::string Hex(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// A fresh tree: empty areas, outbound and netmail folder, no dupes or ticks, the inbound
// holding the 1,000 files (hard links) and their TICs.
void Reset(const std::string& root, const std::vector<uint32_t>& crcs, int downlinks, uint8_t mailerType = 1) {
  MakeConfiguration(root, mailerType);
  for (const char* d : {"/in", "/out", "/netmail", "/files"}) fs::remove_all(root + d);
  for (const char* d : {"/in", "/out", "/netmail", "/msgbase"}) fs::create_directories(root + d);
  for (int a = 0; a < kAreas; ++a) fs::create_directories(AreaDir(root, a));
  for (const char* f : {"/OLVEX.DUP", "/Olvex.TCI", "/Olvex.His", "/olvex.log"}) fs::remove(root + f);
  MakeDatabases(root, downlinks);
  for (int i = 0; i < fileCount; ++i) {
    fs::create_hard_link(root + "/master/" + Name(i), root + "/in/" + Name(i));
    char tic[24];
    std::snprintf(tic, sizeof tic, "t%07d.tic", i);
    WriteFile(root + "/in/" + tic, "Created by HTick\r\nFile " + Name(i) + "\r\nArea " + AreaTag(i % kAreas) +
                                   "\r\nDesc Bench file " + std::to_string(i) + "\r\nFrom 2:280/2\r\n"
                                   "Origin 2:280/2\r\nSize " + std::to_string(kFileSize) + "\r\nCrc " +
                                   Hex(crcs[i]) + "\r\nPath 2:280/2 1797808985 Sun Dec 20 23:23:05 2026 UTC\r\n"
                                   "Seenby 2:280/1\r\nPw UPLINK\r\n");
  }
  // The inbound's files have long been on the disk when the batch job runs (untimed): the
  // run's flushes pay for what it writes, not for the files this bench just laid out.
  sync();
}

size_t Count(const std::string& dir, const std::string& extension) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == extension) ++n;
  return n;
}

struct Round {
  double seconds = -1, cpuSeconds = -1;
};

// One timed olvex -TIC; negative when it did not toss and send every file.
Round OlvexRound(const std::string& root, const std::vector<uint32_t>& crcs, int downlinks,
                 uint8_t mailerType = 1) {
  Reset(root, crcs, downlinks, mailerType);
  const std::string output = root + "/olvex-output.txt";
  const auto t = TimeProcess({olvex::bench::OlvexBinary(), "-TIC"}, output.c_str(), true);
  size_t tossed = 0;
  for (int a = 0; a < kAreas; ++a) tossed += Count(AreaDir(root, a), ".bin");
  const size_t tics = Count(root + "/out", ".tic");
  // An attach, or with the Binkley-style outbound a flow file (two lines per TIC).
  const size_t attaches = Count(root + "/netmail", ".msg") + Count(root + "/out", ".flo");
  // Without downlinks nothing is sent: "No message sent." (exit code 1).
  const int expectedCode = downlinks > 0 ? 0 : 1;
  if (t.exitCode != expectedCode || tossed != static_cast<size_t>(fileCount) ||
      tics != static_cast<size_t>(fileCount * downlinks) || !fs::is_empty(root + "/in")) {
    std::fprintf(stderr, "olvex -TIC: exit code %d, %zu files tossed, %zu TIC files, %zu attaches; see %s\n",
                 t.exitCode, tossed, tics, attaches, output.c_str());
    return {};
  }
  return {t.seconds, t.cpuSeconds};
}

double CatRound(const std::string& root) {
  std::vector<std::string> args = {"cat"};
  for (int i = 0; i < fileCount; ++i) args.push_back(root + "/master/" + Name(i));
  return TimeProcess(args, "/dev/null").seconds;
}

// What the run must write, as it writes them: per TIC kDownlinks TIC files and twice as many
// attaches of about 300 bytes, each written under a temporary name and renamed into place.
// Flushed not at all, once per TIC (syncfs, what the TIC's unit needs before its received
// TIC may go), twice per group of 256 sends (syncfs after the group's TICs and after its
// attaches, as the toss flushes them), or each file on its own.
enum class Flush { kNone, kPerTic, kPerGroup, kPerFile };
constexpr int kGroupSends = 256;
double CreateRound(const std::string& root, Flush flush) {
  const std::string dir = root + "/flush";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string bytes(300, 'x');
  const auto start = olvex::bench::Clock::now();
  for (int i = 0; i < fileCount * kDownlinks * 3; ++i) {
    const std::string temp = dir + "/.new", name = dir + "/" + std::to_string(i);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        (flush == Flush::kPerFile && fsync(fd) != 0) ||
        (flush == Flush::kPerTic && (i + 1) % (kDownlinks * 3) == 0 && syncfs(fd) != 0) ||
        (flush == Flush::kPerGroup && ((i + 1) % (kGroupSends * 3) == 0 || (i + 1) % (kGroupSends * 3) == kGroupSends) &&
         syncfs(fd) != 0) ||
        close(fd) != 0 ||
        rename(temp.c_str(), name.c_str()) != 0)
      return -1;
  }
  const double s = olvex::bench::Seconds(start);
  fs::remove_all(dir);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/var/tmp";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (argc > 3) fileCount = std::max(1, std::atoi(argv[3]));
  const bool prepareOnly = argc > 4 && std::string(argv[4]) == "prepare";
  const std::string root = olvex::bench::MakeBenchRoot(base, "tic");
  if (root.empty()) return 2;
  olvex::bench::RunWithHostPaths(root);

  const std::vector<uint32_t> crcs = MakeFiles(root + "/master");
  if (prepareOnly) {  // a tree for strace or perf: OLVEX=root olvex -TIC
    Reset(root, crcs, kDownlinks);
    std::printf("%s\n", root.c_str());
    return 0;
  }
  CatRound(root);  // the files into the page cache

  struct Row {
    std::string title;
    std::vector<double> times;
  } rows[] = {{"olvex -TIC, 5 downlinks per area", {}},
              {"olvex -TIC, no downlinks", {}},
              {"cat of the inbound", {}},
              {"floor: cat + the small files, unflushed", {}},
              {"cat + the small files, syncfs per TIC", {}},
              {"cat + the small files, each flushed", {}},
              {"olvex -TIC, 5 downlinks, flow files", {}},
              {"cat + the small files, 2 syncfs per 256 sends", {}}};
  std::vector<double> cpu;
  for (int r = 0; r < rounds; ++r) {
    const Round sending = OlvexRound(root, crcs, kDownlinks);
    rows[0].times.push_back(sending.seconds);
    cpu.push_back(sending.cpuSeconds);
    rows[1].times.push_back(OlvexRound(root, crcs, 0).seconds);
    const double cat = CatRound(root);
    rows[2].times.push_back(cat);
    rows[3].times.push_back(cat + CreateRound(root, Flush::kNone));
    rows[4].times.push_back(cat + CreateRound(root, Flush::kPerTic));
    rows[5].times.push_back(cat + CreateRound(root, Flush::kPerFile));
    rows[6].times.push_back(OlvexRound(root, crcs, kDownlinks, olvex::kMailerBinkley).seconds);
    rows[7].times.push_back(cat + CreateRound(root, Flush::kPerGroup));
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%d TICs with files of 1 MiB into %d areas, %d downlinks each (%d small files), %d rounds, in %s;"
              " load %.1f %.1f %.1f\n",
              fileCount, kAreas, kDownlinks, fileCount * kDownlinks * 3, rounds, root.c_str(), load[0], load[1],
              load[2]);
  std::printf("%-44s %10s %10s %14s\n", "", "first (s)", "median (s)", "median / floor");
  const double floor = Median(rows[3].times);
  for (const Row& row : rows) {
    const double median = Median(row.times);
    std::printf("%-44s %10.3f %10.3f %13.2fx   rounds:", row.title.c_str(), row.times[0], median, median / floor);
    for (double t : row.times) std::printf(" %.3f", t);
    std::printf("\n");
  }
  std::printf("CPU (user + system) of olvex -TIC with downlinks: median %.2f ms per TIC, rounds:",
              Median(cpu) * 1000 / fileCount);
  for (double c : cpu) std::printf(" %.2f", c * 1000 / fileCount);
  std::printf("\n");
  fs::remove_all(root);
  return 0;
}
