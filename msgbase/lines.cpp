// Message text lines: cutting texts into entries, word wrapping, reading text files.
#include "msgbase/lines.h"

#include <string>
#include <vector>

#include "config/files.h"
#include "config/output.h"
#include "platform/files.h"

namespace olvex {
namespace {

constexpr size_t kWrapWidth = 70;     // wrapped lines are at most this long
constexpr size_t kWrapLowest = 55;    // lowest position searched for a break character
constexpr size_t kTextLineLimit = 255;  // longest line read from a text file
// DOS gave the TextBuffer half of the largest free heap block, at most 51200 bytes. There is
// no DOS heap to measure here, so the buffer is always the cap.
constexpr size_t kTextBufferSize = 51200;

bool IsBreakChar(char c) { return c == ' ' || c == ',' || c == '.' || c == ':' || c == ';'; }

void AppendTo(const MessageRun& run, LineList& list, std::string_view text) {
  while (text.size() > kLineCapacity) {
    list.push_back({std::string(text.substr(0, kLineCapacity)), false, run.expand});
    text.remove_prefix(kLineCapacity);
  }
  list.push_back({std::string(text), run.hardReturn, run.expand});
}

// Reads the lines of an open text file through buf. CR LF, LF and CR end lines; a line is
// kept up to 255 characters and the rest of it is dropped; a Ctrl-Z ends the text as it
// did for DOS text files.
void ReadLines(MessageRun& run, LineList& list, File& file, std::vector<char>& buf) {
  std::string line;
  bool inLine = false;   // characters (or an empty line's end) seen since the last line end
  bool afterCr = false;  // the previous byte was a CR: an LF right after it is part of it
  for (;;) {
    const int64_t n = file.Read(buf.data(), static_cast<int64_t>(buf.size()));
    if (n <= 0) break;
    for (int64_t i = 0; i < n; ++i) {
      const char c = buf[static_cast<size_t>(i)];
      if (c == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = false;
      if (c == 0x1A) {
        if (inLine) AppendTo(run, list, line);
        return;
      }
      if (c == '\r' || c == '\n') {
        AppendTo(run, list, line);
        line.clear();
        inLine = false;
        afterCr = c == '\r';
        continue;
      }
      inLine = true;
      if (line.size() < kTextLineLimit) line += c;
    }
  }
  if (inLine) AppendTo(run, list, line);
}

}  // namespace

void AppendLine(MessageRun& run, LineList& list, std::string_view text) { AppendTo(run, list, text); }

void PrependLine(MessageRun& run, LineList& list, std::string_view text) {
  LineList front;
  AppendTo(run, front, text);
  list.insert(list.begin(), front.begin(), front.end());
}

void AppendWrapped(MessageRun& run, LineList& list, std::string_view text, int indent) {
  run.hardReturn = true;
  // An indent of 70 or more would leave no room for a character of the text on a
  // continuation line; it is held at 69 so that every line makes progress.
  const size_t pad = indent < 0 ? 0 : (indent > 69 ? 69 : static_cast<size_t>(indent));
  std::string rest(text);
  bool continuation = false;
  while (rest.size() > kWrapWidth) {
    // Highest position 70..55 (1-based) holding a break character; on a continuation line
    // the blanks of the indent do not count, or a large indent would never move on.
    const size_t lowest = continuation && pad + 1 > kWrapLowest ? pad + 1 : kWrapLowest;
    size_t p = kWrapWidth;
    for (size_t q = kWrapWidth; q >= lowest; --q) {
      if (IsBreakChar(rest[q - 1])) {
        p = q;
        break;
      }
    }
    AppendTo(run, list, std::string_view(rest).substr(0, p));
    rest.erase(0, p);
    const size_t firstNonBlank = rest.find_first_not_of(' ');
    rest.erase(0, firstNonBlank == std::string::npos ? rest.size() : firstNonBlank);
    if (!rest.empty()) rest.insert(0, pad, ' ');
    continuation = true;
  }
  if (!rest.empty()) AppendTo(run, list, rest);
}

void ReadTextFile(MessageRun& run, LineList& list, const std::string& name) {
  run.expand = true;
  // A reader that already holds the TextBuffer (a log reader sending a message that reads
  // an addressee list) keeps it; this file then gets a block of its own.
  const bool ownBuffer = run.textBuffer.empty();
  std::vector<char> nested;
  if (ownBuffer) AcquireTextBuffer(run);
  else nested.resize(kTextBufferSize);
  std::vector<char>& buf = ownBuffer ? run.textBuffer : nested;

  File file;
  std::string tried, reason;
  if (!OpenGivenFile(run, name, file, tried, reason)) {
    if (ownBuffer) ReleaseTextBuffer(run);
    ReportError(run, tried, kErrCouldNotOpen, reason);
  }
  ReadLines(run, list, file, buf);
  file.Close();
  if (ownBuffer) ReleaseTextBuffer(run);
}

size_t AcquireTextBuffer(MessageRun& run) {
  if (run.textBuffer.empty()) run.textBuffer.resize(kTextBufferSize);
  DebugLine(run, std::to_string(run.textBuffer.size()) + " bytes reserved for textbuffer");
  return run.textBuffer.size();
}

void ReleaseTextBuffer(MessageRun& run) {
  std::vector<char>().swap(run.textBuffer);
  DebugLine(run, "TextBuffer released");
}

}  // namespace olvex
