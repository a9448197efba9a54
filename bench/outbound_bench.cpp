// The file manager's outbound as a TIC run meets it, each measurement the first call in a
// fresh process (this program started again with "clean" or "zic"):
//   - cleaning an outbound of 2,000 files, 1,000 of them named by 500 file attaches among the
//     1,000 stored messages of the netmail folder, beside `ls -f` of the outbound, `cat` of
//     the 1,000 messages and `rm` of the 1,000 files it deletes (what it must do at the least);
//   - packing a ZIC archive of 10 files of 1 MiB and their 10 TIC files for one node (one zip
//     run per file, as the failure rules need), beside one zip run that adds all 20.
// Every round works on a fresh copy; the first round is shown, then the median.
// Run by hand: build/bench/outbound_bench [directory (default /var/tmp)] [rounds]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/process_timer.h"
#include "config/config_file.h"
#include "config/external.h"
#include "config/files.h"
#include "filemgr/outbound.h"
#include "filemgr/tic_out.h"

namespace {

namespace fs = std::filesystem;
using olvex::bench::Clock;
using olvex::bench::MakeRandomFile;
using olvex::bench::Median;
using olvex::bench::Seconds;
using olvex::bench::TimeProcess;
using olvex::bench::WriteFile;

constexpr int kOutboundFiles = 2000, kMessages = 1000, kAttaches = 500;
constexpr int kZicFiles = 10;

std::string OutName(int i) { return "tk" + std::to_string(100000 + i) + (i % 2 ? ".tic" : ".zip"); }

void MakeCleaningTree(const std::string& root) {
  fs::create_directories(root + "/OUT.ORG");
  fs::create_directories(root + "/NETMAIL");
  for (int i = 0; i < kOutboundFiles; ++i) WriteFile(root + "/OUT.ORG/" + OutName(i), "x");
  for (int i = 0; i < kMessages; ++i) {
    std::string h(190, '\0');
    // The first 500 name two outbound files each (files 0..999); the others are plain mail.
    // (DOS-form paths, as a DOS mailer keeps them: the names are what counts.)
    const std::string subject = i < kAttaches ? "C:\\FD\\OUT\\" + OutName(2 * i) + " C:\\FD\\OUT\\" + OutName(2 * i + 1)
                                              : "Message " + std::to_string(i);
    h.replace(72, std::min<size_t>(subject.size(), 72), subject.substr(0, 72));
    WriteFile(root + "/NETMAIL/" + std::to_string(i + 2) + ".msg", h + std::string(200, 'x') + '\0');
  }
}

olvex::ComposeRun MakeRun(const std::string& root) {
  olvex::ComposeRun run;
  olvex::DefaultConfiguration(run.cfg);
  run.cfg.SetAddress(1, {{2, 280, 1, 0}, 1});
  run.cfg.SetPath(olvex::cfg::kOutboundPath, root + "/OUT/");
  run.cfg.SetPath(olvex::cfg::kNetmailPath, root + "/NETMAIL/");
  run.cfg.SetPath(olvex::cfg::kInboundPath, root + "/IN/");
  run.cfg.SetByte(olvex::cfg::kLogLevel, 0);
  run.configDir = root + "/";
  static std::ofstream quiet("/dev/null");
  run.screen = &quiet;
  return run;
}

// Child: the timed call, its seconds on stdout.
int Child(const std::string& what, const std::string& root) {
  olvex::ComposeRun run = MakeRun(root);
  if (what == "clean") {
    const auto start = Clock::now();
    olvex::CleanOutbound(run);
    std::printf("%.6f\n", Seconds(start));
    return 0;
  }
  if (!olvex::InitSwapping(run, 4096, root + "/Olvexswp.$$$")) return 2;
  olvex::NodeDatabase nodes;
  olvex::NodeRecord node;
  node.SetAddress({2, 280, 3, 0});
  node.SetFlag(olvex::kNodeZic, true);
  nodes.records.push_back(node);
  olvex::FileSender sender(run, nodes);
  for (int i = 0; i < kZicFiles; ++i) {
    olvex::QueueForZic(run, nodes.records[0], root + "/FILES/file" + std::to_string(i) + ".zip", false);
    olvex::QueueForZic(run, nodes.records[0], root + "/OUT/tk00000" + std::to_string(i) + ".tic", true);
  }
  const auto start = Clock::now();
  olvex::PackZicFiles(run, sender);
  std::printf("%.6f\n", Seconds(start));
  olvex::EndSwapping(run);
  return 0;
}

double ChildRound(const char* self, const std::string& what, const std::string& root, double& whole) {
  const std::string out = root + "/child.txt";
  const auto t = TimeProcess({self, what, root}, out.c_str());
  whole = t.seconds;
  std::ifstream in(out);
  double inner = -1;
  in >> inner;
  return t.exitCode == 0 ? inner : -1;
}

void FreshOutbound(const std::string& root) {
  fs::remove_all(root + "/OUT");
  fs::copy(root + "/OUT.ORG", root + "/OUT");
}

void FreshZicTree(const std::string& root) {
  fs::remove_all(root + "/OUT");
  fs::remove_all(root + "/NETMAIL");
  fs::create_directories(root + "/OUT");
  fs::create_directories(root + "/NETMAIL");
  for (int i = 0; i < kZicFiles; ++i) WriteFile(root + "/OUT/tk00000" + std::to_string(i) + ".tic", std::string(400, 't'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::string(argv[1]) == "clean" || std::string(argv[1]) == "zic")) return Child(argv[1], argv[2]);
  const std::string base = argc > 1 ? argv[1] : "/var/tmp";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string root = olvex::bench::MakeBenchRoot(base, "outbound");
  if (root.empty()) return 2;
  const std::string self = fs::canonical("/proc/self/exe").string();
  unsetenv("OLVEX_CLOCK");

  MakeCleaningTree(root);
  const std::string zicRoot = root + "/zic";  // a tree of its own
  fs::create_directories(zicRoot + "/FILES");
  for (int i = 0; i < kZicFiles; ++i) MakeRandomFile(zicRoot + "/FILES/file" + std::to_string(i) + ".zip", 1 << 20);
  std::vector<std::string> cat = {"cat"};
  for (int i = 0; i < kMessages; ++i) cat.push_back(root + "/NETMAIL/" + std::to_string(i + 2) + ".msg");
  TimeProcess(cat, "/dev/null");  // into the page cache

  struct Row {
    std::string title;
    std::vector<double> times;
  };
  std::vector<Row> rows = {{"cleaning, the call", {}},        {"cleaning, whole process", {}},
                           {"ls -f of the outbound", {}},      {"cat of the 1,000 messages", {}},
                           {"rm of the 1,000 unnamed files", {}},
                           {"ZIC packing, the call", {}},      {"ZIC packing, whole process", {}},
                           {"one zip run adding all 20", {}}};
  for (int r = 0; r < rounds; ++r) {
    FreshOutbound(root);
    double whole = 0;
    rows[0].times.push_back(ChildRound(self.c_str(), "clean", root, whole));
    rows[1].times.push_back(whole);
    if (fs::exists(root + "/OUT/" + OutName(1999)) || !fs::exists(root + "/OUT/" + OutName(999)))
      std::fprintf(stderr, "cleaning kept or deleted the wrong files\n");
    FreshOutbound(root);
    rows[2].times.push_back(TimeProcess({"ls", "-f", root + "/OUT"}, "/dev/null").seconds);
    rows[3].times.push_back(TimeProcess(cat, "/dev/null").seconds);
    std::vector<std::string> rm = {"rm"};
    for (int i = kOutboundFiles / 2; i < kOutboundFiles; ++i) rm.push_back(root + "/OUT/" + OutName(i));
    rows[4].times.push_back(TimeProcess(rm).seconds);

    FreshZicTree(zicRoot);
    rows[5].times.push_back(ChildRound(self.c_str(), "zic", zicRoot, whole));
    rows[6].times.push_back(whole);
    if (fs::exists(zicRoot + "/OUT/tk000000.tic") || fs::is_empty(zicRoot + "/NETMAIL"))
      std::fprintf(stderr, "ZIC packing did not archive and send the files\n");
    FreshZicTree(zicRoot);
    std::vector<std::string> zip = {"zip", "-j", "-q", zicRoot + "/OUT/all.zic"};
    for (int i = 0; i < kZicFiles; ++i) {
      zip.push_back(zicRoot + "/FILES/file" + std::to_string(i) + ".zip");
      zip.push_back(zicRoot + "/OUT/tk00000" + std::to_string(i) + ".tic");
    }
    rows[7].times.push_back(TimeProcess(zip).seconds);
  }
  std::printf("%d rounds in %s\n", rounds, root.c_str());
  std::printf("%-32s %12s %12s\n", "", "first (s)", "median (s)");
  for (const Row& row : rows) std::printf("%-32s %12.4f %12.4f\n", row.title.c_str(), row.times[0], Median(row.times));
  fs::remove_all(root);
  return 0;
}
