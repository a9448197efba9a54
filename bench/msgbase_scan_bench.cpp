// Scanning a Hudson base of 60,000 messages for 10 names, against reading its two index
// files once with cat. Run by hand:
//   build/bench/msgbase_scan_bench [messages] [repetitions]
// Prints the best time of each and their ratio (both with the files in the page cache).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/hudson_base.h"
#include "bench/process_timer.h"
#include "msgbase/msgbase.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace olvex;
using olvex::bench::BuildBase;
using olvex::bench::Clock;
using olvex::bench::Seconds;

struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

double CatOnce(const std::string& dir) {
  const double s = bench::RunProcess({"cat", dir + "MSGIDX.BBS", dir + "MSGTOIDX.BBS"}, "/dev/null");
  if (s < 0) {
    std::perror("cat");
    std::exit(1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 60000;
  const int reps = argc > 2 ? std::atoi(argv[2]) : 20;
  test::TempDir tmp;
  const std::string dir = tmp.path() + "/mb/";
  std::filesystem::create_directories(dir);
  BuildBase(dir, count);

  NullBuffer nullBuf;
  std::ostream nullScreen(&nullBuf);
  MessageRun run;
  run.cfg.SetPath(cfg::kMessageBasePath, dir);
  run.cfg.SetByte(cfg::kMessageBaseType, kMessageBaseHudson);
  run.cfg.SetSwitch(kSwScreenOutput, true);  // the screen lines are formatted and written
  run.screen = &nullScreen;

  const std::vector<std::string> names = {"userr number 17", "UserX Number 1999", "Sysop",
                                          "All", "userg number 500", "John Doe",
                                          "UserD Number 3", "Nobody", "userm number 1234",
                                          "UserQ Number 42"};
  CatOnce(dir);  // warm the page cache
  for (int step : {10, 1}) {  // 20 boards, then all 200
    std::vector<int> boards;
    for (int b = 1; b <= 200; b += step) boards.push_back(b);
    size_t found = 0;
    double bestScan = 1e9, bestCat = 1e9;
    for (int r = 0; r < reps; ++r) {
      const auto start = Clock::now();
      found = ScanMessageBase(run, names, boards).size();
      bestScan = std::min(bestScan, Seconds(start));
      bestCat = std::min(bestCat, CatOnce(dir));
    }
    std::printf("messages %d, names %zu, boards %zu, matches %zu\n", count, names.size(),
                boards.size(), found);
    std::printf("  ScanMessageBase  %8.3f ms (best of %d)\n", bestScan * 1e3, reps);
    std::printf("  cat MSGIDX+TOIDX %8.3f ms (best of %d)\n", bestCat * 1e3, reps);
    std::printf("  ratio scan/cat   %8.2f\n", bestScan / bestCat);
  }
  return 0;
}
