// An Ezycom message base as another program may have left it: a board's header and text
// files, MSGFAST.BBS and MSGCOUNT.BBS, scanned, read record by record and then appended to.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "msgbase/msgbase.h"

// Turns one input into the files of a single board, then runs three stages over them in the same
// directory. Each stage has its own Guarded call, so a RunEnd in one still lets the next run.
// Input is consumed in a fixed order, so moving a Consume call changes what saved inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  const std::string base = dir + "mb/";
  const int board = in.ConsumeIntegralInRange<int>(1, 3);
  const std::string area = EzycomAreaDirectory(base, board);
  fuzz::PutFile(area + EzycomHeaderFileName(board), in.ConsumeRandomLengthString(1 << 16));
  fuzz::PutFile(area + EzycomTextFileName(board), in.ConsumeRandomLengthString(1 << 16));
  fuzz::PutFile(base + "MSGFAST.BBS", in.ConsumeRandomLengthString(4096));
  fuzz::PutFile(base + "MSGCOUNT.BBS", in.ConsumeRandomLengthString(512));
  MessageRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kMessageBaseType, kMessageBaseEzycom);
  run.opts.board = static_cast<int16_t>(board);
  const std::string name = in.ConsumeRandomLengthString(40);
  fuzz::Guarded([&] { ScanMessageBase(run, {"", "John Sysop", name}, {board}); });
  fuzz::Guarded([&] {
    EzycomBoard ezy(run);
    ezy.OpenEzycomBoard(board);
    // The cap bounds the time of one input: with a count of 1000, only records 0 to 63 are read.
    const uint32_t count = std::min<uint32_t>(ezy.HeaderCount(), 64);
    for (uint32_t k = 0; k < count; ++k) {
      EzycomHeader h;
      if (ezy.ReadEzycomHeader(k, h)) ezy.ReadEzycomText(h);
    }
  });
  fuzz::Guarded([&] {
    HudsonHeader h;
    h.board = board;
    h.toName = name;
    h.fromName = "John Sysop";
    h.subject = in.ConsumeRandomLengthString(80);
    // Each pass takes at least one byte, so the loop ends; a text that uses up the input gets
    // false from ConsumeBool.
    LineList lines;
    while (in.remaining_bytes() > 0) lines.push_back({in.ConsumeRandomLengthString(100), in.ConsumeBool(), true});
    WriteToMessageBase(run, h, lines);
  });
  return 0;
}
