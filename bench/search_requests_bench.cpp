// A description search request as the batch job meets it: one whole `olvex -R` process
// answers the word GAMES from a Hudson base, searching
//   - a FILES.BBS list of 50,000 lines whose 50,000 files are in the area directory,
//   - a RemoteAccess 2.00 file base of 50,000 records (HDR and TXT), every long description
//     read, and again with Fast Description Search (keywords, then the TXT of the found),
// 100 files found in each, the reply written as a netmail. Each process is timed from spawn
// to exit beside one `cat` of the files the search reads, in the same run, both with the
// files in the page cache (one untimed `cat` first). Every round is a fresh process on a
// fresh copy of the message base; the first round is shown, then the median of all.
// A process that finds nothing in an empty list shows the fixed cost of a run.
// Run by hand: build/bench/search_requests_bench [directory (default /var/tmp)] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/process_timer.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "config/run.h"
#include "tests/support/table_bytes.h"

namespace {

namespace fs = std::filesystem;
using olvex::bench::Median;
using olvex::bench::TimeProcess;
using olvex::bench::WriteFile;
using olvex::test::Put16;
using olvex::test::Put32;
using olvex::test::PutCounted;

constexpr int kFiles = 50000;
constexpr int kEvery = 500;  // one description in 500 holds the word searched for

std::string FileName(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "F%07d.ZIP", i);
  return buf;
}

std::string Description(int i) {
  return i % kEvery == 7 ? "Arcade games collection, volume " + std::to_string(i)
                         : "Utility number " + std::to_string(i) + " for the BBS sysop";
}


// The area directory with its files and FILES.BBS, and the RemoteAccess 2.00 base of
// area 1: 194-byte HDR records (name 0, size 13, file date 61, keywords 88..152, TXT offset
// 170) and the TXT descriptions, each ended by a 0 byte.
void MakeFileBases(const std::string& root) {
  fs::create_directories(root + "/FILES");
  fs::create_directories(root + "/EMPTY");
  fs::create_directories(root + "/RA/HDR");
  fs::create_directories(root + "/RA/TXT");
  std::string list, hdr, txt;
  list.reserve(kFiles * 64);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = FileName(i);
    std::ofstream(root + "/FILES/" + name) << "x";
    std::string line = name;
    line.resize(12, ' ');
    list += line + " " + Description(i) + "\r\n";
    std::string h(194, '\0');
    PutCounted(h, 0, name);
    Put32(h, 13, 1000 + i);
    Put32(h, 61, 0x1CA50000u);  // 5 May 1994
    PutCounted(h, 88, i % kEvery == 7 ? "GAMES" : i % 3 ? "UTILITY" : "SYSOP");
    for (size_t k = 104; k <= 152; k += 16) PutCounted(h, k, " ");
    Put32(h, 170, static_cast<uint32_t>(txt.size()));
    hdr += h;
    txt += Description(i) + '\0';
  }
  WriteFile(root + "/FILES/FILES.BBS", list);
  WriteFile(root + "/EMPTY/FILES.BBS", "");
  WriteFile(root + "/RA/HDR/FDB1.HDR", hdr);
  WriteFile(root + "/RA/TXT/FDB1.TXT", txt);
}

// An empty Hudson base with one request on board 1, in the layout of its five files.
void MakeMessageBase(const std::string& dir) {
  fs::create_directories(dir);
  const std::string text = "\x01MSGID: 2:280/5 1a2b3c4d\rPlease look for games.\r";
  std::string info(406, '\0'), idx(3, '\0'), to(36, '\0'), hdr(187, '\0'), blk(256, '\0');
  Put16(info, 0, 1);
  Put16(info, 2, 1);
  Put16(info, 4, 1);
  Put16(info, 6, 1);  // board 1
  Put16(idx, 0, 1);
  idx[2] = 1;
  PutCounted(to, 0, "OLVEX");
  Put16(hdr, 0, 1);
  Put16(hdr, 10, 1);  // one text block from block 0
  hdr[26] = 1;
  PutCounted(hdr, 27, "10:00");
  PutCounted(hdr, 33, "05-17-93");
  PutCounted(hdr, 42, "OLVEX");
  PutCounted(hdr, 78, "Jane User");
  PutCounted(hdr, 114, "GAMES");
  PutCounted(blk, 0, text);
  WriteFile(dir + "/MSGINFO.BBS", info);
  WriteFile(dir + "/MSGIDX.BBS", idx);
  WriteFile(dir + "/MSGTOIDX.BBS", to);
  WriteFile(dir + "/MSGHDR.BBS", hdr);
  WriteFile(dir + "/MSGTXT.BBS", blk);
}

// OLVEX.CFG-style configuration name under root (drive C: maps to root) for a file base.
void MakeConfiguration(const std::string& root, const std::string& name, int fileBaseType,
                       const std::string& areaPath, bool fast) {
  olvex::ConfigRun run = olvex::bench::BenchConfiguration(root, name);
  olvex::Configuration& c = run.cfg;
  for (size_t p : {olvex::cfg::kInboundPath, olvex::cfg::kOutboundPath, olvex::cfg::kMailerPath})
    c.SetPath(p, "C:\\");
  c.SetPath(olvex::cfg::kNetmailPath, "C:\\NETMAIL\\");
  c.SetPath(olvex::cfg::kMessageBasePath, "C:\\MSGBASE\\");
  c.SetByte(olvex::cfg::kMailerType, 1);
  c.SetByte(olvex::cfg::kMessageBaseType, 1);
  c.SetByte(olvex::cfg::kFileBaseType, static_cast<uint8_t>(fileBaseType));
  c.SetText(olvex::cfg::kFileBasePath, 40, "C:\\RA\\");
  c.SetByte(olvex::cfg::kMaxReportedFiles, 0);
  c.SetByte(olvex::cfg::kMinCharacters, 4);
  c.SetSwitch(olvex::kSwFastDescriptionSearch, fast);
  c.SetSwitch(olvex::kSwSendEmptySearch, true);
  olvex::FileAreaRecord a;
  a.SetPath(areaPath);
  a.SetDescription("Bench area");
  a.SetListFile(areaPath + "FILES.BBS");
  a.SetFlags(1);
  a.SetAreaNumber(1);
  c.areas.push_back(a);
  if (!olvex::SaveConfiguration(run)) std::fprintf(stderr, "could not write %s\n", name.c_str());
}

struct Case {
  const char* title;
  const char* config;
  std::vector<std::string> catFiles;  // relative to root
  int expectedFiles;
};

// One round: a fresh message base and netmail folder, then the timed olvex process.
// Returns the seconds, or a negative number when the run did not answer as expected.
double OlvexRound(const std::string& root, const Case& c) {
  fs::remove_all(root + "/NETMAIL");
  fs::create_directories(root + "/NETMAIL");
  fs::remove_all(root + "/MSGBASE");
  fs::copy(root + "/MSGBASE.ORG", root + "/MSGBASE");
  fs::remove(root + "/Olvex.His");
  const std::string output = root + "/olvex-output.txt";
  const auto t = TimeProcess({olvex::bench::OlvexBinary(), "-R", "-B=1", std::string("-C=") + c.config},
                             output.c_str(), true);
  // The reply lists the files found, one line each after the heading.
  int listed = 0;
  std::ifstream reply(root + "/NETMAIL/2.msg", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(reply)),
                          std::istreambuf_iterator<char>());
  for (size_t p = bytes.find("\rF0"); p != std::string::npos; p = bytes.find("\rF0", p + 1))
    ++listed;
  if (t.exitCode != 0 || listed != c.expectedFiles) {
    std::fprintf(stderr, "%s: exit code %d, %d files listed (want %d); see %s\n", c.title,
                 t.exitCode, listed, c.expectedFiles, output.c_str());
    return -1;
  }
  return t.seconds;
}

double CatRound(const std::string& root, const Case& c) {
  std::vector<std::string> args = {"cat"};
  for (const std::string& f : c.catFiles) args.push_back(root + "/" + f);
  return TimeProcess(args, "/dev/null").seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/var/tmp";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string root = olvex::bench::MakeBenchRoot(base, "search");
  if (root.empty()) return 2;
  olvex::bench::RunInRoot(root);

  std::printf("Building the tree in %s ...\n", root.c_str());
  std::fflush(stdout);
  MakeFileBases(root);
  MakeMessageBase(root + "/MSGBASE.ORG");
  MakeConfiguration(root, "FILESBBS.CFG", 1, "C:\\FILES\\", false);
  MakeConfiguration(root, "RA.CFG", 3, "C:\\FILES\\", false);
  MakeConfiguration(root, "RAFAST.CFG", 3, "C:\\FILES\\", true);
  MakeConfiguration(root, "EMPTY.CFG", 1, "C:\\EMPTY\\", false);

  const int found = kFiles / kEvery;
  const Case cases[] = {
      {"FILES.BBS, 50,000 lines", "FILESBBS", {"FILES/FILES.BBS"}, found},
      {"RemoteAccess 2.00, 50,000 records", "RA", {"RA/HDR/FDB1.HDR", "RA/TXT/FDB1.TXT"}, found},
      {"RemoteAccess 2.00, 50,000 records, Fast Description Search", "RAFAST",
       {"RA/HDR/FDB1.HDR"}, found},
      {"an empty FILES.BBS (the fixed cost of a run)", "EMPTY", {"EMPTY/FILES.BBS"}, 0},
  };
  int status = 0;
  for (const Case& c : cases) {
    uintmax_t bytes = 0;
    for (const std::string& f : c.catFiles) bytes += fs::file_size(root + "/" + f);
    std::printf("%s: cat reads %ju bytes\n", c.title, bytes);
    std::fflush(stdout);
    CatRound(root, c);  // into the page cache
    std::vector<double> olvex, cat;
    for (int r = 0; r < rounds; ++r) {
      const double o = OlvexRound(root, c);
      if (o < 0) {
        status = 1;
        break;
      }
      olvex.push_back(o);
      cat.push_back(CatRound(root, c));
      if (r == 0)
        std::printf("    first round: olvex -R %8.2f ms, cat %6.2f ms: %6.1fx\n", o * 1e3,
                    cat[0] * 1e3, o / cat[0]);
    }
    if (olvex.empty()) continue;
    const double mo = Median(olvex), mc = Median(cat);
    std::printf("    median of %zu: olvex -R %8.2f ms, cat %6.2f ms: %6.1fx\n", olvex.size(),
                mo * 1e3, mc * 1e3, mo / mc);
    std::fflush(stdout);
  }
  std::error_code ec;
  if (status == 0) fs::remove_all(root, ec);
  else std::fprintf(stderr, "the tree stays in %s\n", root.c_str());
  return status;
}
