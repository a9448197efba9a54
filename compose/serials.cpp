// MSGID serials recorded in "Olvex.Ser", a block ahead of use.
#include "compose/serials.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "platform/files.h"

namespace olvex {
namespace {

// a comes after b in the 32-bit serial space (serials wrap like sequence numbers).
bool After(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// The first line of bytes: one to eight hexadecimal digits.
bool ParseSerial(const std::string& bytes, uint32_t& out) {
  const std::string line = Trim(bytes.substr(0, bytes.find_first_of("\r\n")));
  if (line.empty() || line.size() > 8) return false;
  uint32_t v = 0;
  for (char c : line) {
    const char u = AsciiUpper(c);
    const int digit = u >= '0' && u <= '9' ? u - '0' : u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
    if (digit < 0) return false;
    v = v * 16 + static_cast<uint32_t>(digit);
  }
  out = v;
  return true;
}

// The record of the file: its last whole line (ended by a line feed) that holds a serial; a
// file without a line feed is one line.
bool ParseRecord(const std::string& bytes, uint32_t& out) {
  if (bytes.find('\n') == std::string::npos) return ParseSerial(bytes, out);
  bool found = false;
  for (size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    uint32_t v = 0;
    if (ParseSerial(bytes.substr(start, end - start), v)) {
      out = v;
      found = true;
    }
  }
  return found;
}

// Whether the file ends in a line as this program writes it (eight hexadecimal digits and a
// line feed): the record, behind which the next line may be appended.
bool EndsInOwnLine(const std::string& bytes) {
  constexpr size_t kLine = 9;
  if (bytes.size() < kLine || bytes.back() != '\n') return false;
  const size_t start = bytes.size() - kLine;
  if (start > 0 && bytes[start - 1] != '\n') return false;
  for (size_t i = start; i < bytes.size() - 1; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(bytes[i]))) return false;
  return true;
}

bool WriteSerialFile(ComposeRun& run, uint32_t value) {
  ComposeRun::MessageSerials& s = run.serials;
  char line[16];
  const int n = std::snprintf(line, sizeof line, "%08X\n", static_cast<unsigned>(value));
  const std::string_view text(line, static_cast<size_t>(n));
  if (s.appendable && s.fileBytes + text.size() <= kSerialFileLimit) {
    File file;
    if (file.Open(SerialFileName(run), File::kAppend) && file.Write(text) && file.DataSync()) {
      s.fileBytes += text.size();
      return true;
    }
    // Whatever the append left, the replacement below puts the file right.
  }
  if (!WriteFileAtomic(SerialFileName(run), text)) return false;
  s.appendable = true;
  s.fileBytes = text.size();
  return true;
}

void LoadSerials(ComposeRun& run) {
  ComposeRun::MessageSerials& s = run.serials;
  s.loaded = true;
  s.next = static_cast<uint32_t>(run.clock.seconds);
  const std::string name = SerialFileName(run);
  std::string bytes;
  if (!ReadWholeFile(name, bytes)) return;  // none yet: the clock's serials come first
  uint32_t last = 0;
  if (!ParseRecord(bytes, last)) {
    ReportDamage(run, name + " holds no serial number; MSGID serials go on from the clock");
    return;
  }
  s.appendable = EndsInOwnLine(bytes);
  s.fileBytes = bytes.size();
  s.recorded = last;
  if (After(last + 1, s.next)) s.next = last + 1;
}

}  // namespace

std::string SerialFileName(const ComposeRun& run) { return run.configDir + "Olvex.Ser"; }

uint32_t NextMessageSerial(ComposeRun& run) {
  ComposeRun::MessageSerials& s = run.serials;
  if (!s.loaded) LoadSerials(run);
  const uint32_t clock = static_cast<uint32_t>(run.clock.seconds);
  const uint32_t serial = After(clock, s.next) ? clock : s.next;
  if (s.fileWorks && (!s.reserved || After(serial, s.recorded))) {
    // The file is written before the serial is used: a run killed after this point has
    // recorded at least every serial it handed out.
    const uint32_t block = s.block == 0 ? kSerialBlock : std::min(s.block * 2, kSerialBlockLimit);
    const uint32_t upTo = serial + block - 1;
    if (WriteSerialFile(run, upTo)) {
      s.recorded = upTo;
      s.reserved = true;
      s.block = block;
    } else {
      s.fileWorks = false;
      ReportDamage(run, "Could not record MSGID serials: " + PathReason(SerialFileName(run), errno) +
                            "; a later run may repeat them");
    }
  }
  s.next = serial + 1;
  return serial;
}

}  // namespace olvex
