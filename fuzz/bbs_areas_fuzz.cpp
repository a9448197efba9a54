// The BBS's area files as the BBS left them: FILES.RA of either RemoteAccess, or FILES.EZY
// with FILEPATH.EZY, read from the BBS's directory the way the setup program's F3 reads them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "setup/bbs_areas.h"

namespace {

// What every BBS area holds whatever the files were: texts that fit their fields, both
// list bits, no group, and a list file only for FILES.BBS bases.
void Check(const std::vector<olvex::FileAreaRecord>& areas, uint8_t type) {
  for (const olvex::FileAreaRecord& a : areas) {
    if (a.Description().empty() || a.Path().size() > 57 || a.Description().size() > 57) std::abort();
    if (a.Flags() != 3 || a.Group() != ' ') std::abort();
    if ((type == 1) != !a.ListFile().empty() || (type == 1 && a.AreaNumber() != 0)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  const uint8_t type = in.ConsumeIntegralInRange<uint8_t>(0, 4);
  const std::string first = in.ConsumeRandomLengthString(1 << 15);
  const std::string second = in.ConsumeRemainingBytesAsString();
  if (type == 2) {
    fuzz::PutFile(dir + "FILES.EZY", first);
    fuzz::PutFile(dir + "FILEPATH.EZY", second);
    setenv("EZY", dir.c_str(), 1);
  } else {
    fuzz::PutFile(dir + "FILES.RA", first);
    setenv("RA", dir.c_str(), 1);
  }
  static ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kFileBaseType, type);
  BbsAreaList list;
  const auto& areas = GetBbsAreaList(run, list);
  Check(areas, type);
  if (type == 2 && areas.size() != ParseEzycomFileAreas(AsBytes(first), AsBytes(second)).size()) std::abort();
  if (type != 2) Check(ParseRaFileAreas(AsBytes(first), type), type);
  return 0;
}
