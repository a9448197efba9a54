// FileCrc32 on a 1 GiB file in the page cache as a run meets it: the first call of a fresh
// process, against `cat FILE > /dev/null` of the same file, each a whole process, rounds
// alternating (first round and median shown); and each CRC path the processor has over
// 1 GiB in memory (a 1 MiB buffer summed again and again, as FileCrc32 sums its reads).
// Run by hand: crc32_bench [directory] (default /var/tmp). The file is removed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/process_timer.h"
#include "platform/crc32.h"

namespace {

using olvex::bench::Seconds;

const char* PathName(olvex::Crc32Path path) {
  switch (path) {
    case olvex::Crc32Path::kTable:
      return "table";
    case olvex::Crc32Path::kFold128:
      return "fold128";
    case olvex::Crc32Path::kFold512:
      return "fold512";
  }
  return "?";
}

// Best of `rounds` seconds to sum 1 GiB through `path`, 1 MiB at a time.
double MemorySeconds(olvex::Crc32Path path, int rounds, uint32_t& crc) {
  std::vector<unsigned char> buf(1 << 20);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = olvex::bench::Clock::now();
    crc = 0;
    for (int i = 0; i < 1024; ++i) crc = olvex::Crc32BytesWith(path, crc, buf.data(), buf.size());
    best = std::min(best, Seconds(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--crc") {  // the child: one call, as a run makes it
    std::printf("%08X\n", olvex::FileCrc32(argv[2]));
    return 0;
  }
  const std::string dir = argc > 1 ? argv[1] : "/var/tmp";
  const std::string path = dir + "/olvex-crc32-bench.dat";
  constexpr size_t kSize = size_t{1} << 30;
  constexpr int kRounds = 7;
  if (!olvex::bench::MakeRandomFile(path, kSize)) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    return 1;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  olvex::bench::TimeProcess({"cat", path}, "/dev/null");  // warm the page cache
  std::vector<double> crcTimes, catTimes;
  for (int i = 0; i < kRounds; ++i) {
    crcTimes.push_back(olvex::bench::TimeProcess({self, "--crc", path}, "/dev/null").seconds);
    catTimes.push_back(olvex::bench::TimeProcess({"cat", path}, "/dev/null").seconds);
  }
  uint32_t crc = olvex::FileCrc32(path);
  unlink(path.c_str());
  const double gib = static_cast<double>(kSize) / (1 << 30);
  const double crcMedian = olvex::bench::Median(crcTimes), catMedian = olvex::bench::Median(catTimes);
  std::printf("file        1 GiB in the page cache, %d rounds of fresh processes\n", kRounds);
  std::printf("FileCrc32   first %.3f s, median %.3f s (%.2f GiB/s)  crc %08X\n", crcTimes[0],
              crcMedian, gib / crcMedian, crc);
  std::printf("cat         first %.3f s, median %.3f s (%.2f GiB/s)\n", catTimes[0], catMedian,
              gib / catMedian);
  std::printf("ratio       %.2f, first %.2f (target at most 1.5), path %s\n", crcMedian / catMedian,
              crcTimes[0] / catTimes[0], PathName(olvex::Crc32BestPath()));
  for (auto path : {olvex::Crc32Path::kTable, olvex::Crc32Path::kFold128,
                    olvex::Crc32Path::kFold512}) {
    if (!olvex::Crc32HasPath(path)) {
      std::printf("memory      %-8s not available\n", PathName(path));
      continue;
    }
    const double s = MemorySeconds(path, kRounds, crc);
    std::printf("memory      %-8s %.3f s  (%.2f GiB/s)  crc %08X\n", PathName(path), s, gib / s, crc);
  }
  return 0;
}
