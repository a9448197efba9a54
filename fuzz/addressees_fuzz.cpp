// "@" addressee lists: the lines of the list file and each addressee text in them.
#include <cstdint>
#include <string>

#include "compose/writer.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  const std::string& dir = fuzz::FreshDirectory();
  fuzz::PutFile(dir + "NODES.LST", std::string_view(reinterpret_cast<const char*>(data), size));
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.opts.addressee = "@" + dir + "NODES.LST";
  fuzz::Guarded([&] {
    for (const std::string& text : AddresseeTexts(run)) {
      AddresseeDestination(text);
      run.msg.addresseeText = text;
      ParseAddressee(run);
    }
  });
  return 0;
}
