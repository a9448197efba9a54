// Macro expansion of message texts and the line formats of file reports.
#include "compose/macros.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "compose/announce.h"
#include "compose/writer.h"
#include "config/address.h"
#include "config/clock.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "filebase/filebase.h"
#include "msgbase/lines.h"
#include "platform/files.h"

namespace olvex {

const std::array<const char*, kMacroSlots> kMacroNames = {
    "BOARDNAME",          "CARBONCOPIESTHISWEEK", "CARBONCOPIESTODAY", "DAY",
    "DESC",               "DRIVESIZE",            "EXPORTEDTHISWEEK",  "EXPORTEDTODAY",
    "FILEKB",             "FILENAME",             "FILESIZE",          "FIRSTFROM",
    "FIRSTSYS",           "FIRSTTO",              "FORWARDEDTHISWEEK", "FORWARDEDTODAY",
    "FREE",               "FROMADDRESS",          "FROMNAME",          "FROM3DADDRESS",
    "SUBJECT",            "ORGTONAME",            "ORGTOADDRESS",      "IMPORTEDTHISWEEK",
    "IMPORTEDTODAY",      "KBDRIVESIZE",          "KBFREE",            "KBNEWFILES",
    "KBUPLOADEDFILES",    "LASTFROM",             "LASTDAY",           "LASTMONTH",
    "LASTSTRMONTH",       "LASTSYS",              "LASTTO",            "LASTYEAR",
    "LOCALFOLDER",        "MAGICNAME",            "MONTH",             "NEWFILES",
    "NEWTICKS",           "NEWSIZEKBTHISWEEK",    "NEWSIZEKBTODAY",    "NEWSIZETHISWEEK",
    "NEWSIZETODAY",       "NRFILESTHISWEEK",      "NRFILESTODAY",      "NRNEWFILES",
    "NRREQFILES",         "NRUPLOADEDFILES",      "PFREE",             "PW",
    "REQUESTSTHISWEEK",   "REQUESTSTODAY",        "REQFILES",          "REQMASK",
    "STRDAY",             "STRMONTH",             "LIST:",             "MBDRIVESIZE",
    "SIZENEWFILES",       "SIZEUPLOADEDFILES",    "SYSNAME",           "THANKYOUTHISWEEK",
    "THANKYOUTODAY",      "TOADDRESS",            "TONAME",            "TO3DADDRESS",
    "",                   "",                     "TOTALTHISWEEK",     "TOTALTODAY",
    "",                   "UPLOADEDFILES",        "VAR",               "VERSION",
    "WELCOMETHISWEEK",    "WELCOMETODAY",         "YEAR",              "GROUPNAME",
    "MBFREE",             "NRNEWTICKS",           "KBNEWTICKS",        "SIZENEWTICKS",
};

namespace {

using SR = StatisticsRecord;

std::string Num(int64_t v) { return std::to_string(v); }

// Name up to its first blank, and what follows that blank.
std::string FirstWord(const std::string& s) {
  size_t p = s.find(' ');
  return p == std::string::npos ? s : s.substr(0, p);
}
std::string LastWords(const std::string& s) {
  size_t p = s.find(' ');
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string Counter(const ComposeRun& run, size_t offset, bool week, int64_t divisor = 1) {
  return Num(static_cast<int64_t>(run.stats.Get(offset + (week ? SR::kWeek : 0))) / divisor);
}

bool HasMember(const ComposeRun& run, int m) { return run.opts.runSet.Has(m); }

// Size of the attached file: a directory search for the subject text.
int64_t AttachedFileSize(const ComposeRun& run) {
  std::vector<DirEntry> found = ListDirectory(run.msg.subject, kAttrAll);
  return found.empty() ? 0 : found.front().size;
}

std::string MonthNameOf(const ComposeRun& run, int month) {
  return (month >= 1 && month <= 12) ? run.cfg.MonthName(month) : std::string();
}

int64_t UploadedBytes(const ComposeRun& run) {
  int64_t sum = 0;
  for (const FileEntry& f : run.macros.uploadedFiles) sum += f.size;
  return sum;
}

// The value of a plain macro.
std::string PlainValue(ComposeRun& run, int slot) {
  const OutgoingMessage& m = run.msg;
  const MacroValues& v = run.macros;
  const bool attached = m.letters.find('F') != std::string::npos;
  const bool netOrEcho = IsNetmail(run) || IsEchomail(run);
  const bool netmail = IsNetmail(run);
  switch (slot) {
    case 1: return run.cfg.BoardName();
    case 2: return Counter(run, SR::kCarbonCopies, true);
    case 3: return Counter(run, SR::kCarbonCopies, false);
    case 4: return Num(run.clock.day);
    case 5: return HasMember(run, kMemMagic) ? v.magicDescription : std::string();
    case 7: return Counter(run, SR::kExported, true);
    case 8: return Counter(run, SR::kExported, false);
    case 9: return attached ? Num(AttachedFileSize(run) / 1024) : std::string();
    case 10: return attached ? NameAfterLastSeparator(m.subject) : std::string();
    case 11: return attached ? Num(AttachedFileSize(run)) : std::string();
    case 12: return FirstWord(m.senderName);
    case 13: return FirstWord(run.cfg.SysopName());
    case 14: return FirstWord(m.addresseeText);
    case 15: return Counter(run, SR::kForwarded, true);
    case 16: return Counter(run, SR::kForwarded, false);
    case 18: return netOrEcho ? AddressText(OwnAddress(run), true) : std::string();
    case 19: return m.senderName;
    case 20: return netOrEcho ? AddressText(OwnAddress(run), false) : std::string();
    case 21: return m.subject;
    case 22: return v.orgToName;
    case 23: return AddressText(v.orgToAddress, true);
    case 24: return Counter(run, SR::kImported, true);
    case 25: return Counter(run, SR::kImported, false);
    case 28: return run.newFilesUsed ? Num(v.newFilesBytes / 1024) : std::string();
    case 29: return HasMember(run, kMemUploads) ? Num(UploadedBytes(run) / 1024) : std::string();
    case 30: return LastWords(m.senderName);
    case 31: return Num(m.lastDay);
    case 32: return Num(m.lastMonth);
    case 33: return MonthNameOf(run, m.lastMonth);
    case 34: return LastWords(run.cfg.SysopName());
    case 35: return LastWords(m.addresseeText);
    case 36: return Num(m.lastYear);
    case 37: return HasMember(run, kMemForwardLocal) ? v.localFolder : std::string();
    case 38: return HasMember(run, kMemMagic) ? v.magicName : std::string();
    case 39: return Num(run.clock.month);
    case 42: return Counter(run, SR::kNewBytes, true, 1024);
    case 43: return Counter(run, SR::kNewBytes, false, 1024);
    case 44: return Counter(run, SR::kNewBytes, true);
    case 45: return Counter(run, SR::kNewBytes, false);
    case 46: return Counter(run, SR::kNewFiles, true);
    case 47: return Counter(run, SR::kNewFiles, false);
    case 48: return run.newFilesUsed ? Num(v.newFilesCount) : std::string();
    case 49: return HasMember(run, kMemRequests) ? Num(v.requestFileCount) : std::string();
    case 50:
      return HasMember(run, kMemUploads) ? Num(static_cast<int64_t>(v.uploadedFiles.size()))
                                         : std::string();
    case 52: return v.password;
    case 53: return Counter(run, SR::kRequests, true);
    case 54: return Counter(run, SR::kRequests, false);
    case 56: return HasMember(run, kMemRequests) ? v.searchMask : std::string();
    case 57: return run.cfg.DayName(run.clock.weekday >= 0 && run.clock.weekday <= 6 ? run.clock.weekday : 0);
    case 58: return MonthNameOf(run, run.clock.month);
    case 61: return run.newFilesUsed ? Num(v.newFilesBytes) : std::string();
    case 62: return HasMember(run, kMemUploads) ? Num(UploadedBytes(run)) : std::string();
    case 63: return run.cfg.SysopName();
    case 64: return Counter(run, SR::kThankYou, true);
    case 65: return Counter(run, SR::kThankYou, false);
    case 66: return netmail ? AddressText(m.destination, true) : std::string();
    case 67: return m.addresseeText;
    case 68: return netmail ? AddressText(m.destination, false) : std::string();
    case 71: return Counter(run, SR::kTotal, true);
    case 72: return Counter(run, SR::kTotal, false);
    case 76: return kVersionText;
    case 77: return Counter(run, SR::kWelcome, true);
    case 78: return Counter(run, SR::kWelcome, false);
    case 79: return Num(run.clock.year);
    case 82: return run.newTicksUsed ? Num(v.newTicksCount) : std::string();
    case 83: return run.newTicksUsed ? Num(v.newTicksBytes / 1024) : std::string();
    case 84: return run.newTicksUsed ? Num(v.newTicksBytes) : std::string();
    default: return {};
  }
}

bool IsDiskMacro(int slot) {
  switch (slot) {
    case kSlotDriveSize: case kSlotKbDriveSize: case kSlotMbDriveSize:
    case kSlotFree: case kSlotKbFree: case kSlotMbFree: case kSlotPFree:
      return true;
    default:
      return false;
  }
}

// The value of a disk macro for drive letter and width (the parameters already checked).
std::string DiskValue(int slot, char letter, int width) {
  switch (slot) {
    case kSlotDriveSize: return IntToText(DriveSize(letter), width);
    case kSlotKbDriveSize: return IntToText(DriveSize(letter) / 1024, width);
    case kSlotMbDriveSize: return IntToText(DriveSize(letter) / 1048576, width);
    case kSlotFree: return IntToText(DriveFree(letter), width);
    case kSlotKbFree: return IntToText(DriveFree(letter) / 1024, width);
    case kSlotMbFree: return IntToText(DriveFree(letter) / 1048576, width);
    default: {  // PFREE
      const int64_t size = DriveSize(letter);
      const int64_t free = DriveFree(letter);
      // A drive that reports no size at all (some pseudo file systems do) counts as 0%
      // instead of dividing by zero.
      const int64_t percent =
          size == 0 ? 0
                    : static_cast<int64_t>(std::llround(static_cast<double>(free) /
                                                        static_cast<double>(size) * 100.0));
      return IntToText(percent, width);
    }
  }
}

// Macros whose values are names, subjects, masks and descriptions that may come from other
// systems or from callers (a user of the BBS, the sender of a request, a received message,
// a file's name or description): their values are inserted literally and never searched for
// macros again.
bool InsertsOutsideText(int slot) {
  switch (slot) {
    case 5: case 10: case 12: case 14: case 19: case 21: case 22: case 30: case 35: case 56: case 67:
      return true;
    default:
      return false;
  }
}

// A working line with a mark for each character that was inserted as outside text.
struct WorkLine {
  std::string& text;
  std::string literal;  // '\1' for a character of outside text, '\0' otherwise

  explicit WorkLine(std::string& t) : text(t), literal(t.size(), '\0') {}

  // The character at i, or '\0' when there is none or it is outside text (which never
  // counts as a macro's parameter).
  char At(size_t i) const { return i < text.size() && !literal[i] ? text[i] : '\0'; }

  // Replaces count characters at pos by value, keeping the line within its capacity.
  void Substitute(size_t pos, size_t count, std::string_view value, bool outside = false) {
    count = std::min(count, text.size() - pos);
    text.replace(pos, count, value);
    literal.replace(pos, count, value.size(), outside ? '\1' : '\0');
    if (text.size() > kExpandLineCapacity) {
      text.resize(kExpandLineCapacity);
      literal.resize(kExpandLineCapacity);
    }
  }

  // After a list macro changed the line: what it left is the end of the line.
  void Resync() {
    literal.erase(0, literal.size() - std::min(literal.size(), text.size()));
    literal.resize(text.size(), '\0');
  }

  // The line as FindMacro sees it: outside text blanked out.
  std::string Searchable() const {
    std::string s = text;
    for (size_t i = 0; i < s.size(); ++i) {
      if (literal[i]) s[i] = '\0';
    }
    return s;
  }
};

// Keeps the n newest files in their list order. The oldest go first: the smallest date as a
// signed number, and among equal dates the one listed last; so the files kept are the n
// greatest by (date, listed earlier). One pass with a heap of n: O(m log n).
void KeepNewest(std::vector<FileEntry>& files, size_t n) {
  if (files.size() <= n) return;
  using Key = std::pair<int32_t, ptrdiff_t>;  // date, minus the place in the list
  std::priority_queue<Key, std::vector<Key>, std::greater<Key>> newest;  // the least on top
  for (size_t i = 0; i < files.size(); ++i) {
    newest.emplace(static_cast<int32_t>(files[i].date), -static_cast<ptrdiff_t>(i));
    if (newest.size() > n) newest.pop();
  }
  std::vector<bool> kept(files.size(), false);
  for (; !newest.empty(); newest.pop()) kept[static_cast<size_t>(-newest.top().second)] = true;
  size_t out = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!kept[i]) continue;
    if (out != i) files[out] = std::move(files[i]);
    ++out;
  }
  files.resize(out);
}

// LIST:dir[,n] — the files of a directory's file list in the %List format.
void ListMacro(ComposeRun& run, WorkLine& work, size_t pos, ExpandContext& ctx) {
  // The parameter is the text after "%LIST:", up to any outside text.
  std::string& line = work.text;
  size_t end = pos + 6;
  while (end < line.size() && !work.literal[end]) ++end;
  std::string rest = UpperCase(line.substr(pos + 6, end - (pos + 6)));
  line.clear();  // the whole line gives way to the list, an empty line follows it
  std::string dir, countText;
  bool haveCount = false;
  size_t comma = rest.find(',');
  if (comma != std::string::npos) {
    dir = Trim(rest.substr(0, comma));
    countText = Trim(rest.substr(comma + 1));
    haveCount = true;
  } else {
    dir = Trim(rest);
  }
  dir = AddBackslash(dir);
  std::vector<FileEntry> files =
      ScanArea(run, dir, dir + "FILES.BBS", 0, "*.*", kNoDateLimit, false);
  if (haveCount) {
    const int32_t n = TextToLong(countText);
    if (n >= 0) KeepNewest(files, static_cast<size_t>(n));
  }
  const bool addPrivate = run.cfg.SwitchOn(kSwAddPrivateFiles);
  const std::string format = run.cfg.Text(cfg::kListFormat, 60);
  for (const FileEntry& f : files) {
    if (f.description.empty() && !addPrivate) continue;
    FormatEntry(run, format, f, NetAddress{}, "", *ctx.target);
  }
}

// Name of macro slot 1..kMacroSlots, without its '%'.
const char* MacroName(int slot) { return kMacroNames[ZeroBased(slot)]; }

}  // namespace

int FindMacro(std::string_view line, size_t& pos) {
  const std::string upper = UpperCase(line);
  for (int slot = 1; slot <= kMacroSlots; ++slot) {
    const char* name = MacroName(slot);
    if (!*name) continue;
    size_t p = upper.find(std::string("%") + name);
    if (p != std::string::npos) {
      pos = p;
      return slot;
    }
  }
  return 0;
}

void ExpandLine(ComposeRun& run, std::string& line, ExpandContext& ctx) {
  if (line.size() > kExpandLineCapacity) line.resize(kExpandLineCapacity);
  WorkLine work(line);
  int substitutions = 0;
  size_t pos = 0;
  while (int slot = FindMacro(work.Searchable(), pos)) {
    if (substitutions >= kMaxSubstitutionsPerLine) {
      const std::string text = "Macro expansion of line " + std::to_string(ctx.lineNumber) +
                               " stopped after " + std::to_string(substitutions) +
                               " substitutions";
      ScreenLine(run, Marked(text));
      Log(run, 1, text);
      return;
    }
    ++substitutions;
    const size_t nameLen = std::string_view(MacroName(slot)).size() + 1;  // with '%'
    const size_t after = pos + nameLen;
    if (IsDiskMacro(slot)) {
      const char letter = work.At(after);
      if (letter < 'A' || letter > 'Z') {
        ReportError(run, std::string(letter ? 1 : 0, letter) + " (Line " +
                             std::to_string(ctx.lineNumber) + ")", kErrBadDrive);
      }
      const char digit = work.At(after + 1);
      if (digit < '0' || digit > '9') {
        ReportError(run, std::string(digit ? 1 : 0, digit) + " (Line " +
                             std::to_string(ctx.lineNumber) + ")", kErrBadDiskPositions);
      }
      const int width = digit == '0' ? 10 : digit - '0';
      work.Substitute(pos, nameLen + 2, DiskValue(slot, letter, width));
      continue;
    }
    const bool listMacro = slot == kSlotNewFiles || slot == kSlotNewTicks ||
                           slot == kSlotUploadedFiles || slot == kSlotReqFiles ||
                           slot == kSlotList;
    if (slot == kSlotNewFiles || slot == kSlotNewTicks) {
      // These lists drop what stood before the macro; it goes first, so that they meet the
      // macro itself at the start and never a copy of its name inside outside text.
      work.Substitute(0, pos, "");
      pos = 0;
    }
    switch (slot) {
      case kSlotVar: {
        const char d = work.At(after);
        std::string value = (d >= '0' && d <= '9') ? run.opts.vars[static_cast<size_t>(d - '0')] : std::string();
        work.Substitute(pos, nameLen + (d ? 1 : 0), value);
        break;
      }
      case kSlotGroupName: {
        char g = work.At(after);
        const size_t count = nameLen + (g ? 1 : 0);
        g = AsciiUpper(g);
        std::string value = ((g >= '0' && g <= '9') || (g >= 'A' && g <= 'Z'))
                                ? run.cfg.GroupName(g)
                                : std::string();
        work.Substitute(pos, count, value);
        break;
      }
      case kSlotNewFiles:
        NewFilesMacro(run, line, ctx);
        break;
      case kSlotNewTicks:
        NewTicksMacro(run, line, ctx);
        break;
      case kSlotUploadedFiles:
        if (HasMember(run, kMemUploads)) {
          line.clear();
          ctx.lineTaken = true;
          const std::string format = run.cfg.Text(cfg::kUploadedFilesFormat, 60);
          for (const FileEntry& f : run.macros.uploadedFiles) {
            FormatEntry(run, format, f, NetAddress{}, "", *ctx.target);
          }
        } else {
          work.Substitute(pos, nameLen, "");
        }
        break;
      case kSlotReqFiles:
        if (HasMember(run, kMemRequests)) {
          line.clear();
          if (run.macros.requestFileCount == 0) {
            AppendLine(run, *ctx.target, "No files found.");  // the emptied line follows
          } else {
            for (const MessageLine& l : run.macros.requestLines) ctx.target->push_back(l);
            ctx.lineTaken = true;
          }
        } else {
          work.Substitute(pos, nameLen, "");
        }
        break;
      case kSlotList:
        ListMacro(run, work, pos, ctx);
        break;
      default:
        work.Substitute(pos, nameLen, PlainValue(run, slot), InsertsOutsideText(slot));
        break;
    }
    if (listMacro) work.Resync();
    if (ctx.lineTaken && line.empty()) return;
  }
}

void ExpandText(ComposeRun& run, const LineList& body, LineList& target) {
  run.expand = false;  // output lines are never expanded a second time
  int number = 0;
  for (const MessageLine& in : body) {
    ++number;
    ExpandContext ctx;
    ctx.target = &target;
    ctx.lineNumber = number;
    run.hardReturn = in.hardReturn;
    std::string line = in.text;
    if (in.expand) ExpandLine(run, line, ctx);
    if (number == 1) {
      run.msg.subject = Cut(line, 72);
    } else if (!ctx.lineTaken) {
      AppendLine(run, target, line);
    }
  }
  if (IsEchomail(run)) AppendTearAndOrigin(run, target);
  if (run.msg.subject.size() > 71) run.msg.subject.resize(71);
  run.hardReturn = true;

  if ((run.newFilesUsed || run.newTicksUsed) && !run.listedSomething &&
      !run.cfg.SwitchOn(kSwSendEmptyNewFiles)) {
    if (run.RealCommandLine()) ReportError(run, "", kErrNoMessageSent);
    run.msg.sendFlag = false;
  }
}

void FormatEntry(ComposeRun& run, std::string_view format, const FileEntry& entry,
                 const NetAddress& address, std::string_view text5, LineList& target) {
  const std::string work = std::string(format) + ";";
  const bool tabulate = run.cfg.SwitchOn(kSwTabulateDescriptions);
  std::string current;
  int descColumn = 0;
  for (size_t i = 0; i < work.size(); ++i) {
    const char c = work[i];
    if (c == '%') {
      if (++i >= work.size()) break;
      switch (work[i]) {
        case '0': current += ';'; break;
        case '1': current += PaddedListName(entry.name); break;
        case '2': current += IntToText(entry.size, 8); break;
        case '3':
          descColumn = static_cast<int>(current.size());
          current += entry.description;
          break;
        case '4': current += AddressText(address, true); break;
        case '5': current += text5; break;
        case '6': current += PackedDateText(entry.date); break;
        default: break;  // "%" and any other character are dropped
      }
    } else if (c == ';') {
      if (current.size() > kExpandLineCapacity) current.resize(kExpandLineCapacity);
      if (tabulate && !current.empty()) {
        AppendWrapped(run, target, current, std::min(descColumn, 83));
      } else {
        AppendLine(run, target, current);
      }
      current.clear();
    } else {
      current += c;
    }
  }
}

}  // namespace olvex
