// File bases as the BBS keeps them: a FILES.BBS list, an Ezycom area file, or the three
// files of a RemoteAccess 2.00 area, read by the area scan, the description lookup and the
// description search.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "filebase/filebase.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  const std::string area = dir + "area/";
  for (const char* name : {"NEWTOOL.ZIP", "readme.txt", "Game.Arj"}) fuzz::PutFile(area + name, name);
  ConfigRun run;
  fuzz::Prepare(run, dir);
  const uint8_t type = in.ConsumeIntegralInRange<uint8_t>(1, 3);
  run.cfg.SetByte(cfg::kFileBaseType, type);
  run.cfg.SetText(cfg::kFileBasePath, 40, dir + "fb/");
  run.cfg.SetSwitch(kSwAddPrivateFiles, in.ConsumeBool());
  run.cfg.SetSwitch(kSwFastDescriptionSearch, in.ConsumeBool());
  const std::string text = in.ConsumeRandomLengthString(30);
  std::string listFile;
  if (type == 1) {
    listFile = area + "FILES.BBS";
    fuzz::PutFile(listFile, in.ConsumeRemainingBytesAsString());
  } else if (type == 2) {
    fuzz::PutFile(EzycomAreaFileName(run, 1), in.ConsumeRemainingBytesAsString());
  } else {
    fuzz::PutFile(RaAreaFileName(run, "HDR", 1), in.ConsumeRandomLengthString(1 << 14));
    fuzz::PutFile(RaAreaFileName(run, "IDX", 1), in.ConsumeRandomLengthString(1 << 12));
    fuzz::PutFile(RaAreaFileName(run, "TXT", 1), in.ConsumeRemainingBytesAsString());
  }
  fuzz::Guarded([&] {
    for (bool useDirectory : {false, true}) {
      for (FileEntry& e : ScanArea(run, area, listFile, 1, "*.*", kNoDateLimit, useDirectory))
        LookupDescription(run, listFile, 1, e);
    }
    SearchDescriptions(run, area, listFile, 1, text, 100);
  });
  return 0;
}
