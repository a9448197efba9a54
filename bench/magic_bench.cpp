// Magic files: one whole `olvex -MGR` process that takes N inbound files of one magic into
// its destination (dupe check, move, FILES.BBS line, one attach for each of two nodes), beside
// `cat` of the same files and `ls -f` of the inbound, in the same round, and the floor of the
// run (`cat` plus creating its attaches and one rename per file; also with every attach
// flushed); then the same with a batch command for every file, which starts /bin/sh once per
// file. Run by hand:
//   build/bench/magic_bench [files] [kilobytes per file] [rounds] [directory]
// Every round puts the same files back into the inbound and empties the destination, the
// netmail folder and the dupe database first, so each round does the same work. With a
// directory, the tree is built there and kept (for a closer look with strace or perf).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/process_timer.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "databases/databases.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace olvex;
namespace fs = std::filesystem;

void WriteMagics(const std::string& file, const std::string& dest, const std::string& commands) {
  MagicDatabase db;
  MagicRecord m;
  m.SetMagicName("WEEKLY");
  m.SetFileMask("*.ZIP");
  m.SetDescription("Weekly file %1%2%3%4%5%6%7%8");
  m.SetDestination(dest);
  m.SetListFile(dest + "FILES.BBS");
  m.SetGroup('A');
  m.SetOnDays(0x7F);
  m.SetCommands(commands);
  m.nodes = {{2, 280, 5, 0}, {2, 280, 9, 0}};
  db.records = {m};
  test::WriteBytes(file, EncodeMagicDatabase(db));
}

// The inbound as the mailer leaves it, everything else as before the first run.
void Reset(const std::string& dir, const std::vector<std::string>& names) {
  for (const char* d : {"files", "netmail", "in"}) {
    fs::remove_all(dir + "/" + d);
    fs::create_directories(dir + "/" + d);
  }
  fs::remove(dir + "/OLVEX.DUP");
  for (const std::string& n : names) fs::copy_file(dir + "/src/" + n, dir + "/in/" + n);
}

// What the run must do beside reading the files: two attaches of about 300 bytes per file,
// each written under a temporary name (flushed or not) and renamed into place, and one
// rename per file into another directory. Seconds.
double MakeAndMove(const std::string& dir, int files, bool flush) {
  const std::string scratch = dir + "/floor";
  fs::remove_all(scratch);
  fs::create_directories(scratch + "/a");
  fs::create_directories(scratch + "/b");
  for (int i = 0; i < files; ++i) bench::WriteFile(scratch + "/a/" + std::to_string(i), "x");
  const std::string bytes(300, 'x');
  const auto start = bench::Clock::now();
  for (int i = 0; i < files; ++i) {
    for (int k = 0; k < 2; ++k) {
      const std::string temp = scratch + "/.new", name = scratch + "/" + std::to_string(2 * i + k) + ".msg";
      const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
          (flush && fsync(fd) != 0) || close(fd) != 0 || rename(temp.c_str(), name.c_str()) != 0)
        return -1;
    }
    const std::string from = scratch + "/a/" + std::to_string(i), to = scratch + "/b/" + std::to_string(i);
    if (rename(from.c_str(), to.c_str()) != 0) return -1;
  }
  const double s = bench::Seconds(start);
  fs::remove_all(scratch);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 500;
  const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 64;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  test::TempDir made;
  const std::string dir = fs::absolute(argc > 4 ? std::string(argv[4]) : made.path());  // the runs start in it
  fs::create_directories(dir + "/src");
  std::vector<std::string> names, catArgs{"cat"};
  for (int i = 0; i < files; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06d.ZIP", i);
    names.push_back(name);
    std::string bytes(static_cast<size_t>(kilobytes) * 1024, 'x');
    std::snprintf(bytes.data(), bytes.size(), "file %d", i);  // every file its own contents
    test::WriteBytes(dir + "/src/" + name, bytes);
    catArgs.push_back(dir + "/in/" + name);
  }

  ConfigRun run = bench::BenchConfiguration(dir, "OLVEX.CFG");
  Configuration& c = run.cfg;
  c.SetPath(cfg::kInboundPath, dir + "/in/");
  c.SetPath(cfg::kOutboundPath, dir + "/");
  c.SetPath(cfg::kNetmailPath, dir + "/netmail/");
  c.SetPath(cfg::kLogFile, dir + "/OLVEX.LOG");
  c.SetByte(cfg::kLogLevel, 1);
  c.SetByte(cfg::kFileBaseType, 1);
  if (!SaveConfiguration(run)) return 1;
  setenv("OLVEX", (dir + "/").c_str(), 1);
  unsetenv("COMSPEC");

  std::printf("%d files of %d KB, one magic, two nodes; %d rounds\n", files, kilobytes, rounds);
  const std::string out = dir + "/out.txt";
  const std::vector<std::string> mgr{olvex::bench::OlvexBinary(), "-MGR"};
  for (const char* commands : {"", "true %1"}) {
    WriteMagics(dir + "/OLVEX.FLS", dir + "/files/", commands);
    std::printf("commands \"%s\":\n", commands);
    std::vector<double> ratios, floorRatios, flushedRatios;
    for (int r = 0; r < rounds; ++r) {
      Reset(dir, names);
      sync();  // what was laid out is on the disk (untimed): the run's flushes pay for its own files
      const double cat = bench::RunProcess(catArgs, "/dev/null");
      const double ls = bench::RunProcess({"ls", "-f", dir + "/in"}, "/dev/null");
      fs::current_path(dir);
      const bench::ProcessTime t = bench::TimeProcess(mgr, out.c_str(), true);
      const size_t sent = bench::CountEntries(dir + "/netmail");
      if (t.exitCode != 0 || sent != 2 * names.size()) {
        std::fprintf(stderr, "olvex -MGR ended with %d after %zu messages\n", t.exitCode, sent);
        return 1;
      }
      const double floor = cat + MakeAndMove(dir, files, false);
      const double flushedFloor = cat + MakeAndMove(dir, files, true);
      std::printf("  round %d: cat %6.1f ms | ls -f %5.1f ms | floor %6.1f ms | floor, attaches flushed %7.1f ms |"
                  " olvex -MGR %7.1f ms = %.1fx cat, %.1fx floor, %.2fx flushed floor, %.2f ms per file\n",
                  r + 1, cat * 1e3, ls * 1e3, floor * 1e3, flushedFloor * 1e3, t.seconds * 1e3, t.seconds / cat,
                  t.seconds / floor, t.seconds / flushedFloor, t.seconds * 1e3 / files);
      ratios.push_back(t.seconds / cat);
      floorRatios.push_back(t.seconds / floor);
      flushedRatios.push_back(t.seconds / flushedFloor);
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("  median ratio to cat: %.1fx, to the floor: %.1fx, to the flushed floor: %.2fx; load %.1f\n",
                bench::Median(ratios), bench::Median(floorRatios), bench::Median(flushedRatios), load[0]);
  }
  return 0;
}
