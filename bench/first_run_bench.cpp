// What a batch job meets, as whole processes side by side in one run:
//   1. one netmail posting (`olvex -T=... -M=... -N`) into a folder of 20,000 stored
//      messages, against the same posting into an empty folder and `ls -f` of the full one;
//   2. a message with %LIST:dir,10 over a directory of 50,000 files, against %LIST:dir (all
//      of them) and `ls -f` of the directory;
//   3. FileCrc32 of a 1 GiB file as the first call of a fresh process, against `cat` of it;
//   4. ScanMessageBase over 60,000 Hudson messages for 10 names on 200 boards, as the first
//      call of a fresh process, against reading MSGIDX.BBS and MSGTOIDX.BBS in that process.
// Every round is a fresh process; rounds of the rows alternate; the first round and the
// median are shown, with the ratios of the medians. With OLVEX_BENCH_BASELINE naming another
// olvex binary (a build from before a change), each olvex row is timed with it too, in the
// same rounds, so that both meet the same load. Run by hand:
//   build/bench/first_run_bench [directory (default /var/tmp)] [rounds (default 11)]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/hudson_base.h"
#include "bench/process_timer.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "msgbase/msgbase.h"
#include "platform/crc32.h"
#include "platform/dostime.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using olvex::bench::Clock;
using olvex::bench::MakeRandomFile;
using olvex::bench::Median;
using olvex::bench::Seconds;
using olvex::bench::TimeProcess;
using olvex::bench::WriteFile;

constexpr int kFolderMessages = 20000;
constexpr int kAreaFiles = 50000;
constexpr int kBaseMessages = 60000;

struct Row {
  std::string title;
  std::vector<double> times;
};

void Print(const std::vector<Row>& rows) {
  std::printf("  %-58s %10s %10s\n", "", "first", "median");
  for (const Row& r : rows)
    std::printf("  %-58s %8.2f ms %7.2f ms\n", r.title.c_str(), r.times[0] * 1e3,
                Median(r.times) * 1e3);
}

void Ratio(const char* what, const Row& a, const Row& b) {
  std::printf("  ratio %-52s %7.2f (first %.2f)\n", what, Median(a.times) / Median(b.times),
              a.times[0] / b.times[0]);
}

// ---- the children ------------------------------------------------------------------------

// FileCrc32 once, the way a run calls it.
int CrcChild(const char* path) {
  std::printf("%08X\n", olvex::FileCrc32(path));
  return 0;
}

// Reads the two index files, then scans the base: both in this fresh process; prints the
// seconds of each and the matches.
int ScanChild(const std::string& dir) {
  std::string idx, to;
  const auto readStart = Clock::now();
  const bool read = olvex::ReadWholeFile(dir + "MSGIDX.BBS", idx) &&
                    olvex::ReadWholeFile(dir + "MSGTOIDX.BBS", to);
  const double readSeconds = Seconds(readStart);
  if (!read) return 1;

  std::ostringstream screen;
  olvex::MessageRun run;
  run.cfg.SetPath(olvex::cfg::kMessageBasePath, dir);
  run.cfg.SetByte(olvex::cfg::kMessageBaseType, olvex::kMessageBaseHudson);
  run.cfg.SetSwitch(olvex::kSwScreenOutput, true);  // the screen lines are made and written
  run.screen = &screen;
  const std::vector<std::string> names = {"userr number 17",  "UserX Number 1999", "Sysop",
                                          "All",              "userg number 500",  "John Doe",
                                          "UserD Number 3",   "Nobody",            "userm number 1234",
                                          "UserQ Number 42"};
  std::vector<int> boards;
  for (int b = 1; b <= 200; ++b) boards.push_back(b);
  const auto scanStart = Clock::now();
  const size_t found = olvex::ScanMessageBase(run, names, boards).size();
  const double scanSeconds = Seconds(scanStart);
  std::printf("%.9f %.9f %zu\n", readSeconds, scanSeconds, found);
  return 0;
}

// ---- the trees ----------------------------------------------------------------------------

// A configuration on drive C: (the bench root) with the netmail folder named.
void MakeConfiguration(const std::string& root, const std::string& name, const std::string& netmail) {
  olvex::ConfigRun run = olvex::bench::BenchConfiguration(root, name);
  olvex::Configuration& c = run.cfg;
  c.SetPath(olvex::cfg::kNetmailPath, netmail);
  c.SetByte(olvex::cfg::kFileBaseType, 1);
  if (!olvex::SaveConfiguration(run)) std::fprintf(stderr, "could not write %s\n", name.c_str());
}

void FillFolder(const std::string& folder, int count) {
  fs::create_directories(folder);
  const std::string message = std::string(190, '\0') + "A stored message.\r" + '\0';
  for (int i = 1; i <= count; ++i) WriteFile(folder + "/" + std::to_string(i) + ".msg", message);
}

void FillArea(const std::string& area, int count) {
  fs::create_directories(area);
  std::string list;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    WriteFile(area + "/" + name, "zip");
    // Dates spread over a year, not in name order.
    if (!olvex::SetFileTime(area + "/" + name,
                            olvex::PackedFromUnix(1700000000 + static_cast<int64_t>(i * 7919 % 365) * 86400))) {
      std::perror(name);
      std::exit(1);
    }
    list += std::string(name) + "  File number " + std::to_string(i) + "\r\n";
  }
  WriteFile(area + "/FILES.BBS", list);
}

// One posting; what it wrote is removed again, so the folder keeps its size (written is its
// first message; a long one goes on in the numbers after it).
double Post(const std::string& root, const std::string& config, const std::string& message,
            const std::string& folder, int written, const std::string& binary = olvex::bench::OlvexBinary()) {
  const std::string out = root + "/olvex-output.txt";
  const auto t = TimeProcess({binary, "-T=Sysop,2:280/5", "-M=" + message, "-N", "-SR", "-C=" + config},
                             out.c_str(), true);
  const std::string path = folder + "/" + std::to_string(written) + ".msg";
  if (t.exitCode != 0 || !fs::exists(path)) {
    std::fprintf(stderr, "olvex -C=%s -M=%s: exit code %d, no %s; see %s\n", config.c_str(),
                 message.c_str(), t.exitCode, path.c_str(), out.c_str());
    std::exit(1);
  }
  for (int n = written; fs::remove(folder + "/" + std::to_string(n) + ".msg"); ++n) {
  }
  return t.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--crc") == 0) return CrcChild(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return ScanChild(argv[2]);
  const std::string base = argc > 1 ? argv[1] : "/var/tmp";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
  const std::string root = olvex::bench::MakeBenchRoot(base, "first-run");
  if (root.empty()) return 2;
  const std::string self = fs::canonical("/proc/self/exe").string();
  olvex::bench::RunInRoot(root);

  std::printf("in %s, %d rounds\n", root.c_str(), rounds);
  FillFolder(root + "/FULL", kFolderMessages);
  fs::create_directories(root + "/EMPTY");
  FillArea(root + "/AREA", kAreaFiles);
  MakeConfiguration(root, "FULL.CFG", "C:\\FULL\\");
  MakeConfiguration(root, "EMPTY.CFG", "C:\\EMPTY\\");
  WriteFile(root + "/HELLO.MSG", "Hello\r\nOne line of text.\r\n");
  WriteFile(root + "/LIST10.MSG", "The ten newest\r\n%LIST:C:\\AREA\\,10\r\n");
  WriteFile(root + "/LISTALL.MSG", "All files\r\n%LIST:C:\\AREA\\\r\n");
  const std::string big = root + "/big.dat";
  if (!MakeRandomFile(big, size_t{1} << 30)) return 2;
  const std::string mb = root + "/MSGBASE/";
  fs::create_directories(mb);
  olvex::bench::BuildBase(mb, kBaseMessages);
  // The trees written (a GiB and some 130,000 files) go to the disk before anything is
  // timed: a posting's flushes would otherwise wait for the bench's own write-back.
  sync();
  // Everything into the page cache once.
  TimeProcess({"ls", "-f", root + "/FULL"}, "/dev/null");
  TimeProcess({"cat", big}, "/dev/null");
  Post(root, "EMPTY", "HELLO", root + "/EMPTY", 2);

  const std::string full = root + "/FULL", empty = root + "/EMPTY";
  std::vector<Row> posting = {{"olvex posting into a folder of 20,000 messages", {}},
                              {"olvex posting into an empty folder", {}},
                              {"ls -f of the folder of 20,000", {}}};
  std::vector<Row> list = {{"olvex posting %LIST:dir,10 over 50,000 files", {}},
                           {"olvex posting %LIST:dir (all 50,000)", {}},
                           {"ls -f of the directory", {}}};
  std::vector<Row> crc = {{"FileCrc32 of 1 GiB, fresh process", {}}, {"cat of the file", {}}};
  std::vector<Row> scan = {{"ScanMessageBase, 10 names, 200 boards (first call)", {}},
                           {"reading MSGIDX.BBS and MSGTOIDX.BBS (same process)", {}},
                           {"the whole scanning process", {}}};
  const char* baselineBinary = std::getenv("OLVEX_BENCH_BASELINE");
  const std::string baseline = baselineBinary ? baselineBinary : "";
  std::vector<Row> before;  // the olvex rows of the baseline binary
  if (!baseline.empty()) {
    before = {{"baseline: posting into a folder of 20,000 messages", {}},
              {"baseline: posting into an empty folder", {}},
              {"baseline: posting %LIST:dir,10 over 50,000 files", {}},
              {"baseline: posting %LIST:dir (all 50,000)", {}}};
    Post(root, "EMPTY", "HELLO", root + "/EMPTY", 2, baseline);
  }
  for (int r = 0; r < rounds; ++r) {
    posting[0].times.push_back(Post(root, "FULL", "HELLO", full, kFolderMessages + 1));
    if (!baseline.empty()) before[0].times.push_back(Post(root, "FULL", "HELLO", full, kFolderMessages + 1, baseline));
    posting[1].times.push_back(Post(root, "EMPTY", "HELLO", empty, 2));
    if (!baseline.empty()) before[1].times.push_back(Post(root, "EMPTY", "HELLO", empty, 2, baseline));
    posting[2].times.push_back(TimeProcess({"ls", "-f", full}, "/dev/null").seconds);

    list[0].times.push_back(Post(root, "EMPTY", "LIST10", empty, 2));
    if (!baseline.empty()) before[2].times.push_back(Post(root, "EMPTY", "LIST10", empty, 2, baseline));
    list[1].times.push_back(Post(root, "EMPTY", "LISTALL", empty, 2));
    if (!baseline.empty()) before[3].times.push_back(Post(root, "EMPTY", "LISTALL", empty, 2, baseline));
    list[2].times.push_back(TimeProcess({"ls", "-f", root + "/AREA"}, "/dev/null").seconds);

    crc[0].times.push_back(TimeProcess({self, "--crc", big}, "/dev/null").seconds);
    crc[1].times.push_back(TimeProcess({"cat", big}, "/dev/null").seconds);

    const std::string out = root + "/scan.txt";
    const auto t = TimeProcess({self, "--scan", mb}, out.c_str());
    double readSeconds = 0, scanSeconds = 0;
    size_t found = 0;
    std::ifstream(out) >> readSeconds >> scanSeconds >> found;
    if (t.exitCode != 0 || found == 0) {
      std::fprintf(stderr, "the scanning process failed\n");
      return 1;
    }
    scan[0].times.push_back(scanSeconds);
    scan[1].times.push_back(readSeconds);
    scan[2].times.push_back(t.seconds);
  }
  std::printf("1. netmail posting\n");
  Print(posting);
  Ratio("20,000 against ls -f (aim <= 1.5)", posting[0], posting[2]);
  Ratio("20,000 against the empty folder", posting[0], posting[1]);
  std::printf("2. %%LIST:dir,n\n");
  Print(list);
  Ratio("%LIST:dir,10 against all", list[0], list[1]);
  if (!baseline.empty()) {
    std::printf("   the same olvex rows, %s\n", baseline.c_str());
    Print(before);
    Ratio("20,000: this build against the baseline", posting[0], before[0]);
    Ratio("empty folder: this build against the baseline", posting[1], before[1]);
    Ratio("baseline 20,000 against ls -f", before[0], posting[2]);
  }
  std::printf("3. FileCrc32\n");
  Print(crc);
  Ratio("FileCrc32 against cat (aim <= 1.5)", crc[0], crc[1]);
  std::printf("4. ScanMessageBase, %d messages\n", kBaseMessages);
  Print(scan);
  Ratio("scan against reading the two index files (aim <= 2)", scan[0], scan[1]);
  fs::remove_all(root);
  return 0;
}
