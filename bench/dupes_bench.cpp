// The duplicate database as a TIC or MGR run meets it: a fresh process loads OLVEX.DUP
// (10,000 or 100,000 keys) and makes 1,000 dupe checks (half of them hits), beside `cat` of
// the same file; then the cost of the key itself, one FileCrc32 of a 1 MiB and a 64 MiB
// file, beside `cat` of each. Every measurement runs in a process of its own, timed from
// spawn to exit, and inside it the first call is timed, not the best of many; each file is
// read once by an untimed `cat` first, so both sides find it in the page cache. For
// contrast, the same 1,000 checks as a first-match scan of the keys.
// Run by hand: build/bench/dupes_bench [directory] (default /var/tmp).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/process_timer.h"
#include "compose/run.h"
#include "databases/dupes.h"
#include "platform/crc32.h"

namespace {

using olvex::bench::Clock;
using olvex::bench::RunProcess;
using olvex::bench::Seconds;
constexpr int kChecks = 1000;
const std::string kKeyText = "TCK:NODESEGS";

// The CRCs of the files checked: the first half were seen before (their keys are in the
// database), the second half are new.
std::vector<uint32_t> CheckedCrcs() {
  std::mt19937 rng(42);
  std::vector<uint32_t> crcs(kChecks);
  for (uint32_t& c : crcs) c = rng();
  return crcs;
}

void MakeDupeFile(const std::string& path, size_t keys) {
  std::mt19937 rng(7);
  const std::vector<uint32_t> seen = CheckedCrcs();
  std::string bytes;
  bytes.reserve(keys * 8);
  for (size_t i = 0; i < keys; ++i) {
    // Spread the known keys through the file, so a scan does not find them all at its head.
    const bool known = i % (keys / (kChecks / 2)) == 0 && i / (keys / (kChecks / 2)) < kChecks / 2;
    const uint32_t key = known ? olvex::DupeKey(seen[i / (keys / (kChecks / 2))], kKeyText) : rng();
    const uint32_t stamp = 0x58700000u;  // 16 March 2024
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(key >> (8 * b));
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(stamp >> (8 * b));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void MakeDataFile(const std::string& path, size_t bytes) {
  std::vector<char> buf(1 << 20);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(i * 2654435761u >> 11);
  FILE* f = std::fopen(path.c_str(), "wb");
  for (size_t done = 0; done < bytes; done += buf.size()) std::fwrite(buf.data(), 1, buf.size(), f);
  std::fclose(f);
}

// ---- the measured processes ----

// Loads the database and makes the 1,000 checks through the index, or (scan) as a
// first-match search of the records.
int ChecksProcess(const std::string& dir, bool scan) {
  olvex::ComposeRun run;
  run.configDir = dir + "/";
  const std::vector<uint32_t> crcs = CheckedCrcs();

  auto start = Clock::now();
  olvex::DupeDatabase db;
  if (olvex::LoadDupeDatabase(run, db) != 0) return 1;
  const double load = Seconds(start);

  start = Clock::now();
  int hits = 0;
  for (uint32_t crc : crcs) {
    const uint32_t key = olvex::DupeKey(crc, kKeyText);
    hits += scan ? std::any_of(db.records.begin(), db.records.end(),
                               [key](const olvex::DupeRecord& r) { return r.key == key; })
                 : olvex::IsDuplicate(db, key);
  }
  const double checks = Seconds(start);

  if (scan)
    std::printf("    the same checks as a first-match scan:       %8.3f ms = %11.0f checks/s (%d hits)\n",
                checks * 1e3, kChecks / checks, hits);
  else
    std::printf("    load %zu keys: %8.3f ms   %d checks: %8.3f ms = %11.0f checks/s (%d hits)\n",
                db.records.size(), load * 1e3, kChecks, checks * 1e3, kChecks / checks, hits);
  return hits == kChecks / 2 ? 0 : 1;
}

// The first FileCrc32 of the process, and a second one of the same file to show what of the
// first was one-time cost.
int CrcProcess(const std::string& file) {
  auto start = Clock::now();
  const uint32_t crc = olvex::FileCrc32(file);
  const double first = Seconds(start);
  start = Clock::now();
  const uint32_t again = olvex::FileCrc32(file);
  const double second = Seconds(start);
  std::printf("    FileCrc32: first call %8.3f ms, second %8.3f ms (%08X)\n", first * 1e3, second * 1e3, crc);
  return crc == again ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--checks") return ChecksProcess(argv[2], false);
  if (argc == 3 && std::string(argv[1]) == "--scan") return ChecksProcess(argv[2], true);
  if (argc == 3 && std::string(argv[1]) == "--crc") return CrcProcess(argv[2]);

  namespace fs = std::filesystem;
  const std::string base = argc > 1 ? argv[1] : "/var/tmp";
  const std::string root = olvex::bench::MakeBenchRoot(base, "dupes");
  if (root.empty()) return 2;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::fflush(stdout);

  for (size_t keys : {10000u, 100000u}) {
    const std::string dir = root + "/db" + std::to_string(keys);
    fs::create_directories(dir);
    MakeDupeFile(dir + "/OLVEX.DUP", keys);
    std::printf("OLVEX.DUP with %zu keys (%zu bytes):\n", keys, keys * 8);
    std::fflush(stdout);
    RunProcess({"cat", dir + "/OLVEX.DUP"}, "/dev/null");  // into the page cache
    const double whole = RunProcess({self, "--checks", dir});
    const double cat = RunProcess({"cat", dir + "/OLVEX.DUP"}, "/dev/null");
    std::printf("    whole process %.3f ms, cat of the file %.3f ms: %.2fx\n", whole * 1e3, cat * 1e3,
                whole / cat);
    std::fflush(stdout);
    RunProcess({self, "--scan", dir});
  }

  for (size_t mib : {1u, 64u}) {
    const std::string file = root + "/FILE" + std::to_string(mib) + ".BIN";
    MakeDataFile(file, mib << 20);
    std::printf("Dupe key of a %zu MiB file (page cache warm):\n", mib);
    std::fflush(stdout);
    RunProcess({"cat", file}, "/dev/null");
    const double whole = RunProcess({self, "--crc", file});
    const double cat = RunProcess({"cat", file}, "/dev/null");
    std::printf("    whole process %.3f ms, cat of the file %.3f ms: %.2fx\n", whole * 1e3, cat * 1e3,
                whole / cat);
  }

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
