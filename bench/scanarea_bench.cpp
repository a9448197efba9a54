// ScanArea of a large file area (50,000 files, a 50,000-line FILES.BBS), against `ls -l` of
// the same directory, and insertions into the list. Run by hand: build/bench/scanarea_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_files.h"
#include "config/files.h"
#include "filebase/filebase.h"

namespace {

constexpr int kFiles = 50000;
std::string g_root;  // the benchmark tree, made once by main
std::string g_area;
std::string g_list;

std::string FileName(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "F%07d.ZIP", i);
  return buf;
}

void MakeTree() {
  namespace fs = std::filesystem;
  g_root = olvex::bench::MakeBenchRoot(fs::temp_directory_path().string(), "bench");
  if (g_root.empty()) std::exit(2);
  g_area = g_root + "/AREA/";
  fs::create_directories(g_area);
  std::string list;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = FileName(i);
    std::ofstream(g_area + name) << "x";
    std::string line = name;
    line.resize(12, ' ');
    list += line + " [00] Description of file number " + std::to_string(i) + "\r\n";
    if (i % 10 == 0) list += "+ a continuation line\r\n";
  }
  g_list = g_root + "/FILES.BBS";  // outside the area, so it is no file of it
  std::ofstream(g_list, std::ios::binary) << list;
}

olvex::ConfigRun MakeRun(int type) {
  olvex::ConfigRun run;
  run.cfg.SetByte(olvex::cfg::kFileBaseType, static_cast<uint8_t>(type));
  run.cfg.SetText(olvex::cfg::kFileBasePath, 40, g_root + "/");
  return run;
}

void BM_ScanAreaFilesBbs(benchmark::State& state) {
  olvex::ConfigRun run = MakeRun(olvex::kFileBaseFilesBbs);
  size_t n = 0;
  for (auto _ : state) {
    auto list = olvex::ScanArea(run, g_area, g_list, 0, "*.*", olvex::kNoDateLimit, false);
    n = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["files"] = static_cast<double>(n);
}
BENCHMARK(BM_ScanAreaFilesBbs)->Unit(benchmark::kMillisecond);

void BM_ScanAreaNoDescriptions(benchmark::State& state) {
  olvex::ConfigRun run = MakeRun(olvex::kFileBaseNone);
  for (auto _ : state) {
    auto list = olvex::ScanArea(run, g_area, "", 0, "*.*", olvex::kNoDateLimit, false);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_ScanAreaNoDescriptions)->Unit(benchmark::kMillisecond);

void BM_LsL(benchmark::State& state) {
  const std::string cmd = "ls -l '" + g_area + "' > /dev/null";
  for (auto _ : state) {
    int rc = std::system(cmd.c_str());
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_LsL)->Unit(benchmark::kMillisecond);

// One insertion rewrites the whole 50,000-line list.
void BM_InsertIntoLargeList(benchmark::State& state) {
  olvex::ConfigRun run = MakeRun(olvex::kFileBaseFilesBbs);
  olvex::FileEntry e;
  e.name = "NEWFILE.ZIP";
  e.description = "Inserted";
  for (auto _ : state) {
    olvex::InsertDescription(run, g_list, "", 0, e, olvex::kFileBaseFilesBbs);
    state.PauseTiming();
    olvex::RemoveDescription(run, g_list, 0, e.name, olvex::kFileBaseFilesBbs);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertIntoLargeList)->Unit(benchmark::kMillisecond);

// What the TIC function pays per file for its list line: an insertion into the batch's copy
// of the 50,000-line list (read once, written once at the end of the run). Every name shares
// the group key "F" of the list's names, so the whole list is its group.
void BM_InsertIntoBatchedLargeList(benchmark::State& state) {
  olvex::ConfigRun run = MakeRun(olvex::kFileBaseFilesBbs);
  olvex::ListBatch batch;
  olvex::FileEntry e;
  e.description = "Inserted";
  int n = 0;
  for (auto _ : state) {
    e.name = "F" + std::to_string(9000000 + n++) + ".ZIP";
    olvex::InsertDescription(run, g_list, "", 0, e, olvex::kFileBaseFilesBbs, &batch);
  }
}
BENCHMARK(BM_InsertIntoBatchedLargeList)->Unit(benchmark::kMicrosecond);

// What a batch pays once per list: reading the 50,000-line list (and indexing it) for its
// first insertion.
void BM_FirstInsertIntoBatchedLargeList(benchmark::State& state) {
  olvex::ConfigRun run = MakeRun(olvex::kFileBaseFilesBbs);
  olvex::FileEntry e;
  e.name = "F9000000.ZIP";
  e.description = "Inserted";
  for (auto _ : state) {
    olvex::ListBatch batch;
    olvex::InsertDescription(run, g_list, "", 0, e, olvex::kFileBaseFilesBbs, &batch);
  }
}
BENCHMARK(BM_FirstInsertIntoBatchedLargeList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MakeTree();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
  return 0;
}
