// Received ZIC archives: the TIC function lists and unpacks a ZIP archive that another
// system sent, built here from the input (members with names, contents and Unix modes, a
// link to a file of this host among them, and TIC files naming the members), sometimes
// with a byte of it changed afterwards; beside it in the inbound a file already waits for
// its own TIC.
//
// Checked beyond the absence of faults:
// - nothing is written outside the tree of the run, and no link is placed in an area or the
//   outbound;
// - the file that was already waiting in the inbound keeps its contents;
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base_files.h"
#include "check.h"
#include "databases/databases.h"
#include "filemgr/tic_in.h"
#include "fuzz_support.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/process.h"
#include "work_directory.h"

namespace {

using namespace olvex;
using fuzz::Check;
namespace fs = std::filesystem;

const std::string kWaiting = "a file that waits for its TIC";

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<uint16_t>(v >> 16));
}

struct Member {
  std::string name, data;
  uint32_t mode = 0100644;  // Unix mode, stored in the high half of the external attributes
};

// A ZIP archive of stored (uncompressed) members, made on Unix.
std::string ZipArchive(const std::vector<Member>& members) {
  std::string local, central;
  for (const Member& m : members) {
    const uint32_t crc = Crc32Bytes(0, m.data.data(), m.data.size());
    const uint32_t offset = static_cast<uint32_t>(local.size());
    Put32(local, 0x04034b50);
    Put16(local, 10);
    Put16(local, 0);
    Put16(local, 0);
    Put16(local, 0x6000);  // 12:00
    Put16(local, 0x21B1);  // 17 May 1996
    Put32(local, crc);
    Put32(local, static_cast<uint32_t>(m.data.size()));
    Put32(local, static_cast<uint32_t>(m.data.size()));
    Put16(local, static_cast<uint16_t>(m.name.size()));
    Put16(local, 0);
    local += m.name + m.data;
    Put32(central, 0x02014b50);
    Put16(central, 0x0314);  // made by Unix, version 2.0
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0x6000);
    Put16(central, 0x21B1);
    Put32(central, crc);
    Put32(central, static_cast<uint32_t>(m.data.size()));
    Put32(central, static_cast<uint32_t>(m.data.size()));
    Put16(central, static_cast<uint16_t>(m.name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, m.mode << 16);
    Put32(central, offset);
    central += m.name;
  }
  std::string end;
  Put32(end, 0x06054b50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint16_t>(members.size()));
  Put16(end, static_cast<uint16_t>(members.size()));
  Put32(end, static_cast<uint32_t>(central.size()));
  Put32(end, static_cast<uint32_t>(local.size()));
  Put16(end, 0);
  return local + central + end;
}

std::string Hex8(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

void CheckNoLinks(const std::string& top) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(top, ec)) Check(!e.is_symlink());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::AbsoluteArtifactPaths(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool haveUnzip = !FindOnPath("unzip").empty();
  if (!haveUnzip) return 0;
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  const fuzz::InWorkDirectory cwd;
  for (const char* d : {"in", "out", "netmail", "area"}) fs::create_directories(dir + d);
  fuzz::PutFile(dir + "secret", "host secret");
  fuzz::PutFile(dir + "in/waiting.txt", kWaiting);

  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.definitionList = std::string(1, static_cast<char>(254));
  run.opts.senderName = "John Sysop";
  run.opts.runSet.Add(kMemTic);
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  run.cfg.SetPath(cfg::kInboundPath, dir + "in/");
  run.cfg.SetPath(cfg::kOutboundPath, dir + "out/");
  run.swapReady = true;  // the archiver runs

  NodeDatabase nodes;
  NodeRecord up;
  up.SetAddress({2, 280, 2, 0});
  up.SetPassword("SECRET");
  NodeRecord down;
  down.SetAddress({2, 280, 3, 0});
  down.SetPassword("DOWNPW");
  down.SetFlag(kNodeZic, in.ConsumeBool());
  nodes.records = {up, down};
  AreaDatabase areas;
  TicAreaRecord area;
  area.SetAreatag("TESTAREA");
  area.SetGroup('A');
  area.SetDestination(dir + "area/");
  area.SetListFile(dir + "area/FILES.BBS");
  area.nodes = {{{2, 280, 2, 0}, kAccessReceive | kAccessSend}, {{2, 280, 3, 0}, kAccessSend}};
  areas.records = {area};
  fuzz::PutFile(dir + "OLVEX.NDE", EncodeNodeDatabase(nodes));
  fuzz::PutFile(dir + "OLVEX.ARE", EncodeAreaDatabase(areas));

  // The members: files, a link, a TIC for one of them; names mostly plain.
  std::vector<Member> members;
  for (int i = in.ConsumeIntegralInRange(0, 5); i > 0; --i) {
    Member m;
    const int kind = in.ConsumeIntegralInRange(0, 7);
    m.name = kind == 0 ? std::string("waiting.txt") : in.ConsumeRandomLengthString(24);
    if (m.name.empty()) m.name = "x";
    if (kind == 1) {
      m.mode = 0120777;
      m.data = dir + "secret";
    } else {
      m.data = in.ConsumeRandomLengthString(200);
    }
    members.push_back(m);
  }
  if (!members.empty() && in.ConsumeBool()) {
    const Member& m = members[in.ConsumeIntegralInRange<size_t>(0, members.size() - 1)];
    members.push_back({"abc.tic",
                       "Area TESTAREA\r\nFile " + m.name + "\r\nDesc from a ZIC\r\nFrom 2:280/2\r\nCrc " +
                           Hex8(Crc32Bytes(0, m.data.data(), m.data.size())) + "\r\nPw SECRET\r\n"});
  }
  std::string archive = ZipArchive(members);
  if (!archive.empty() && in.ConsumeBool()) {
    const size_t at = in.ConsumeIntegralInRange<size_t>(0, archive.size() - 1);
    archive[at] = static_cast<char>(in.ConsumeIntegral<uint8_t>());
  }
  fuzz::PutFile(dir + "in/ox000001.zic", archive);

  fuzz::Guarded([&] { ProcessTicFiles(run); });

  Check(fuzz::FileText(dir + "in/waiting.txt") == kWaiting);
  CheckNoLinks(dir + "area");
  CheckNoLinks(dir + "out");
  const std::set<std::string> allowed = {"in", "out", "netmail", "area", "secret", "olvex.log", "Olvex.Ser",
                                         "OLVEX.NDE", "OLVEX.ARE", "OLVEX.DUP", "Olvex.TCI"};
  for (const auto& e : fs::directory_iterator(dir)) Check(allowed.count(e.path().filename().string()) == 1);
  return 0;
}
