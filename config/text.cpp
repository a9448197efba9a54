// Texts and numbers as the records and messages write them.
#include "config/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace olvex {

namespace {

// Parses an optional sign and decimal digits after optional leading blanks, as Pascal's
// Val does; anything else in the text (trailing blanks included) makes it not a number.
bool ParseNumber(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // An empty text, blanks alone or a lone sign stops here, so at least one digit is needed.
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // The bound is hi + 1 so that the lowest value gets through: with hi 32767, "-32768" reaches
    // 32768 here and turns into -32768 below, while "32768" fails the range test after the loop.
    if (v > hi + 1) return false;  // far out of range; stop before overflowing
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  // Written on success only; a caller's variable keeps its old value when the text is refused.
  out = v;
  return true;
}

std::string Hex(uint32_t v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(static_cast<size_t>(digits), '0');
  // Fills from the right, four bits a digit, so leading places keep their '0': 0x1A in four digits
  // gives "001A".
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kDigits[v & 15];
  return s;
}

}  // namespace

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string Padded(std::string_view s, int width) {
  std::string r(s.substr(0, static_cast<size_t>(std::max(width, 0))));
  r.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

// Takes the first word off text and leaves the rest for the next call. Just one blank goes with
// the word: "a  b" gives "a" and leaves " b", whose blank the next call trims. An empty word means
// nothing was left.
std::string ExtractWord(std::string& text) {
  text = Trim(text);
  size_t blank = text.find(' ');
  std::string word;
  if (blank == std::string::npos) {
    word.swap(text);
  } else {
    word = text.substr(0, blank);
    text.erase(0, blank + 1);
  }
  return word;
}

std::string UnderscoresToBlanks(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c == '_') c = ' ';
  return r;
}

std::vector<std::string> SplitTextLines(std::string_view data) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\r' || c == '\n') {
      // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      lines.push_back(std::move(current));
      // A moved-from string has no promised contents, so it is emptied before the next line is
      // gathered.
      current.clear();
    } else if (c == 0x1A && i + 1 == data.size()) {
      break;  // DOS end-of-file mark
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

std::string BlanksToZeros(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c == ' ') c = '0';
  return r;
}

std::string IntToText(int64_t value, int width) {
  std::string s = std::to_string(value);
  // The width is a minimum: 7 in width 3 gives "  7", but 12345 in width 3 stays whole.
  if (width > 0 && s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string RealToText(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  // Rounded half away from zero, as Pascal's Str does.
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  // Scaling a huge value can overflow to infinity; the unrounded value is printed then.
  if (!std::isfinite(rounded)) rounded = value;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%*.*f", width < 0 ? 0 : (width > 300 ? 300 : width), decimals, rounded);
  return buf;
}

bool IsNumber(std::string_view s) {
  int64_t v;
  return ParseNumber(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v);
}

// Keeps the low eight bits: "300" gives 44 and "-1" gives 255. Text that is no number gives 0.
uint8_t TextToByte(std::string_view s) { return static_cast<uint8_t>(TextToLong(s) & 0xFF); }

int16_t TextToInt(std::string_view s) {
  int64_t v = 0;
  if (!ParseNumber(s, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), v)) return 0;
  return static_cast<int16_t>(v);
}

int32_t TextToLong(std::string_view s) {
  int64_t v = 0;
  if (!ParseNumber(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) return 0;
  return static_cast<int32_t>(v);
}

std::string HexByte(uint8_t v) { return Hex(v, 2); }
std::string HexWord(uint16_t v) { return Hex(v, 4); }
std::string HexLong(uint32_t v) { return Hex(v, 8); }

std::string HexText(uint32_t v) {
  std::string s = HexLong(v);
  size_t first = s.find_first_not_of('0');
  // Zero has no digit other than '0' to start from, so one is given back.
  return first == std::string::npos ? "0" : s.substr(first);
}

std::string GroupText(const ConfigRun& run, char group) {
  if (group == ' ') return "Undefined";
  if (static_cast<uint8_t>(group) == 254) return "NEW";
  std::string s = Cut(run.cfg.GroupName(group), 30);
  s.resize(30, ' ');
  return s;
}

std::string FlowText(int64_t currentDay, int64_t sinceDay, int64_t amount) {
  // A span of zero or negative days counts as one, which also keeps the division below from
  // dividing by zero.
  int64_t days = currentDay - sinceDay;
  if (days < 1) days = 1;
  // Scaled to 30 days: an amount of 100 over 10 days gives 300, shown as "(  300 K)".
  const double value = static_cast<double>(amount) / static_cast<double>(days) * 30.0;
  if (!(value > 0)) return "(No flow)";
  return "(" + RealToText(value, 5, 0) + " K)";
}

}  // namespace olvex
