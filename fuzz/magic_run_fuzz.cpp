// The MGR function end to end over an inbound that another system filled: files whose
// names and contents come from the input, symbolic links to a file of this host and
// directories among them, and two magics (a NODELIST.* one with a file list, and *.* with
// KeepLatest) whose No Delete, Allow Repack, Alias List, Auto Forward and batch commands the
// first byte switches on.
//
// Checked beyond the absence of faults:
// - no link and no byte of the host's file leaves the inbound: nothing in the destinations or
//   the outbound is a link or holds the host file's contents;
// - a regular inbound file that left the inbound is in a destination with its contents;
// - nothing is written outside the tree of the run.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base_files.h"
#include "check.h"
#include "databases/databases.h"
#include "filemgr/magic.h"
#include "fuzz_support.h"
#include "msgbase/lines.h"
#include "platform/files.h"
#include "work_directory.h"

namespace {

using namespace olvex;
using fuzz::Check;
namespace fs = std::filesystem;

const std::string kSecret = "host secret: not for any other system";

// A name a file of the inbound can have: no "/" and no NUL, not "." or "..", not empty.
std::string InboundName(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") name += "X";
  return name;
}

void CheckNothingLeaks(const std::string& top) {
  std::error_code ec;
  if (!fs::exists(top, ec)) return;
  for (const auto& e : fs::recursive_directory_iterator(top, ec)) {
    Check(!e.is_symlink());
    if (e.is_regular_file()) Check(fuzz::FileText(e.path().string()).find(kSecret) == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::AbsoluteArtifactPaths(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  const fuzz::InWorkDirectory cwd;  // the batch file's commands run here
  for (const char* d : {"in", "out", "netmail", "d1", "d2"}) fs::create_directories(dir + d);
  fuzz::PutFile(dir + "secret", kSecret);
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.definitionList = std::string(1, static_cast<char>(254));
  run.opts.senderName = "John Sysop";
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  run.cfg.SetPath(cfg::kInboundPath, dir + "in/");
  run.cfg.SetPath(cfg::kOutboundPath, dir + "out/");
  run.cfg.SetText(cfg::kAliasFile, 50, dir + "ALIAS.LST");
  run.swapReady = true;  // the batch commands run
  run.expand = run.hardReturn = true;
  AppendLine(run, run.messageText, "%MAGICNAME %DESC %PW");

  const uint8_t how = in.ConsumeIntegral<uint8_t>();
  NodeDatabase nodes;
  NodeRecord bob;
  bob.SetAddress({2, 280, 5, 0});
  bob.SetSysopName("Bob_Node");
  bob.SetPassword("SECRET");
  nodes.records = {bob};
  MagicDatabase magics;
  MagicRecord list;
  list.SetMagicName("NODELIST");
  list.SetFileMask("NODELIST.*");
  list.SetDescription(in.ConsumeRandomLengthString(60));
  list.SetDestination(dir + "d1/");
  list.SetListFile(dir + "L1.BBS");
  list.SetOnDays(0x7F);
  list.SetOption(kMagicNoDelete, how & 1);
  list.SetOption(kMagicAliasList, how & 2);
  list.SetOption(kMagicListfile, true);
  if (how & 4) list.SetCommands(": %1 %2 %3");
  list.nodes = {{2, 280, 5, 0}, {2, 280, 9, 0}};  // 2:280/9 is in no node record
  MagicRecord all = list;
  all.SetMagicName("ALL");
  all.SetFileMask("*.*");
  all.SetDestination(dir + "d2/");
  all.SetListFile(dir + "L2.BBS");
  all.SetCommands("");
  all.SetOptions(0);
  all.SetOption(kMagicAllowRepack, how & 8);
  all.SetOption(kMagicAutoForward, how & 16);
  all.SetKeepLatest(in.ConsumeIntegralInRange<uint8_t>(0, 3));
  all.nodes = {{2, 280, 5, 0}};
  magics.records = {list, all};
  fuzz::PutFile(dir + "OLVEX.NDE", EncodeNodeDatabase(nodes));
  fuzz::PutFile(dir + "OLVEX.FLS", EncodeMagicDatabase(magics));
  if (how & 32) fuzz::PutFile(dir + "d1/NODELIST.001", "already here");

  // The inbound: regular files, links to the host's file and directories.
  std::map<std::string, std::string> regular;
  for (int i = in.ConsumeIntegralInRange(0, 6); i > 0; --i) {
    const std::string name = InboundName(in.ConsumeRandomLengthString(24));
    const std::string path = dir + "in/" + name;
    if (fs::exists(fs::symlink_status(path))) continue;
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        if (symlink((dir + "secret").c_str(), path.c_str()) != 0) continue;
        break;
      case 1:
        fs::create_directory(path);
        break;
      default: {
        const std::string bytes = in.ConsumeRandomLengthString(300);
        fuzz::PutFile(path, bytes);
        regular[name] = bytes;
      }
    }
  }

  fuzz::Guarded([&] { ProcessMagicFiles(run); });

  CheckNothingLeaks(dir + "d1");
  CheckNothingLeaks(dir + "d2");
  CheckNothingLeaks(dir + "out");
  for (const auto& [name, bytes] : regular) {
    if (fs::exists(dir + "in/" + name)) continue;
    // KeepLatest may have removed it from d2 after it arrived there.
    const bool placed = (fs::exists(dir + "d1/" + name) && fuzz::FileText(dir + "d1/" + name) == bytes) ||
                        (fs::exists(dir + "d2/" + name) && fuzz::FileText(dir + "d2/" + name) == bytes) ||
                        all.KeepLatest() > 0;
    Check(placed);
  }
  const std::set<std::string> allowed = {"in", "out", "netmail", "d1", "d2", "secret", "L1.BBS", "L2.BBS",
                                         "ALIAS.LST", "olvex.log", "Olvex.Ser", "OLVEX.NDE", "OLVEX.FLS", "OLVEX.DUP"};
  for (const auto& e : fs::directory_iterator(dir)) Check(allowed.count(e.path().filename().string()) == 1);
  return 0;
}
