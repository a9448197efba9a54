// Message texts: a message file read into lines, then every macro expanded, with values
// that outside systems supply (names, masks, passwords, file descriptions) taken from the
// input as well.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "compose/macros.h"
#include "fuzz_support.h"
#include "msgbase/lines.h"

// Sets up a run with one fixed file area, fills message fields and macro values from the input,
// then stores the rest of the input as a text file, reads it into lines and expands them. The
// expanded lines are not compared with anything; only the reading and expanding are exercised.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  const std::string area = dir + "area/";
  fuzz::PutFile(area + "NEWTOOL.ZIP", std::string(1234, 'z'));
  fuzz::PutFile(area + "FILES.BBS", "NEWTOOL.ZIP  A new tool\r\n");
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  FileAreaRecord a;
  a.SetPath(area);
  a.SetDescription("Utilities");
  a.SetListFile(area + "FILES.BBS");
  a.SetFlags(3);
  a.SetGroup('A');
  run.cfg.areas.push_back(a);
  // One entry, to match the single area just added.
  run.areaNewFiles.resize(1);
  run.definitionList = std::string(1, static_cast<char>(200));  // a defined command line
  // The number is an upper limit: a backslash followed by another character ends the string
  // sooner, and once the input is used up the later fields are empty.
  run.msg.addresseeText = in.ConsumeRandomLengthString(80);
  run.msg.senderName = in.ConsumeRandomLengthString(36);
  run.msg.subject = in.ConsumeRandomLengthString(72);
  run.macros.searchMask = in.ConsumeRandomLengthString(40);
  run.macros.password = in.ConsumeRandomLengthString(20);
  run.macros.magicName = in.ConsumeRandomLengthString(40);
  run.macros.magicDescription = in.ConsumeRandomLengthString(80);
  run.macros.orgToName = in.ConsumeRandomLengthString(36);
  FileEntry uploaded;
  uploaded.name = in.ConsumeRandomLengthString(12);
  uploaded.description = in.ConsumeRandomLengthString(200);
  run.macros.uploadedFiles.push_back(uploaded);
  run.macros.requestLines.push_back({in.ConsumeRandomLengthString(100), true, false});
  // Must stay the last draw from the input, since it takes all that is left.
  fuzz::PutFile(dir + "TEXT.MSG", in.ConsumeRemainingBytesAsString());
  fuzz::Guarded([&] {
    LineList body, target;
    ReadTextFile(run, body, dir + "TEXT.MSG");
    ExpandText(run, body, target);
  });
  return 0;
}
