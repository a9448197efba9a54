// The settings text that olvexcfg --import reads: any bytes, as a sysop's editor, a script
// or a damaged copy may leave them.
//
// Checked beyond the absence of faults:
// - a refused text names a line of the text (1 to its number of lines) and a reason;
// - a text that is read writes back as a text that reads to the same records, and that
//   text is written again unchanged (the writer's form is a fixed point).
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "config/config_file.h"
#include "setup/settings_text.h"

using olvex::fuzz::Check;

namespace {

std::string AllBytes(const olvex::SetupTree& t) {
  std::string s = olvex::EncodeConfiguration(t.cfg) + olvex::EncodeCarbonCopyFile(t.copies);
  s += olvex::EncodeNodeDatabase(t.nodes) + olvex::EncodeMagicDatabase(t.magics) + olvex::EncodeAreaDatabase(t.areas);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  olvex::SetupTree tree;
  olvex::SettingsError error;
  if (!olvex::ParseSettingsText(text, tree, error)) {
    int lines = 1;
    for (char c : text) lines += c == '\n';
    Check(error.line >= 1 && error.line <= lines && !error.text.empty());
    return 0;
  }
  const std::string written = olvex::SettingsText(tree);
  olvex::SetupTree again;
  Check(olvex::ParseSettingsText(written, again, error));
  Check(olvex::SettingsText(again) == written);
  Check(AllBytes(again) == AllBytes(tree));
  return 0;
}
