// Magic files: one whole `olvex -MGR` process that takes N inbound files of one magic into
// its destination (dupe check, move, FILES.BBS line, one attach for each of two nodes), beside
// `cat` of the same files and `ls -f` of the inbound, in the same round; then the same with a
// batch command for every file, which starts /bin/sh once per file. Run by hand:
//   build/bench/magic_bench [files] [kilobytes per file] [rounds] [directory]
// Every round puts the same files back into the inbound and empties the destination, the
// netmail folder and the dupe database first, so each round does the same work. With a
// directory, the tree is built there and kept (for a closer look with strace or perf).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/process_timer.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "filemgr/databases.h"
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
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
      Reset(dir, names);
      const double cat = bench::RunProcess(catArgs, "/dev/null");
      const double ls = bench::RunProcess({"ls", "-f", dir + "/in"}, "/dev/null");
      fs::current_path(dir);
      const bench::ProcessTime t = bench::TimeProcess(mgr, out.c_str(), true);
      const size_t sent = bench::CountEntries(dir + "/netmail");
      if (t.exitCode != 0 || sent != 2 * names.size()) {
        std::fprintf(stderr, "olvex -MGR ended with %d after %zu messages\n", t.exitCode, sent);
        return 1;
      }
      std::printf("  round %d: cat %6.1f ms | ls -f %5.1f ms | olvex -MGR %7.1f ms = %.1fx cat,"
                  " %.2f ms per file\n",
                  r + 1, cat * 1e3, ls * 1e3, t.seconds * 1e3, t.seconds / cat,
                  t.seconds * 1e3 / files);
      ratios.push_back(t.seconds / cat);
    }
    std::printf("  median ratio to cat: %.1fx\n", bench::Median(ratios));
  }
  return 0;
}
