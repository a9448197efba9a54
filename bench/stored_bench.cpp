// Writing netmails into a large netmail folder. Run by hand:
//   build/bench/stored_bench
// Arguments: messages already in the folder, netmails written, whether the folder's highest
// number is kept between messages (1) or the folder is listed again for every message (0).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "msgbase/lines.h"
#include "msgbase/stored.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace olvex;

void FillFolder(const std::string& folder, int count) {
  const std::string header(190, '\0');
  for (int i = 1; i <= count; ++i) {
    std::ofstream f(folder + std::to_string(i) + ".MSG", std::ios::binary);
    f << header << "text\r" << '\0';
  }
}

void BM_WriteNetmails(benchmark::State& state) {
  const int existing = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const bool cached = state.range(2) != 0;
  test::TempDir dir;
  const std::string folder = dir.path() + "/netmail/";
  std::filesystem::create_directory(folder);
  FillFolder(folder, existing);

  MessageRun run;
  run.cfg.SetPath(cfg::kNetmailPath, folder);
  LineList lines;
  for (int i = 0; i < 12; ++i)
    AppendLine(run, lines, "A line of netmail text, about as long as people write them.");

  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      if (!cached) run.folderCache.valid = false;
      WriteStoredMessage(run, "Olvex", "Some Sysop", "Status report", {2, 280, 5, 0},
                         {2, 280, 1, 0}, "K", lines);
    }
  }
  const uint32_t want = static_cast<uint32_t>((existing > 1 ? existing : 1) + count);
  if (run.messageNumber != want) state.SkipWithError("unexpected message numbers");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

BENCHMARK(BM_WriteNetmails)
    ->Args({20000, 5000, 1})
    ->Args({0, 5000, 1})
    ->Args({20000, 100, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
