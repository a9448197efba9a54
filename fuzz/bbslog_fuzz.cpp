// A BBS log as the BBS wrote it, read by the welcome and thank-you functions: the line
// reader (over the log in memory and as a file, through buffers of different sizes), the
// marker search and the three pattern matchers. The input is a byte that picks the buffer
// size, a pattern up to the first NUL, a marker up to the second, and the log.
//
// Checked beyond the absence of faults:
// - both readers give the lines of a plain line-by-line reading (CR LF, LF or CR ends a
//   line, a last line without an end counts, each line cut to 255 characters), and reading
//   on from a remembered position gives the same lines again;
// - the marker search counts the lines that hold the marker and goes on reading behind the
//   last of them, as the line-by-line reading finds them;
// - the matchers end a run only with the pattern error, for a pattern with "!" in it; a
//   user name is text of the log and an uploaded name fits its 20 characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "fuzz_support.h"
#include "mail/bbslog.h"

namespace {

using namespace olvex;

using fuzz::Check;

std::vector<std::string> PlainLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", i), text.size());
    lines.emplace_back(text.substr(i, std::min(end - i, kLogLineCapacity)));
    if (end == text.size()) break;
    i = end + 1;
    if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

// Every line that is left, and the position before each of them.
std::vector<std::string> Rest(LogReader& log, std::vector<LogPosition>* positions = nullptr) {
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    if (positions) positions->push_back(log.Position());
    if (!log.ReadLine(line)) break;
    lines.push_back(line);
  }
  return lines;
}

std::string_view Field(std::string_view& in) {
  const size_t nul = in.find('\0');
  const std::string_view field = in.substr(0, nul);
  in.remove_prefix(nul == std::string_view::npos ? in.size() : nul + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string pattern(Field(in));
  const std::string marker(Field(in));
  const std::string text(in);
  const std::string& dir = fuzz::FreshDirectory();
  ConfigRun run;
  fuzz::Prepare(run, dir);
  const std::string logName = dir + "BBS.LOG";
  fuzz::PutFile(logName, text);

  const std::vector<std::string> plain = PlainLines(text);
  std::vector<char> memoryBuffer(1024), fileBuffer(1024 + size_t{data[0]} * 7);
  LogReader memory(memoryBuffer), file(fileBuffer);
  memory.OpenText(text);
  Check(file.Open(logName));
  std::vector<LogPosition> positions;
  Check(Rest(memory, &positions) == plain);
  Check(Rest(file) == plain);
  // Reading on from where a line starts.
  const size_t from = data[0] % (plain.size() + 1);
  Check(file.Seek(positions[from]));
  Check(Rest(file) == std::vector<std::string>(plain.begin() + static_cast<std::ptrdiff_t>(from), plain.end()));

  // The marker search, over the file and over memory.
  const bool searchable = !marker.empty() && marker.size() <= kLogLineCapacity &&
                          marker.find_first_of("\r\n") == std::string::npos;
  int count = 0;
  size_t behind = 0;  // lines up to the last one with the marker
  for (size_t k = 0; searchable && k < plain.size(); ++k) {
    if (plain[k].find(marker) == std::string::npos) continue;
    ++count;
    behind = k + 1;
  }
  const std::vector<std::string> after(plain.begin() + static_cast<std::ptrdiff_t>(behind), plain.end());
  for (LogReader* log : {&file, &memory}) {
    LogPosition position;
    Check(log->CountLinesContaining(marker, position) == count);
    Check(log->Seek(position));
    Check(Rest(*log) == after);
  }

  // The matchers on the first lines, the reader standing behind the line as when the log
  // is read call by call.
  const bool mayFail = pattern.substr(0, 60).find('!') != std::string::npos;
  for (size_t k = 0; k < plain.size() && k < 16; ++k) {
    const int code = RunEndCode([&] {
      Check(memory.Seek(positions[k + 1]));
      MatchLine(run, plain[k], pattern, memory);
      Check(memory.Seek(positions[k + 1]));
      const std::string user = MatchUserName(run, plain[k], pattern, memory);
      Check(text.find(user) != std::string::npos);
      Check(memory.Seek(positions[k + 1]));
      FileEntry upload;
      if (MatchUpload(run, plain[k], pattern, memory, upload)) Check(upload.name.size() <= 20);
    });
    Check(code == kRunDidNotEnd || (code == 36 && mayFail));
  }
  return 0;
}
