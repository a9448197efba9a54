// Command lines: the parameter table, the option interpreter and its checks, number lists.
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "fuzz_support.h"
#include "processor/options.h"
#include "processor/run_loop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParseNumberList(text);
  // Words split at blanks and NUL bytes, as a shell would hand them over.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  Run run;
  DefaultConfiguration(run.cfg);
  fuzz::Prepare(run, fuzz::WorkDirectory());
  run.cfg.raw[cfg::kLogLevel] = 0;  // nothing written
  run.definitionList = std::string(1, static_cast<char>(254));
  LoadParameters(run, words);
  ResetRunOptions(run);
  fuzz::Guarded([&] {
    WarnAboutParameters(run);
    InterpretOptions(run);
  });
  return 0;
}
