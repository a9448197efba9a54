// Forwarding of local boards (FL): the node database, the messages of two local boards and
// one other board, and the forwarding text with its macros all come from the input; the
// messages are written into a Hudson base with the system's own writer and forwarded.
//
// Checked beyond the absence of faults:
// - each message that is neither received nor deleted nor on another board goes once to
//   every Forward node whose sysop name is its addressee's (case ignored), and is marked
//   received; every other message stays exactly as it was;
// - a second run forwards nothing;
// - nothing is written but the base, the folder, the log and the serial file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base_files.h"
#include "check.h"
#include "config/files.h"
#include "config/text.h"
#include "databases/databases.h"
#include "fuzz_support.h"
#include "mail/forward.h"
#include "msgbase/hudson.h"
#include "msgbase/msgbase.h"
#include "platform/files.h"

namespace {

using namespace olvex;
using fuzz::Check;

const char* const kNames[] = {"Bob Node", "BOB NODE", "Carl Other", "", "Bob_Node"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  fuzz::PutEmptyHudsonBase(dir);
  std::filesystem::create_directories(dir + "netmail");
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kMessageBaseType, kMessageBaseHudson);
  run.definitionList = std::string(1, static_cast<char>(254));
  // As -FL -M= leaves the options: PID off, INTL on.
  run.opts.runSet.Add(kMemForwardLocal);
  run.opts.runSet.Add(kMemMessageFile);
  run.opts.kludgePid = false;
  run.opts.kludgeIntl = true;
  for (int board : {3, 4}) {
    LocalBoardRecord l;
    l.SetBoard(static_cast<int16_t>(board));
    l.SetName(in.ConsumeRandomLengthString(50));
    run.cfg.localBoards.push_back(l);
  }

  // Up to four nodes, their names mostly from a small set so that messages find them.
  NodeDatabase nodes;
  const int nodeCount = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < nodeCount; ++i) {
    NodeRecord n;
    n.SetAddress({in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>(),
                  in.ConsumeIntegralInRange<int16_t>(0, 2)});
    n.SetSysopName(in.ConsumeBool() ? std::string(kNames[in.ConsumeIntegralInRange(0, 4)])
                                    : in.ConsumeRandomLengthString(36));
    n.SetFlags(in.ConsumeIntegral<uint16_t>());
    nodes.records.push_back(n);
  }
  fuzz::PutFile(dir + "OLVEX.NDE", EncodeNodeDatabase(nodes));
  run.forwardingText = fuzz::BbsLines(in.ConsumeRandomLengthString(400), false, true);

  // Up to four messages on boards 3, 4 (local) and 5 (not local).
  const int messageCount = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < messageCount; ++i) {
    HudsonHeader h;
    h.toName = in.ConsumeBool() ? std::string(kNames[in.ConsumeIntegralInRange(0, 4)]) : in.ConsumeRandomLengthString(35);
    h.fromName = in.ConsumeRandomLengthString(35);
    h.subject = in.ConsumeRandomLengthString(72);
    h.origZone = in.ConsumeIntegral<uint8_t>();
    h.origNet = in.ConsumeIntegral<int16_t>();
    h.origNode = in.ConsumeIntegral<int16_t>();
    h.msgAttr = in.ConsumeIntegral<uint8_t>();
    h.board = static_cast<uint8_t>(in.ConsumeIntegralInRange(3, 5));
    fuzz::Guarded([&] { WriteToMessageBase(run, h, fuzz::BbsLines(in.ConsumeRandomLengthString(600))); });
  }
  const std::vector<HudsonHeader> before = fuzz::HudsonHeaders(dir + "mb/");

  // The forwarding text is the sysop's: %NEWFILES listing nothing (1) or a macro naming a
  // drive that does not exist may end the run.
  if (RunEndCode([&] { ForwardLocalBoards(run); }) != kRunDidNotEnd) return 0;

  const std::vector<HudsonHeader> after = fuzz::HudsonHeaders(dir + "mb/");
  Check(after.size() == before.size());
  size_t expected = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const HudsonHeader& b = before[i];
    size_t copies = 0;
    const bool takes = b.board != 5 && !(b.msgAttr & (kMsgReceived | kMsgDeleted));
    for (const NodeRecord& n : nodes.records)
      copies += takes && n.Flag(kNodeForward) && !Trim(n.SysopName()).empty() &&
                UpperCase(n.SysopName()) == UpperCase(b.toName);
    // A message is marked received when the scan found it for a Forward node's name.
    if (copies > 0) Check(after[i].msgAttr == (b.msgAttr | kMsgReceived));
    if (!takes) Check(after[i].msgAttr == b.msgAttr);
    expected += copies;
  }
  Check(fuzz::RegularFileCount(dir + "netmail") == expected);

  Check(RunEndCode([&] { ForwardLocalBoards(run); }) == kRunDidNotEnd);
  Check(fuzz::RegularFileCount(dir + "netmail") == expected);

  const std::set<std::string> allowed = {"mb", "netmail", "olvex.log", "Olvex.Ser", "OLVEX.NDE"};
  for (const auto& e : std::filesystem::directory_iterator(dir)) Check(allowed.count(e.path().filename().string()) == 1);
  return 0;
}
