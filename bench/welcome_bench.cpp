// Welcome and thank-you messages from a 100 MB RemoteAccess log whose last marker stands
// near its end: the whole `olvex -W` and `olvex -U` processes against one `cat` of the log,
// side by side in the same run (the log in the page cache for all of them). Run by hand:
//   build/bench/welcome_bench [megabytes] [rounds] [directory]
// Each round times cat, then olvex -W, then olvex -U, every one a fresh process; the log and
// the message base are put back between the runs, so every round does the same work. With a
// directory, the tree is built there and kept (for a closer look with strace or perf).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/hudson_base.h"
#include "bench/process_timer.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace olvex;

std::string Time(int seconds) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  return buf;
}

// One call as RemoteAccess logs it: on line, a few lines of what the caller did, now and
// then an upload (two lines) or a completed new-user procedure, off line.
void AppendCall(std::string& log, std::mt19937& random, int& clock, bool newUser) {
  static const char* const kFirst[] = {"John", "Mary", "Bob", "Ann", "Carl", "Eve", "Dan"};
  static const char* const kLast[] = {"Doe", "Smith", "Brown", "Miller", "Jones", "Fox"};
  static const char* const kDone[] = {"Read 12 messages", "Entered file area 3",
                                      "Downloaded DOOM.ZIP", "Paged the sysop",
                                      "Calling from Springfield", "Searched files for GAMES"};
  const std::string user = std::string(kFirst[random() % 7]) + " " + kLast[random() % 6];
  log += "+ " + Time(clock) + "  " + user + " on-line at 14400 baud\r\n";
  if (newUser) log += "+ " + Time(clock += 90) + "  Completed new-user procedure\r\n";
  for (int i = static_cast<int>(random() % 6); i > 0; --i)
    log += ": " + Time(clock += 20) + "  " + kDone[random() % 6] + "\r\n";
  if (random() % 8 == 0) {
    log += "+ " + Time(clock += 30) + "  Upload-Z C:\\RA\\UPLOAD\\FILE" +
           std::to_string(random() % 1000) + ".ZIP\r\n";
    log += ": " + Time(clock += 40) + "  CPS: 1815 (" + std::to_string(random() % 900000) +
           " bytes), 0 errors\r\n";
  }
  log += "+ " + Time(clock += 60) + "  User off-line\r\n";
}

void AppendMarkers(std::string& log, const std::string& date) {
  for (const char* marker : {"OLVEX Thanks", "OLVEX Welcome"})
    log += "\r\n----------  " + date + ", Olvex 2.22g1\r\n+ 23:59:00  " + marker + "\r\n";
}

// The log: calls of many days of about 1 MB each, every day ending with the markers of that
// night's runs; the last markers stand 100 KB before the end.
int64_t WriteLog(const std::string& name, int64_t size) {
  constexpr int64_t kDay = 1 << 20, kTail = 100000;
  std::mt19937 random(20);
  std::ofstream out(name, std::ios::binary);
  int64_t written = 0;
  int clock = 0;
  for (bool last = false; !last;) {
    last = size - written < 2 * kDay;
    const int64_t calls = last ? size - written - kTail : kDay;
    std::string day = "\r\n----------  Mon 17 May 93, RA 2.00\r\n";
    while (static_cast<int64_t>(day.size()) < calls) AppendCall(day, random, clock, random() % 50 == 0);
    AppendMarkers(day, "Mon 17 May 93");
    const size_t end = day.size() + (last ? kTail : 0);  // the calls since the last runs
    while (day.size() < end) AppendCall(day, random, clock, random() % 50 == 0);
    out << day;
    written += static_cast<int64_t>(day.size());
  }
  return written;
}

// Messages in the Hudson base: records of MSGHDR.BBS.
size_t MessageCount(const std::string& base) {
  return static_cast<size_t>(std::filesystem::file_size(base + "MSGHDR.BBS")) / 187;
}

// Wall time of a fresh process, its output dropped; it must end with exit code want (cat's
// is not checked).
double RunProcess(const std::vector<std::string>& args, int want = 0) {
  const bench::ProcessTime t = bench::TimeProcess(args, "/dev/null", true);
  if (t.seconds < 0) {
    std::perror(args[0].c_str());
    std::exit(1);
  }
  if (t.exitCode != want && args[0] != "cat") {
    std::fprintf(stderr, "%s ended with %d\n", args[1].c_str(), t.exitCode);
    std::exit(1);
  }
  return t.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  test::TempDir made;
  const std::string dir = std::filesystem::absolute(argc > 3 ? std::string(argv[3]) : made.path());  // the runs start in it
  std::filesystem::create_directories(dir);
  auto in = [&](const std::string& name) { return dir + "/" + name; };
  const std::string logName = in("RA.LOG");
  const std::string base = in("msgbase/");
  std::filesystem::create_directory(base);
  bench::WriteEmptyHudson(base);
  const int64_t logSize = WriteLog(logName, megabytes << 20);
  test::WriteBytes(in("WELCOME.MSG"), "Welcome, %FIRSTTO\r\nHello %TONAME, welcome to %BOARDNAME.\r\n");
  test::WriteBytes(in("THANKS.MSG"), "Thanks, %FIRSTTO\r\nYou sent %NRUPLOADEDFILES files:\r\n%UPLOADEDFILES\r\n");

  ConfigRun run = bench::BenchConfiguration(dir, "OLVEX.CFG");
  Configuration& c = run.cfg;
  c.SetPath(cfg::kMessageBasePath, base);
  c.SetByte(cfg::kMessageBaseType, 1);
  c.SetPath(cfg::kLogFile, in("OLVEX.LOG"));
  c.SetByte(cfg::kLogLevel, 1);
  c.SetText(cfg::kUploadPattern, 60, "!12'Upload-'@#;!12'CPS: '@'('$");  // the default never matches
  LogFileRecord record;
  record.SetName(logName);
  c.logFiles.push_back(record);
  if (!SaveConfiguration(run)) return 1;
  setenv("OLVEX", dir.c_str(), 1);
  setenv("OLVEX_CLOCK", "1993-05-18 06:00:00", 1);
  std::filesystem::current_path(dir);

  std::printf("log %.1f MB, last markers %d KB before its end; %d rounds\n",
              static_cast<double>(logSize) / (1 << 20), 100000 / 1024, rounds);
  RunProcess({"cat", logName});  // into the page cache
  std::vector<double> ratioW, ratioU;
  for (int r = 0; r < rounds; ++r) {
    const double cat = RunProcess({"cat", logName});
    const double w = RunProcess({olvex::bench::OlvexBinary(), "-W", "-M=WELCOME", "-B=6"});
    std::filesystem::resize_file(logName, static_cast<uintmax_t>(logSize));
    const size_t welcomes = MessageCount(base);
    bench::WriteEmptyHudson(base);
    const double u = RunProcess({olvex::bench::OlvexBinary(), "-U", "-M=THANKS", "-B=5"});
    std::filesystem::resize_file(logName, static_cast<uintmax_t>(logSize));
    const size_t thanks = MessageCount(base);
    bench::WriteEmptyHudson(base);
    // What a run costs besides the log: olvex -W over a log of one call without a new user.
    std::filesystem::rename(logName, logName + ".big");
    test::WriteBytes(logName, "+ 09:00:00  Al Ready on-line at 2400 baud\r\n");
    const double fixed = RunProcess({olvex::bench::OlvexBinary(), "-W", "-M=WELCOME", "-B=6"}, 1);
    std::filesystem::rename(logName + ".big", logName);
    std::printf("round %d: cat %5.1f ms | olvex -W %5.1f ms = %.2fx (%zu msgs) | olvex -U %5.1f ms ="
                " %.2fx (%zu msgs) | olvex -W on a one-call log %5.1f ms\n",
                r + 1, cat * 1e3, w * 1e3, w / cat, welcomes, u * 1e3, u / cat, thanks, fixed * 1e3);
    ratioW.push_back(w / cat);
    ratioU.push_back(u / cat);
  }
  std::printf("median ratio to cat: olvex -W %.2fx, olvex -U %.2fx\n", bench::Median(ratioW),
              bench::Median(ratioU));
  return 0;
}
