// A Hudson message base as another program may have left it: the five files, scanned,
// read record by record and then appended to.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "msgbase/msgbase.h"

// Fills the five files of a message base from the input, then runs three separately guarded steps
// on it: a scan, a bounded read of headers and texts, and the write of one message. The steps
// share the run settings and the files on disk, and the write takes whatever input is still
// unread.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  const std::string base = dir + "mb/";
  for (const char* name : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
    fuzz::PutFile(base + name, in.ConsumeRandomLengthString(1 << 16));
  MessageRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kMessageBaseType, kMessageBaseHudson);
  const std::string name = in.ConsumeRandomLengthString(40);
  const int board = in.ConsumeIntegralInRange<int>(0, 255);
  fuzz::Guarded([&] { ScanMessageBase(run, {"", "John Sysop", name}, {1, board}); });
  fuzz::Guarded([&] {
    HudsonBase hudson(run);
    hudson.OpenHudson();
    // The index comes from the input, so the reads stop after 64 records; an index of 3 gives k =
    // 0, 1, 2.
    const uint32_t count = std::min<uint32_t>(hudson.IndexCount(), 64);
    for (uint32_t k = 0; k < count; ++k) {
      HudsonHeader h;
      if (hudson.ReadHudsonHeader(k, h)) hudson.ReadHudsonText(h);
    }
  });
  fuzz::Guarded([&] {
    HudsonHeader h;
    // Hudson boards are 1 to 200, so 0 and 201 lie just outside.
    h.board = in.ConsumeIntegralInRange<int>(0, 201);
    h.toName = name;
    h.fromName = "John Sysop";
    h.subject = in.ConsumeRandomLengthString(80);
    // Each pass below uses up at least one byte, so the loop ends.
    LineList lines;
    while (in.remaining_bytes() > 0) lines.push_back({in.ConsumeRandomLengthString(100), in.ConsumeBool(), true});
    WriteToMessageBase(run, h, lines);
  });
  return 0;
}
