// A stored message from another program: the folder scan, the header and the text reader.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "msgbase/stored.h"

// The same bytes reach the header decoder twice, straight from memory and through a file in a
// fresh folder, and no result is compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  const std::string& dir = fuzz::FreshDirectory();
  const std::string folder = dir + "netmail/";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::PutFile(folder + "2.msg", bytes);
  MessageRun run;
  fuzz::Prepare(run, dir);
  // Takes the input at any length, even empty, before any file is opened.
  DecodeStoredHeader({data, size});
  fuzz::Guarded([&] {
    ScanStoredMessages(run, folder);
    File file;
    // Leaves only the lambda, so the input still ends with 0.
    if (!file.Open(folder + "2.msg", File::kRead)) return;
    StoredMessageHeader header;
    ReadStoredHeader(file, header);
    for (bool hard : {true, false}) {
      run.hardReturn = hard;
      // A new list for each setting keeps the two readings apart.
      LineList lines;
      ReadStoredText(run, file, lines);
    }
  });
  return 0;
}
