// Netmail import as the batch job meets it: one whole `olvex -I` process imports 1,000
// stored messages (1 KB of text each) from the netmail folder into a Hudson base and into
// an Ezycom board. Every message is flushed to the disk before its stored message is
// deleted, so the floor of a durable import is one flush per message: the same run shows
// `cat` of the 1,000 files (the read floor) and 1,000 appends of 1 KB to one file, each
// followed by fdatasync (the flush floor). Every round is a fresh process on a fresh copy of
// the folder and an empty base; the first round is shown, then the median of all.
// Run by hand: build/bench/import_bench [directory (default /var/tmp)] [rounds]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/hudson_base.h"
#include "bench/process_timer.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "config/run.h"

namespace {

namespace fs = std::filesystem;
using olvex::bench::Clock;
using olvex::bench::Median;
using olvex::bench::Seconds;
using olvex::bench::TimeProcess;
using olvex::test::Put16;

constexpr int kMessages = 1000;

// Stored messages 2..1001 to 2:280/1 in the FTS-0001 layout.
void MakeFolder(const std::string& dir) {
  fs::create_directories(dir);
  std::string line(70, 'x');
  for (int i = 0; i < kMessages; ++i) {
    std::string h(190, '\0');
    h.replace(0, 11, "Jane Remote");
    h.replace(36, 10, "John Sysop");
    const std::string subject = "Message " + std::to_string(i);
    h.replace(72, subject.size(), subject);
    h.replace(144, 19, "17 May 93  11:30:00");
    Put16(h, 166, 1);    // destination node
    Put16(h, 168, 9);    // origin node
    Put16(h, 172, 280);  // origin net
    Put16(h, 174, 280);  // destination net
    Put16(h, 176, 2);
    Put16(h, 178, 2);
    std::string text = "\x01INTL 2:280/1 2:280/9\r\x01MSGID: 2:280/9 " + std::to_string(i) + "\r";
    while (text.size() < 1024) text += line + "\r";
    olvex::bench::WriteFile(dir + "/" + std::to_string(i + 2) + ".msg", h + text + '\0');
  }
}

void MakeConfiguration(const std::string& root, const std::string& name, int baseType) {
  olvex::ConfigRun run = olvex::bench::BenchConfiguration(root, name);
  olvex::Configuration& c = run.cfg;
  for (size_t p : {olvex::cfg::kInboundPath, olvex::cfg::kOutboundPath, olvex::cfg::kMailerPath})
    c.SetPath(p, "C:\\");
  c.SetPath(olvex::cfg::kNetmailPath, "C:\\NETMAIL\\");
  c.SetPath(olvex::cfg::kMessageBasePath, "C:\\MSGBASE\\");
  c.SetByte(olvex::cfg::kMailerType, 1);
  c.SetByte(olvex::cfg::kMessageBaseType, static_cast<uint8_t>(baseType));
  if (!olvex::SaveConfiguration(run)) std::fprintf(stderr, "could not write %s\n", name.c_str());
}

void MakeBase(const std::string& dir, int baseType) {
  fs::remove_all(dir);
  fs::create_directories(dir + "/AREA1");
  if (baseType == 1) {
    olvex::bench::WriteEmptyHudson(dir);
  } else {
    olvex::bench::WriteFile(dir + "/AREA1/MSGH001.BBS", "");
    olvex::bench::WriteFile(dir + "/AREA1/MSGT001.BBS", "");
  }
}

// One round: a fresh folder and base, then the timed olvex process; negative when the run
// did not import every message.
double OlvexRound(const std::string& root, const char* config, int baseType) {
  fs::remove_all(root + "/NETMAIL");
  fs::copy(root + "/NETMAIL.ORG", root + "/NETMAIL");
  MakeBase(root + "/MSGBASE", baseType);
  fs::remove(root + "/Olvex.His");
  const std::string output = root + "/olvex-output.txt";
  const auto t = TimeProcess({olvex::bench::OlvexBinary(), "-I", std::string("-C=") + config}, output.c_str(), true);
  const std::string headers = baseType == 1 ? "/MSGBASE/MSGHDR.BBS" : "/MSGBASE/AREA1/MSGH001.BBS";
  const auto count = fs::file_size(root + headers) / (baseType == 1 ? 187 : 186);
  const bool empty = fs::is_empty(root + "/NETMAIL");
  if (t.exitCode != 0 || count != kMessages || !empty) {
    std::fprintf(stderr, "%s: exit code %d, %zu messages in the base; see %s\n", config,
                 t.exitCode, static_cast<size_t>(count), output.c_str());
    return -1;
  }
  return t.seconds;
}

double CatRound(const std::string& root) {
  std::vector<std::string> args = {"cat"};
  for (int i = 0; i < kMessages; ++i) args.push_back(root + "/NETMAIL.ORG/" + std::to_string(i + 2) + ".msg");
  return TimeProcess(args, "/dev/null").seconds;
}

// 1,000 appends of 1 KB to one file, each flushed with fdatasync.
double FlushRound(const std::string& root) {
  const std::string path = root + "/flush.tmp";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  const std::string block(1024, 'x');
  const auto start = Clock::now();
  for (int i = 0; i < kMessages; ++i) {
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()) || fdatasync(fd) != 0) {
      close(fd);
      return -1;
    }
  }
  const double s = Seconds(start);
  close(fd);
  fs::remove(path);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/var/tmp";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string root = olvex::bench::MakeBenchRoot(base, "import");
  if (root.empty()) return 2;
  olvex::bench::RunInRoot(root);

  MakeFolder(root + "/NETMAIL.ORG");
  MakeConfiguration(root, "HUDSON.CFG", 1);
  MakeConfiguration(root, "EZYCOM.CFG", 2);
  CatRound(root);  // the files into the page cache

  struct Row {
    const char* title;
    std::vector<double> times;
  } rows[] = {{"olvex -I, Hudson base", {}},
              {"olvex -I, Ezycom board", {}},
              {"cat of the 1,000 stored messages", {}},
              {"1,000 appends of 1 KB, each fdatasync'ed", {}}};
  for (int r = 0; r < rounds; ++r) {
    rows[0].times.push_back(OlvexRound(root, "HUDSON", 1));
    rows[1].times.push_back(OlvexRound(root, "EZYCOM", 2));
    rows[2].times.push_back(CatRound(root));
    rows[3].times.push_back(FlushRound(root));
  }
  std::printf("%d stored messages of 1 KB, %d rounds, in %s\n", kMessages, rounds, root.c_str());
  std::printf("%-44s %12s %12s %14s\n", "", "first (s)", "median (s)", "per message");
  for (const Row& row : rows) {
    const double median = Median(row.times);
    std::printf("%-44s %12.4f %12.4f %11.3f ms\n", row.title, row.times[0], median,
                median * 1000.0 / kMessages);
  }
  fs::remove_all(root);
  return 0;
}
