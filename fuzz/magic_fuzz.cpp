// Names of inbound files from another system in the magic-file function: the batch lines
// of the sysop's commands, the display name and the position macros of a description. The
// input is commands, NUL, file name, NUL, description. Every value quoted for /bin/sh must
// read back as itself; one quoted for a DOS interpreter holds nothing that keeps a meaning
// inside double quotes there.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "filemgr/magic.h"
#include "platform/process.h"

namespace {

// What /bin/sh makes of a word QuoteForInterpreter wrote: harmless characters stand for
// themselves, else single-quoted runs joined by \'. False for anything else.
bool ShellWord(const std::string& q, std::string& out) {
  out.clear();
  if (q.empty() || q[0] != '\'') {
    out = q;
    return q.find_first_of("'\"\\ \t\n$`;&|<>()*?[]{}~=#!%^") == std::string::npos;
  }
  for (size_t i = 0; i < q.size();) {
    if (q[i] == '\'') {
      const size_t end = q.find('\'', i + 1);
      if (end == std::string::npos) return false;
      out += q.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (q.compare(i, 2, "\\'") == 0) {
      out += '\'';
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

void CheckQuoting(const std::string& value) {
  std::string back;
  const auto sh = olvex::QuoteForInterpreter(value, true);
  if (!sh || !ShellWord(*sh, back) || back != value) std::abort();
  const auto dos = olvex::QuoteForInterpreter(value, false);
  if (!dos || *dos == value) return;
  if (dos->size() < 2 || dos->front() != '"' || dos->back() != '"' || dos->substr(1, dos->size() - 2) != value)
    std::abort();
  for (unsigned char c : value)
    if (c == '"' || c == '%' || c == '!' || c < 32 || c == 127) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const size_t a = in.find('\0');
  const size_t b = a == std::string::npos ? a : in.find('\0', a + 1);
  const std::string commands = in.substr(0, a);
  const std::string name = a == std::string::npos ? std::string() : in.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  const std::string description = b == std::string::npos ? std::string() : in.substr(b + 1);

  CheckQuoting(name);
  for (bool posix : {true, false}) olvex::BatchLines(commands, "/srv/in/" + name, name, posix);
  const std::string display = olvex::MagicDisplayName(name);
  if (display.size() < 12 || display.size() < name.size()) std::abort();
  olvex::ReplacePositionMacros(description, display);
  return 0;
}
