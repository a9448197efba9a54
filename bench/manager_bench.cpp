// Manager requests: one whole `olvex -SCAN` process over a netmail folder of M netmails to
// the sysop and R requests from R nodes (each connecting one area and asking for the lists)
// against A areas, beside `cat` of the folder's messages and `ls -f` of the folder, in the
// same round. Run by hand:
//   build/bench/manager_bench [requests] [other messages] [areas] [rounds] [directory]
// Every round puts the same messages and databases back first, so each round does the same
// work. With a directory, the tree is built there and kept.
#include <algorithm>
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
#include "platform/files.h"
#include "tests/support/table_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace olvex;
namespace fs = std::filesystem;

// A stored message laid out as FTS-0001 has it, to our 280/1.
std::string Message(const std::string& to, const std::string& subject, int origNode,
                    const std::string& text) {
  std::string b(190, '\0');
  b.replace(0, 8, "Bob Node");
  b.replace(36, to.size(), to);
  b.replace(72, subject.size(), subject);
  test::Put16(b, 166, 1);
  test::Put16(b, 168, static_cast<unsigned>(origNode));
  test::Put16(b, 172, 280);
  test::Put16(b, 174, 280);
  test::Put16(b, 186, 0x0101);
  return b + text + std::string(1, '\0');
}

// The copies are flushed before the round (untimed), as a mailer's netmails are long on
// the disk when the batch job runs: a flush of the run pays for its own files only.
void Reset(const std::string& dir) {
  fs::remove_all(dir + "/netmail");
  fs::copy(dir + "/src", dir + "/netmail");
  for (const char* db : {"OLVEX.ARE", "OLVEX.NDE", "OLVEX.FLS"})
    fs::copy_file(dir + "/db/" + db, dir + "/" + db, fs::copy_options::overwrite_existing);
  if (!SyncFileSystems({dir + "/netmail"})) std::perror(dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 50;
  const int others = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int areaCount = argc > 3 ? std::atoi(argv[3]) : 200;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  test::TempDir made;
  const std::string dir = fs::absolute(argc > 5 ? std::string(argv[5]) : made.path());  // the runs start in it
  for (const char* d : {"src", "db"}) fs::create_directories(dir + "/" + d);

  NodeDatabase nodes;
  AreaDatabase areas;
  MagicDatabase magics;
  for (int i = 0; i < requests; ++i) {
    NodeRecord n;
    n.SetAddress({2, 280, static_cast<int16_t>(100 + i), 0});
    n.SetSysopName("Sysop_" + std::to_string(i));
    n.SetPassword("PW" + std::to_string(i));
    n.SetGroups(GroupSet::Of('A'));
    nodes.records.push_back(n);
  }
  for (int i = 0; i < areaCount; ++i) {
    TicAreaRecord a;
    a.SetAreatag("AREA" + std::to_string(i));
    a.SetDescription("File area number " + std::to_string(i));
    a.SetGroup(i % 2 ? 'A' : 'B');
    a.SetFlowStart(static_cast<int32_t>(std::time(nullptr) / 86400));
    for (int n = 0; n < 5; ++n) a.nodes.push_back({{2, 280, static_cast<int16_t>(100 + n), 0}, kAccessSend});
    areas.records.push_back(a);
  }
  test::WriteBytes(dir + "/db/OLVEX.NDE", EncodeNodeDatabase(nodes));
  test::WriteBytes(dir + "/db/OLVEX.ARE", EncodeAreaDatabase(areas));
  test::WriteBytes(dir + "/db/OLVEX.FLS", EncodeMagicDatabase(magics));

  std::vector<std::string> catArgs{"cat"};
  int number = 1;
  for (int i = 0; i < others; ++i, ++number) {
    test::WriteBytes(dir + "/src/" + std::to_string(number) + ".msg",
                     Message("John Sysop", "Hello", 5, std::string(800, 'x') + "\r"));
    catArgs.push_back(dir + "/netmail/" + std::to_string(number) + ".msg");
  }
  for (int i = 0; i < requests; ++i, ++number) {
    test::WriteBytes(dir + "/src/" + std::to_string(number) + ".msg",
                     Message("OlvexMgr", "PW" + std::to_string(i) + " -L -Q", 100 + i,
                             "+AREA" + std::to_string(2 * i + 1) + "\r"));
    catArgs.push_back(dir + "/netmail/" + std::to_string(number) + ".msg");
  }

  ConfigRun run = bench::BenchConfiguration(dir, "OLVEX.CFG");
  Configuration& c = run.cfg;
  c.SetPath(cfg::kNetmailPath, dir + "/netmail/");
  c.SetPath(cfg::kLogFile, dir + "/OLVEX.LOG");
  c.SetByte(cfg::kLogLevel, 1);
  if (!SaveConfiguration(run)) return 1;
  setenv("OLVEX", (dir + "/").c_str(), 1);

  std::printf("%d requests, %d other netmails, %d areas; %d rounds\n", requests, others, areaCount,
              rounds);
  const std::string out = dir + "/out.txt";
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    Reset(dir);
    const double cat = bench::RunProcess(catArgs, "/dev/null");
    const double ls = bench::RunProcess({"ls", "-f", dir + "/netmail"}, "/dev/null");
    fs::current_path(dir);
    const bench::ProcessTime t = bench::TimeProcess({olvex::bench::OlvexBinary(), "-SCAN"}, out.c_str(), true);
    const size_t left = bench::CountEntries(dir + "/netmail");
    if (t.exitCode != 0 || left != static_cast<size_t>(others + requests)) {
      std::fprintf(stderr, "olvex -SCAN ended with %d, %zu messages in the folder\n", t.exitCode, left);
      return 1;
    }
    std::printf("  round %d: cat %6.1f ms | ls -f %5.1f ms | olvex -SCAN %7.1f ms = %.1fx cat,"
                " %.2f ms per request\n",
                r + 1, cat * 1e3, ls * 1e3, t.seconds * 1e3, t.seconds / cat,
                t.seconds * 1e3 / std::max(requests, 1));
    ratios.push_back(t.seconds / cat);
  }
  std::printf("  median ratio to cat: %.1fx\n", bench::Median(ratios));
  return 0;
}
