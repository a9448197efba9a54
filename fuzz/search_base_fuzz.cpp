// File search requests read from the message base (R): messages to OLVEX, DODIRO, OLVEXFIX
// or anybody else on the request board and on another board, with subjects, attributes and
// texts (MSGID lines) from the input, written into a Hudson base with the system's own
// writer; the requests are answered from one file area by netmail or on the board.
//
// Checked beyond the absence of faults:
// - every answerable request (to a request name, on the board, not received, not deleted,
//   local only with LOCAL) is marked received, every other message stays as it was;
// - a second run answers nothing;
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
#include "fuzz_support.h"
#include "mail/search.h"
#include "msgbase/hudson.h"
#include "msgbase/msgbase.h"
#include "platform/files.h"

namespace {

using namespace olvex;
using fuzz::Check;

const char* const kTo[] = {"OLVEX", "dodiro", "OlvexFix", "Sysop", "OLVEX "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  fuzz::PutEmptyHudsonBase(dir);
  std::filesystem::create_directories(dir + "netmail");
  const std::string area = dir + "files/";
  for (const char* name : {"DOOM.ZIP", "DOOM2.ZIP", "GAMES.TXT", "README"}) fuzz::PutFile(area + name, name);

  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kMessageBaseType, kMessageBaseHudson);
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  run.definitionList = std::string(1, static_cast<char>(254));
  run.opts.senderName = "John Sysop";
  run.opts.board = 1;
  run.opts.runSet.Add(kMemRequests);
  run.opts.runSet.Add(kMemBoard);
  const uint8_t how = in.ConsumeIntegral<uint8_t>();
  if (how & 1) run.opts.runSet.Add(kMemNetmail);
  if (how & 2) run.opts.runSet.Add(kMemEchomail);
  if (how & 4) run.opts.runSet.Add(kMemLocal);
  run.opts.originNumber = 1;
  run.cfg.SetSwitch(kSwSendEmptySearch, how & 8);
  run.cfg.SetSwitch(kSwShowAreaName, how & 16);
  run.cfg.SetSwitch(kSwInsertBlankLine, how & 32);
  run.cfg.SetByte(cfg::kMaxWildcards, in.ConsumeIntegralInRange<uint8_t>(0, 9));
  run.cfg.SetByte(cfg::kMinCharacters, in.ConsumeIntegralInRange<uint8_t>(0, 13));
  run.cfg.SetByte(cfg::kMaxReportedFiles, in.ConsumeIntegralInRange<uint8_t>(0, 3));
  run.cfg.SetText(cfg::kReqFilesFormat, 60, in.ConsumeRandomLengthString(60));
  fuzz::PutFile(area + "FILES.BBS", in.ConsumeRandomLengthString(2000));
  fuzz::AddGamesArea(run, area);
  // The reply, with the macros of the search.
  run.expand = run.hardReturn = true;
  for (const char* line : {"Found %NrReqFiles for %ReqMask", "%ReqFiles"}) AppendLine(run, run.messageText, line);

  const int messageCount = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < messageCount; ++i) {
    HudsonHeader h;
    h.toName = in.ConsumeBool() ? std::string(kTo[in.ConsumeIntegralInRange(0, 4)]) : in.ConsumeRandomLengthString(35);
    h.fromName = in.ConsumeRandomLengthString(35);
    h.subject = in.ConsumeRandomLengthString(72);
    h.msgAttr = in.ConsumeIntegral<uint8_t>();
    h.board = static_cast<uint8_t>(in.ConsumeIntegralInRange(1, 2));
    fuzz::Guarded([&] { WriteToMessageBase(run, h, fuzz::BbsLines(in.ConsumeRandomLengthString(600))); });
  }
  const std::vector<HudsonHeader> before = fuzz::HudsonHeaders(dir + "mb/");

  const LineList reply = run.messageText;
  Check(RunEndCode([&] { AnswerSearchRequests(run); }) == kRunDidNotEnd);
  const std::vector<HudsonHeader> after = fuzz::HudsonHeaders(dir + "mb/");
  Check(after.size() >= before.size());
  const std::set<std::string> names = {"OLVEX", "DODIRO", "OLVEXFIX"};
  for (size_t i = 0; i < before.size(); ++i) {
    const HudsonHeader& b = before[i];
    const bool answerable = b.board == 1 && names.count(UpperCase(b.toName)) == 1 &&
                            !(b.msgAttr & (kMsgReceived | kMsgDeleted)) &&
                            (!(b.msgAttr & kMsgLocal) || (how & 4));
    Check(after[i].msgAttr == (answerable ? (b.msgAttr | kMsgReceived) : b.msgAttr));
  }

  const size_t stored = fuzz::RegularFileCount(dir + "netmail");
  const size_t inBase = after.size();
  run.messageText = reply;
  Check(RunEndCode([&] { AnswerSearchRequests(run); }) == kRunDidNotEnd);
  Check(fuzz::RegularFileCount(dir + "netmail") == stored && fuzz::HudsonHeaders(dir + "mb/").size() == inBase);

  const std::set<std::string> allowed = {"mb", "netmail", "files", "olvex.log", "Olvex.Ser"};
  for (const auto& e : std::filesystem::directory_iterator(dir)) Check(allowed.count(e.path().filename().string()) == 1);
  return 0;
}
