// What the outgoing side of the file manager reads from other systems: a received TIC whose
// Path and Seenby lines travel on in the TIC files written for a 4D and an OldFashioned
// node, and the subjects of stored messages and lines of D'Bridge queue files that outbound
// cleaning searches for the names of its files. The input is all three.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "compose/run.h"
#include "filemgr/outbound.h"
#include "filemgr/tic_out.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  const std::string& dir = fuzz::FreshDirectory();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetPath(cfg::kInboundPath, dir + "in/");
  run.cfg.SetPath(cfg::kOutboundPath, dir + "out/");
  run.cfg.SetPath(cfg::kQueuePath, dir + "queue/");
  run.cfg.SetByte(cfg::kMailerType, 2);
  run.opts.runSet.Add(kMemNetmail);
  std::filesystem::create_directories(dir + "out");
  std::filesystem::create_directories(dir + "netmail");
  fuzz::PutFile(dir + "in/recv.tic", input);
  fuzz::PutFile(dir + "files/f.zip", "x");

  NodeDatabase nodes;
  for (int n : {2, 3}) {
    NodeRecord node;
    node.SetAddress({2, 280, static_cast<int16_t>(n), 0});
    node.SetSysopName("Node");
    node.SetFlag(kNodeOldFashioned, n == 3);
    nodes.records.push_back(node);
  }
  TicAreaRecord area;
  area.SetAreatag("AREA");
  area.nodes = {{{2, 280, 2, 0}, kAccessSend}, {{2, 280, 3, 0}, kAccessSend}};
  TicInfo info;
  info.area = "AREA";
  fuzz::Guarded([&] {
    FileSender sender(run, nodes);
    SendFileToAreaNodes(run, sender, area, dir + "files/f.zip", info, "recv.tic");
  });

  std::string message(190, '\0');
  message.replace(72, std::min<size_t>(input.size(), 72), input.substr(0, 72));
  fuzz::PutFile(dir + "netmail/9.msg", message + std::string(input) + '\0');
  fuzz::PutFile(dir + "queue/Q-2.280", input);
  fuzz::PutFile(dir + "out/" + std::to_string(size) + ".pkt", "x");
  fuzz::Guarded([&] { CleanOutbound(run); });
  return 0;
}
