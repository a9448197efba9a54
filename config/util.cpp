// Shared utilities: paths and file tests, the file move, clock and dates, texts and numbers,
// FidoNet addresses, CRC-32, external commands.
#include "config/util.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "config/output.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace olvex {

// Sunday comes first, at index 0. The months below start at index 0 as well, so a month numbered
// from 1 needs 1 taken off.
const char* const kDayAbbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthAbbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Parses an optional sign and decimal digits after optional leading blanks, as Pascal's
// Val does; anything else in the text (trailing blanks included) makes it not a number.
bool ParseNumber(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > hi + 1) return false;  // far out of range; stop before overflowing
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

std::string Hex(uint32_t v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kDigits[v & 15];
  return s;
}

// The directory part of a file name ("" for a bare name).
std::string DirectoryPart(std::string_view name) {
  // The separator stays on the result: "C:\A\X.TXT" gives "C:\A\". Without a separator a drive
  // prefix still counts, so "C:X.TXT" gives "C:".
  size_t p = name.find_last_of("\\/");
  if (p != std::string_view::npos) return std::string(name.substr(0, p + 1));
  if (name.size() >= 2 && name[1] == ':' && IsDriveLetter(name[0])) return std::string(name.substr(0, 2));
  return {};
}

}  // namespace

// ---- paths and files ----------------------------------------------------------------------

bool DirectoryExists(std::string& path) {
  // Tests a directory and also rewrites the caller's path: a path of 61 characters or more is
  // emptied and refused, and others come back with a separator at the end, which lets MoveFile
  // append a file name directly. An empty path means the current directory and counts as present.
  if (path.size() >= 61) {
    path.clear();
    return false;
  }
  if (path.empty()) return true;
  // Picked before the path is changed, so that the separator put back below suits the path as it
  // was given.
  const char sep = PathSeparator(path);
  const bool hadSeparator = IsSeparator(path.back());
  std::string test = path;
  if (hadSeparator) test.pop_back();
  bool present;
  if (test.empty()) {
    present = IsDirectory(path);  // the root "/" or "\"
  } else if (test.size() == 2 && test[1] == ':' && IsDriveLetter(test[0])) {
    // A bare drive is tested through the root it is mapped to; a letter without a root counts as
    // absent.
    const std::string root = DriveRoot(test[0]);
    present = !root.empty() && IsDirectory(root);
  } else {
    present = FileExists(test);
  }
  path = test;
  // A bare "C:" stays as it is, since "C:\" would name the root instead of the drive's current
  // directory. A path given with a separator gets it back, so "C:\" and "/" survive.
  if (hadSeparator || path.size() > 2) path += sep;
  return present;
}

std::string AddBackslash(std::string_view path) {
  std::string s(path);
  // An empty path stays empty: a lone separator would turn the current directory into the root.
  if (!s.empty() && !IsSeparator(s.back())) s += PathSeparator(s);
  return s;
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  // A name without wildcards is looked up (in any case) rather than searched for: a search
  // reads its whole directory.
  const std::string last = NameAfterLastSeparator(name);
  // What goes on to the search below: names with wildcards, "." and "..", names that end in a
  // separator (last is empty then) and a bare drive such as "C:".
  if (!last.empty() && last != "." && last != ".." && last.find_first_of("*?") == std::string::npos &&
      !(name.size() == 2 && name[1] == ':'))
    return PathExists(name);
  DirSearch search;
  DirEntry entry;
  return search.First(name, kAttrAll, entry);
}

// Tries the name as given, then behind the configuration directory when it is relative. After a
// failure, opened holds the last name tried and reason one line for each attempt, the form in
// which ReportError takes a reason. After a success, reason may still hold the line of a first
// attempt that failed, so it counts only when the result is false.
bool OpenGivenFile(const ConfigRun& run, std::string_view name, File& file, std::string& opened,
                   std::string& reason) {
  reason.clear();
  std::vector<std::string> names{std::string(name)};
  // The configuration directory stands in front of a relative name only: "/tmp/x.msg" or
  // "C:\\X.MSG" behind it would name nothing.
  if (!run.configDir.empty() && !IsRootedPath(name)) names.push_back(run.configDir + names[0]);
  for (const std::string& n : names) {
    opened = n;
    if (file.Open(n, File::kRead)) return true;
    // Saved at once, because the string work that follows may change errno.
    const int err = errno;
    if (!reason.empty()) reason += '\n';
    reason += PathReason(n, err);
  }
  return false;
}

int CountFiles(std::string_view mask) {
  if (mask.empty()) return 0;
  DirSearch search;
  DirEntry entry;
  int n = 0;
  for (bool ok = search.First(mask, kAttrAll, entry); ok; ok = search.Next(entry)) ++n;
  return n;
}

// The mask picks the directory entries and name is compared with each bare entry name, so a name
// with a directory in front would not match.
bool FileInDirectory(std::string_view mask, std::string_view name) {
  if (mask.empty()) return false;
  DirSearch search;
  DirEntry entry;
  // Names compare as DOS compares them: without regard to case.
  for (bool ok = search.First(mask, kAttrAll, entry); ok; ok = search.Next(entry))
    if (EqualNoCase(entry.name, name)) return true;
  return false;
}

bool HasExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  // A dot with a separator behind it belongs to a directory: "C:\A.B\FILE" has no extension. A dot
  // at the very end counts as one, so DefaultExtension leaves "FILE." alone.
  return name.find_first_of("\\/", dot) == std::string_view::npos;
}

std::string DefaultExtension(std::string_view name, std::string_view ext) {
  std::string s(name);
  if (!HasExtension(s)) {
    s += '.';
    s += ext;
  }
  return s;
}

std::string ForceExtension(std::string_view name, std::string_view ext) {
  std::string s(name);
  // Just the last extension goes: "A.TAR.GZ" forced to "ZIP" becomes "A.TAR.ZIP". HasExtension is
  // asked first so that a dot in a directory name is not taken for the start of one.
  if (HasExtension(s)) s.erase(s.rfind('.'));
  s += '.';
  s += ext;
  return s;
}

std::string NameAfterLastSeparator(std::string_view path) {
  size_t p = path.find_last_of("\\/");
  // Looks for separators only; "C:X.TXT" comes back whole, drive included.
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string DefaultListFile(std::string_view directory, uint8_t fileBaseType) {
  // Type 0 takes the given text itself as the list file, type 1 looks for FILES.BBS inside it, and
  // other types have no default, which the empty result says.
  if (fileBaseType == 0) return std::string(directory);
  if (fileBaseType == 1) return AddBackslash(directory) + "FILES.BBS";
  return {};
}

uint32_t CurrentPackedTime(const ConfigRun& run) {
  // The file system's idea of "now" (on a network, the server's), moved along with the
  // run's system clock; the clock itself when the current directory cannot be written.
  static constexpr const char* kProbe = "OLVEXTMP.TIM";
  uint32_t packed = 0;
  if (CreateEmptyFile(kProbe)) {
    bool ok = GetFileTime(kProbe, packed);
    // Removed before ok is looked at, so the probe file does not stay behind when its time could
    // not be read.
    RemoveFile(kProbe);
    if (ok) {
      if (run.sysclock.Offset() == 0) return packed;
      // A packed time is split into fields and cannot take an offset in seconds directly, so it
      // goes through a Unix time and back.
      std::time_t t = FromLocalTime(UnpackDosTime(packed)) + run.sysclock.Offset();
      return PackedFromUnix(t);
    }
  }
  return PackedFromUnix(run.sysclock.Now());
}

// Checks the directories, then the names, then renames within one file system or copies across
// two. The result code goes to MoveResultText, which takes the names from run.lastMove.
MoveResult MoveFile(ConfigRun& run, std::string destDir, std::string srcDir, std::string_view name,
                    bool keepSource) {
  MoveNames& names = run.lastMove;
  // Emptied first, so that an early return leaves no file names of an earlier move behind.
  names = MoveNames{};
  // Noted before DirectoryExists runs, which may empty or rewrite its argument; the message about
  // a missing directory can then still name it.
  names.sourceDir = Cut(srcDir, 100);
  names.destinationDir = Cut(destDir, 100);
  if (!DirectoryExists(destDir)) return kMoveNoDestinationDir;
  if (!DirectoryExists(srcDir)) return kMoveNoSourceDir;
  // Compared after DirectoryExists has settled the trailing separators, so "C:\A" and "C:\A\"
  // count as the same. The file is not looked for in this case, and two empty paths end here too.
  if (srcDir == destDir) return kMoved;
  // Reached with an empty destination only when the source directory is not empty.
  if (destDir.empty()) return kMoveNoDestination;

  const std::string source = FullPath(srcDir + std::string(name));
  const std::string dest = FullPath(destDir + std::string(name));
  names.sourceFile = Cut(source, 100);
  names.destinationFile = Cut(dest, 100);
  if (!FileExists(source)) return kMoveNoSource;
  if (FileExists(dest)) return kMoveTargetExists;

  // A rename would take the source away, so a move that keeps it goes straight to the copy.
  if (!keepSource && SameFileSystem(source, destDir)) {
    // Never replaces a file that appeared at the destination in the meantime.
    if (RenameNoReplace(source, dest)) return kMoved;
    // Only a rename across file systems is worth a copy; other failures, a target that has just
    // appeared among them, end the move. errno has to be read before another call can change it.
    if (errno != EXDEV) return kMoveFailed;
    // A mount point in between after all: copy instead.
  }

  File in;
  if (!in.Open(source, File::kRead)) return kMoveCannotOpen;
  const int64_t size = in.Size();
  in.Close();
  const int64_t free = FreeSpaceOf(destDir);
  // A negative figure means the free space is not known; the copy is tried then. A file that fits
  // exactly is let through.
  if (free >= 0 && free < size) return kMoveNoSpace;
  // The copy keeps the time stamp, appears whole and is flushed to disk before the source
  // goes; an existing target is never replaced.
  if (!CopyFileBlocks(source, dest)) return kMoveFailed;
  // Done only after the copy has succeeded, so a failed copy leaves the source in place.
  if (!keepSource) RemoveFile(source);
  return kMoved;
}

std::string MoveResultText(const ConfigRun& run, uint8_t code) {
  // These are the names of the latest MoveFile, so the text has to be asked for before the next
  // move replaces them.
  const MoveNames& n = run.lastMove;
  switch (code) {
    case kMoved: return "Ok";
    case kMoveNoDestination: return "No destination path given";
    case kMoveNoSpace: return "Not enough free space on destination drive";
    case kMoveCannotOpen: return "Could not open " + n.sourceFile;
    case kMoveNoSource: return n.sourceFile + " does not exist";
    case kMoveFailed: return "Could not move " + n.sourceFile + " to " + n.destinationFile;
    case kMoveTargetExists: return n.sourceFile + " exists in " + n.destinationDir;
    case kMoveNoSourceDir: return n.sourceDir + " does not exist";
    case kMoveNoDestinationDir: return n.destinationDir + " does not exist";
    default: return "Unknown";
  }
}

// ---- clock and dates ----------------------------------------------------------------------

RunClock ClockFromLocal(const LocalTime& t) {
  RunClock c;
  c.year = t.year;
  c.month = t.month;
  c.day = t.day;
  c.weekday = t.weekday;
  c.hour = t.hour;
  c.minute = t.minute;
  c.second = t.second;
  c.packed = PackDosTime(t);
  int64_t days = static_cast<int64_t>(t.year - 1970) * 365;
  // Each fourth year adds a leap day, which matches the calendar from 1970 to 2099. Up to the
  // start of 2024 this makes 54 * 365 + 13 = 19723 days.
  for (int y = 1970; y < t.year; ++y)
    if (y % 4 == 0) ++days;
  if (t.month >= 1 && t.month <= 12) days += kDaysBeforeMonth[t.month - 1];
  // The leap day of the year itself has passed only from March on.
  if (t.month > 2 && t.year % 4 == 0) ++days;
  days += t.day - 1;
  c.seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  // Day 19723 gives 20, as 323 * 61 is 19703.
  int64_t stamp = (c.seconds / 86400) % 61;
  // The remainder takes the sign of the dividend in C++, so a day before 1970 gives a negative
  // one: -1 becomes 60.
  if (stamp < 0) stamp += 61;
  c.dayStamp = static_cast<uint8_t>(stamp);
  return c;
}

RunClock ReadClock(const SystemClock& sys) {
  RunClock c = ClockFromLocal(sys.NowLocal());
  c.live = true;
  return c;
}

void RefreshClock(ConfigRun& run) {
  // A clock built by ClockFromLocal alone has live false and keeps its moment; ReadClock is what
  // sets the flag.
  if (!run.clock.live) return;
  const RunClock now = ReadClock(run.sysclock);
  // Moves forward only: when the system clock is set back, the run's clock waits until real time
  // has caught up, so its times do not run backwards.
  if (now.seconds > run.clock.seconds) run.clock = now;
}

std::string TimeText(const ConfigRun& run) {
  // Asks the system clock rather than run.clock, so the text does not depend on the last
  // RefreshClock.
  LocalTime t = run.sysclock.NowLocal();
  // IntToText pads with a blank and BlanksToZeros turns it into a zero: five past nine is "09:05".
  return BlanksToZeros(IntToText(t.hour, 2)) + ":" + BlanksToZeros(IntToText(t.minute, 2));
}

std::string DateText(const ConfigRun& run) {
  LocalTime t = run.sysclock.NowLocal();
  // The order is month, day, year, the year in two digits: 7 March 1995 gives "03-07-95".
  return BlanksToZeros(IntToText(t.month, 2)) + "-" + BlanksToZeros(IntToText(t.day, 2)) + "-" +
         BlanksToZeros(IntToText(t.year % 100, 2));
}

std::string PackedDateText(uint32_t packed) {
  // The date is the upper half of the packed value: seven bits of years since 1980, four of month,
  // five of day. The time in the lower 16 bits is not looked at.
  const int year = static_cast<int>((packed >> 25) & 0x7F) + 1980;
  const int month = static_cast<int>((packed >> 21) & 0x0F);
  const int day = static_cast<int>((packed >> 16) & 0x1F);
  return BlanksToZeros(IntToText(month, 2)) + "-" + BlanksToZeros(IntToText(day, 2)) + "-" +
         std::to_string(year);
}

uint32_t EzycomDateToPacked(uint16_t word) {
  LocalTime t;
  // Same layout as the date half of a packed time, but month and day count from 0, so the word 0
  // is 1 January 1980.
  t.year = (word >> 9) + 1980;
  t.month = ((word >> 5) & 15) + 1;
  t.day = (word & 31) + 1;
  t.hour = t.minute = t.second = 0;
  return PackDosTime(t);
}

uint16_t PackedToEzycomDate(uint32_t packed) {
  const uint32_t year = (packed >> 25) & 127;
  // A month or day of 0 (no date at all, or a damaged one) counts as the first, so that
  // month - 1 and day - 1 cannot borrow from the year.
  uint32_t month = (packed >> 21) & 15, day = (packed >> 16) & 31;
  if (month == 0) month = 1;
  if (day == 0) day = 1;
  // The reverse of EzycomDateToPacked, with the time dropped. 15 March 1995 gives 15 * 512 + 2 *
  // 32 + 14 = 7758.
  return static_cast<uint16_t>((year << 9) + ((month - 1) << 5) + (day - 1));
}

// ---- texts and numbers --------------------------------------------------------------------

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
  // Fills a short text; a long one was already cut by the line above. A negative width counts as 0
  // and gives an empty text.
  r.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string ExtractWord(std::string& text) {
  text = Trim(text);
  size_t blank = text.find(' ');
  std::string word;
  if (blank == std::string::npos) {
    // The last word takes the whole text, and the swap leaves the caller's text empty, which ends
    // a loop over words.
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
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      lines.push_back(std::move(current));
      current.clear();
    } else if (c == 0x1A && i + 1 == data.size()) {
      break;  // DOS end-of-file mark
    } else {
      current += c;
    }
  }
  // The contents "a\nb" give two lines and so do "a\nb\n": a line end at the very end does not
  // start another line.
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
  if (width > 0 && s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string RealToText(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  // Rounded half away from zero, as Pascal's Str does.
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  if (!std::isfinite(rounded)) rounded = value;
  char buf[400];
  // The buffer holds the longest result: the largest double has 309 digits before the point, to
  // which a sign, the point and at most 15 decimals are added, and the width is held to 300.
  std::snprintf(buf, sizeof buf, "%*.*f", width < 0 ? 0 : (width > 300 ? 300 : width), decimals, rounded);
  return buf;
}

bool IsNumber(std::string_view s) {
  int64_t v;
  return ParseNumber(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v);
}

uint8_t TextToByte(std::string_view s) { return static_cast<uint8_t>(TextToLong(s) & 0xFF); }

int16_t TextToInt(std::string_view s) {
  int64_t v = 0;
  // Out of range gives 0, not a cut value: "40000" becomes 0. IsNumber tells a real zero from a
  // refused text, but it tests the 32-bit range.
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
  return first == std::string::npos ? "0" : s.substr(first);
}

// ---- addresses ----------------------------------------------------------------------------

std::string AddressText(const NetAddress& a, bool withPoint) {
  std::string s = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  // Point 0 is left out even when points are wanted: "2:280/5", but "2:280/5.1" for point 1.
  if (withPoint && a.point != 0) s += "." + std::to_string(a.point);
  return s;
}

NetAddress ParseAddress(std::string_view text, const NetAddress& def) {
  std::string rest = Trim(text);
  if (rest.empty()) return def;
  // Parts that the text leaves out keep the default's values: "280/5" with the default 2:100/1.3
  // gives 2:280/5.3.
  NetAddress a = def;
  size_t p = rest.find(':');
  if (p != std::string::npos) {
    // A part that is present but no number becomes 0, not the default's value.
    a.zone = TextToInt(Trim(rest.substr(0, p)));
    rest.erase(0, p + 1);
  }
  p = rest.find('/');
  if (p != std::string::npos) {
    a.net = TextToInt(Trim(rest.substr(0, p)));
    rest.erase(0, p + 1);
  }
  p = rest.find('.');
  // Without a dot, p is npos and the whole rest is the node.
  std::string node = Trim(rest.substr(0, p));
  // An empty node ("2:280/" or the point shorthand ".1") is missing: the default's.
  if (!node.empty()) a.node = TextToInt(node);
  if (p != std::string::npos) a.point = TextToInt(Trim(rest.substr(p + 1)));
  return a;
}

bool AddressesDiffer(const NetAddress& a, const NetAddress& b) { return !(a == b); }

// Picks which of our addresses to use for a destination. A number other than 0 is a choice already
// made and comes back unchecked; 0 asks for the closest entry.
int ClosestAddress(const ConfigRun& run, int number, const NetAddress& destination) {
  if (number != 0) return number;
  int best = 1, bestScore = 0;
  for (int i = 1; i <= 10; ++i) {
    const AddressEntry e = run.cfg.Address(i);
    if (e.empty()) continue;  // an unused entry is no address of ours
    // Net counts only within the same zone and node only within the same net, so equal numbers
    // elsewhere add nothing. Points are not compared.
    int score = 0;
    if (e.address.zone == destination.zone) {
      score = 1;
      if (e.address.net == destination.net) {
        score = 2;
        if (e.address.node == destination.node) score = 3;
      }
    }
    // Strictly greater, so the lowest-numbered entry wins a tie. With no zone in common, the
    // result stays 1.
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

// ---- other --------------------------------------------------------------------------------

std::string GroupText(const ConfigRun& run, char group) {
  if (group == ' ') return "Undefined";
  if (static_cast<uint8_t>(group) == 254) return "NEW";
  std::string s = Cut(run.cfg.GroupName(group), 30);
  // A group name is filled out to 30 characters, but the two fixed texts above come back at their
  // own length.
  s.resize(30, ' ');
  return s;
}

std::string FlowText(int64_t currentDay, int64_t sinceDay, int64_t amount) {
  int64_t days = currentDay - sinceDay;
  if (days < 1) days = 1;
  const double value = static_cast<double>(amount) / static_cast<double>(days) * 30.0;
  // Zero and negative amounts both count as no flow.
  if (!(value > 0)) return "(No flow)";
  return "(" + RealToText(value, 5, 0) + " K)";
}

std::string RecipientText(std::string_view name, const NetAddress& a, uint16_t flags) {
  std::string s = name.empty() ? std::string("Sysop") : std::string(name);
  s += ",";
  s += AddressText(a, true);
  s += ";";
  static const char* kLetters = "CHPDI";
  // Bit 0 is skipped. Bits 1 to 5 give a letter each, bits 6 to 10 the byte 254 and bit 11 a 'K',
  // so flags 0x0802 end the text with "CK".
  for (int bit = 1; bit <= 11; ++bit) {
    if (!((flags >> bit) & 1)) continue;
    if (bit <= 5) s += kLetters[bit - 1];
    else if (bit <= 10) s += '\xFE';
    else s += 'K';
  }
  return s;
}

// The register returned can be passed in again with the next block, so data may be summed in
// pieces; any starting value or final inversion is up to the caller.
uint32_t Crc32Update(uint32_t reg, const void* bytes, size_t count) {
  // Crc32Bytes inverts on the way in and out, as zlib does; undo both for the bare update.
  return ~Crc32Bytes(~reg, bytes, count);
}

bool InitSwapping(ConfigRun& run, int64_t size, const std::string& swapFileName) {
  // Nothing is swapped on this system; the swap file is created so that its presence
  // still shows the state, and external programs simply run.
  if (run.swapReady || size <= 0 || swapFileName.empty()) return false;
  const std::string full = FullPath(swapFileName);
  std::string dir = DirectoryPart(full);
  if (dir.empty()) dir = CurrentDirectory();
  const int64_t free = FreeSpaceOf(dir);
  // Refuses an unknown (negative) free space as well, as size is above 0 here.
  if (free <= size) return false;
  if (!CreateEmptyFile(full)) return false;
  // Set only once the file exists; EndSwapping relies on this to remove the file created here, and
  // RunExternal to start programs at all.
  run.swapReady = true;
  run.swapFile = full;
  return true;
}

void EndSwapping(ConfigRun& run) {
  // Makes a second call, or one without a successful InitSwapping, do nothing.
  if (!run.swapReady) return;
  RemoveFile(run.swapFile);
  run.swapReady = false;
  run.swapFile.clear();
}

int RunExternal(ConfigRun& run, const std::string& program, const std::vector<std::string>& args) {
  // Without a successful InitSwapping before it, the program is not started and run.lastExitCode
  // keeps its old value.
  if (!run.swapReady) return 1;
  int exitCode = 0;
  const int rc = RunProgram(program, args, exitCode);
  // Two results are kept apart: rc tells whether the program could be run, exitCode what it ended
  // with. A failed start leaves the exit code of the previous command in place.
  if (rc == 0) run.lastExitCode = exitCode;
  return rc;
}

}  // namespace olvex
