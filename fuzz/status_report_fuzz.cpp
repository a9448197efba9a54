// Status reports (LIST=): node, magic-file and file-area databases built from the input
// (addresses, groups, flags, connections, names and descriptions), the report text with
// its list macros and the list selection ("All" or an address) from the input; the
// reports are written into the netmail folder.
//
// Checked beyond the absence of faults:
// - exactly the selected nodes get a report: with "All" those with Notify, else the node
//   whose address is the selection;
// - the databases are not changed;
// - nothing is written but the folder, the log and the serial file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "base_files.h"
#include "check.h"
#include "config/address.h"
#include "config/files.h"
#include "databases/databases.h"
#include "filemgr/status_report.h"
#include "fuzz_support.h"
#include "msgbase/lines.h"
#include "platform/files.h"

namespace {

using namespace olvex;
using fuzz::Check;

const char* const kMacros[] = {"%SHOWCONNECTEDFILES", "%ShowAvailableFiles", "%SHOWCONNECTEDAREAS",
                               "%showavailableareas", "%PW %SYSNAME"};

NetAddress SmallAddress(FuzzedDataProvider& in) {
  return {2, 280, in.ConsumeIntegralInRange<int16_t>(1, 6), in.ConsumeIntegralInRange<int16_t>(0, 1)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  std::filesystem::create_directories(dir + "netmail");
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.definitionList = std::string(1, static_cast<char>(254));
  run.opts.senderName = "OlvexMgr";
  for (char g = 'A'; g <= 'C'; ++g) run.cfg.SetGroupName(g, in.ConsumeRandomLengthString(30));

  NodeDatabase nodes;
  for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) {
    NodeRecord n;
    n.SetAddress(SmallAddress(in));
    // The name stands in an addressee text (name,address;letters): a "," or ";" in it, or
    // an "@" in front, would be read as more than a name there (left as it is, noted).
    std::string name = in.ConsumeRandomLengthString(36);
    for (char& c : name)
      if (c == ',' || c == ';' || c == '@') c = '_';
    n.SetSysopName(name);
    n.SetPassword(in.ConsumeRandomLengthString(20));
    n.SetFlags(in.ConsumeIntegral<uint16_t>());
    n.SetGroups(GroupSet::Of(static_cast<char>('A' + in.ConsumeIntegralInRange(0, 3))));
    n.SetUseAka(in.ConsumeIntegralInRange<uint8_t>(0, 3));
    nodes.records.push_back(n);
  }
  MagicDatabase magics;
  for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) {
    MagicRecord m;
    m.SetMagicName(in.ConsumeRandomLengthString(12));
    m.SetDescription(in.ConsumeRandomLengthString(60));
    m.SetGroup(static_cast<char>('A' + in.ConsumeIntegralInRange(0, 3)));
    m.SetFlowKBytes(in.ConsumeIntegral<int32_t>());
    for (int k = in.ConsumeIntegralInRange(0, 3); k > 0; --k) m.nodes.push_back(SmallAddress(in));
    magics.records.push_back(m);
  }
  AreaDatabase areas;
  for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) {
    TicAreaRecord a;
    a.SetAreatag(in.ConsumeRandomLengthString(20));
    a.SetDescription(in.ConsumeRandomLengthString(60));
    a.SetGroup(static_cast<char>('A' + in.ConsumeIntegralInRange(0, 3)));
    a.SetFlowKBytes(in.ConsumeIntegral<int32_t>());
    for (int k = in.ConsumeIntegralInRange(0, 3); k > 0; --k)
      a.nodes.push_back({SmallAddress(in), in.ConsumeIntegral<uint8_t>()});
    areas.records.push_back(a);
  }
  const std::string nodeBytes = EncodeNodeDatabase(nodes), magicBytes = EncodeMagicDatabase(magics),
                    areaBytes = EncodeAreaDatabase(areas);
  fuzz::PutFile(dir + "OLVEX.NDE", nodeBytes);
  fuzz::PutFile(dir + "OLVEX.FLS", magicBytes);
  fuzz::PutFile(dir + "OLVEX.ARE", areaBytes);

  run.opts.listSelection = in.ConsumeBool() ? std::string("All") : in.ConsumeRandomLengthString(20);
  // The report: lines from the input and the list macros, or the built-in one.
  run.expand = run.hardReturn = true;
  const bool givenText = in.ConsumeBool();
  if (givenText) {
    for (int i = in.ConsumeIntegralInRange(1, 8); i > 0; --i)
      AppendLine(run, run.statusReportText,
                 in.ConsumeBool() ? std::string(kMacros[in.ConsumeIntegralInRange(0, 4)]) : in.ConsumeRandomLengthString(100));
  }

  // A macro of the sysop's own report text may end the run (a drive that does not exist).
  const int code = RunEndCode([&] { SendStatusReports(run); });
  if (code != kRunDidNotEnd) {
    Check(givenText);
    return 0;
  }

  size_t selected = 0;
  for (const NodeRecord& n : nodes.records)
    selected += (run.opts.listSelection == "All" && n.Flag(kNodeNotify)) ||
                AddressText(n.Address(), true) == run.opts.listSelection;
  Check(fuzz::RegularFileCount(dir + "netmail") == selected);
  Check(fuzz::FileText(dir + "OLVEX.NDE") == nodeBytes && fuzz::FileText(dir + "OLVEX.FLS") == magicBytes &&
        fuzz::FileText(dir + "OLVEX.ARE") == areaBytes);

  const std::set<std::string> allowed = {"netmail", "olvex.log", "Olvex.Ser", "OLVEX.NDE", "OLVEX.FLS", "OLVEX.ARE"};
  for (const auto& e : std::filesystem::directory_iterator(dir)) Check(allowed.count(e.path().filename().string()) == 1);
  return 0;
}
