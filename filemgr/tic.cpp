// The TIC reader.
#include "filemgr/tic.h"

#include <array>

#include "config/address.h"
#include "config/files.h"
#include "config/text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace olvex {

namespace {

// Names the TicInfo member a value goes to. ReadTic loads the bytes, ParseTic splits them into
// lines, ReadLine finds the keyword in the table below, and Store converts the value according to
// this field.
enum class Field { kArea, kOrigin, kFrom, kFile, kDesc, kCrc, kPw, kRelease, kReplaces, kSource, kDate, kSize };

struct Keyword {
  std::string_view word;
  Field field;
};

// The words must be upper case, because EqualUpper raises only the text from the file. A new
// keyword needs an entry here, a larger array size and a case in Store.
constexpr std::array<Keyword, 12> kKeywords{{
    {"AREA", Field::kArea},         {"ORIGIN", Field::kOrigin}, {"FROM", Field::kFrom},
    {"FILE", Field::kFile},         {"DESC", Field::kDesc},     {"CRC", Field::kCrc},
    {"PW", Field::kPw},             {"RELEASE", Field::kRelease}, {"REPLACES", Field::kReplaces},
    {"SOURCE", Field::kSource},     {"DATE", Field::kDate},     {"SIZE", Field::kSize},
}};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Compares whole words: "Area" equals "AREA", but "AREADESC" does not, as the lengths differ.
bool EqualUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiUpper(text[i]) != upper[i]) return false;
  return true;
}

// An address value; a domain ("2:280/2@fidonet") is not part of the address.
NetAddress TicAddress(std::string_view value) {
  const size_t at = value.find('@');
  if (at != std::string_view::npos) value = value.substr(0, at);
  return ParseAddress(value, NetAddress{});
}

// Text is cut to its capacity before it is stored. Area, file, CRC and password are raised to
// upper case, so callers can compare them directly, as the outbound cleaning does with the file
// name; description, release, replaces and date keep their case. A repeated keyword overwrites the
// earlier value.
void Store(TicInfo& tic, Field field, std::string_view value) {
  switch (field) {
    case Field::kArea: tic.area = UpperCase(Cut(value, kTicAreaCapacity)); break;
    case Field::kOrigin: tic.origin = TicAddress(value); break;
    case Field::kFrom: tic.from = TicAddress(value); break;
    case Field::kFile: tic.file = UpperCase(Cut(value, kTicFileCapacity)); break;
    case Field::kDesc: tic.desc = Cut(value, kTicDescCapacity); break;
    case Field::kCrc: tic.crc = UpperCase(Cut(value, kTicCrcCapacity)); break;
    case Field::kPw: tic.pw = UpperCase(Cut(value, kTicPwCapacity)); break;
    case Field::kRelease: tic.release = Cut(value, kTicReleaseCapacity); break;
    case Field::kReplaces: tic.replaces = Cut(value, kTicFileCapacity); break;
    case Field::kSource: tic.source = TicAddress(value); break;
    case Field::kDate: tic.date = Cut(value, kTicDateCapacity); break;
    case Field::kSize: tic.size = TextToLong(value); break;
  }
}

// "File  ABC.ZIP " gives the word "File" and the value "ABC.ZIP". A line that begins with a blank
// has an empty word and matches nothing; unknown keywords are ignored as well. A keyword alone
// stores an empty value.
void ReadLine(TicInfo& tic, std::string_view line) {
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  const std::string_view word = line.substr(0, end);
  for (const Keyword& k : kKeywords) {
    if (EqualUpper(word, k.word)) {
      Store(tic, k.field, TrimBlanks(line.substr(end)));
      return;
    }
  }
}

}  // namespace

void ParseTic(std::span<const uint8_t> bytes, TicInfo& tic) {
  // Clears what an earlier TIC left, so a field without a line in this one keeps its default.
  tic = TicInfo{};
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    // Only the first kTicLineCapacity bytes are parsed, but pos moves to the real line end, so the
    // tail of a long line is never taken for a new keyword line.
    ReadLine(tic, text.substr(pos, std::min(end - pos, kTicLineCapacity)));
    pos = end;
    // For "Area X" CR LF, end is 6 and the next line starts at 8. Taking CR and LF together spares
    // an empty line between them.
    if (pos < text.size() && text[pos] == '\r') ++pos;  // CR, CR LF or LF
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
}

bool ReadTic(const std::string& path, TicInfo& tic) {
  // Reset before reading, so a failed read also leaves an empty record. True means only that the
  // file was read; callers must still check for fields they need, such as an empty file name.
  tic = TicInfo{};
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  ParseTic({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, tic);
  return true;
}

// Two dots in a row are refused anywhere, even in "A..B". The cast keeps bytes from 128 up from
// counting as negative and so being refused as control characters.
bool IsSafeTicName(std::string_view name) {
  if (!IsPlainName(name) || name.find("..") != std::string_view::npos) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

namespace {
// Only the part after the last dot counts: "A.TIC.BAK" gives "BAK". A name without a dot, or
// ending in one, gives an empty string.
std::string UpperExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : UpperCase(name.substr(dot + 1));
}
}  // namespace

bool IsTicName(std::string_view name) { return UpperExtension(name) == "TIC"; }

bool IsControlOrMailName(std::string_view name) {
  const std::string ext = UpperExtension(name);
  if (ext == "TIC" || ext == "ZIC" || ext == "PKT") return true;
  // "?" of a DOS mask matches one character or none at the end: "MO" counts as "MO?".
  if (ext.size() < 2 || ext.size() > 3) return false;
  // Only the first two letters are compared: "MO1" and "MOD" both match, while "MOVE" was already
  // turned away by its length.
  for (const char* day : {"MO", "TU", "WE", "TH", "FR", "SA", "SU"})
    if (ext.compare(0, 2, day) == 0) return true;
  return false;
}

}  // namespace olvex
