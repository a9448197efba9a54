// Flow files of a Binkley-style outbound, written by another program (binkd, a ticker), as
// the outbound cleaning reads them: the input is a flow file of the outbound, one of a point
// directory and the queue of lines kept for busy nodes; the cleaning then decides what stays.
// The writer appends to what the input left.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "compose/run.h"
#include "filemgr/flow.h"
#include "filemgr/outbound.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  const std::string& dir = fuzz::FreshDirectory();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetPath(cfg::kOutboundPath, dir + "out/");
  run.cfg.SetByte(cfg::kMailerType, kMailerBinkley);
  std::filesystem::create_directories(dir + "out/01180007.pnt");
  std::filesystem::create_directories(dir + "netmail");
  fuzz::PutFile(dir + "out/01180007.flo", input);
  fuzz::PutFile(dir + "out/01180007.pnt/00000001.hlo", input);
  fuzz::PutFile(dir + "Olvex.Flq", input);
  fuzz::PutFile(dir + "out/tk000001.tic", "x");
  fuzz::PutFile(dir + "out/file.zip", "x");
  FlowFilePaths(input);
  fuzz::Guarded([&] { CleanOutbound(run); });
  fuzz::Guarded([&] { SendByFlowFile(run, {2, 280, 7, 0}, 0, dir + "out/file.zip", false, {0, 3600}); });
  fuzz::Guarded([&] { SendQueuedFlowLines(run, {0, 3600}); });  // only into this outbound
  return 0;
}
