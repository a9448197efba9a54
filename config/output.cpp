// Screen, debug and status lines, the log file and the numbered error reporter.
#include "config/output.h"

#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/clock.h"
#include "config/config_file.h"
#include "config/external.h"
#include "config/files.h"
#include "config/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace olvex {
namespace {

// Unicode code points of code page 437, bytes 128..255.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

uint32_t Cp437ToUnicode(uint8_t byte) { return byte < 128 ? byte : kCp437High[byte - 128]; }

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

namespace {

bool ScreenShown(const ConfigRun& run) { return run.cfg.SwitchOn(kSwScreenOutput); }

// Line end of an existing text file: the one its last line uses; CR LF for a new or empty
// file, or one without a line end in its last 64 KiB.
std::string LineEndOf(const std::string& file) {
  File f;
  if (!f.Open(file, File::kRead)) return "\r\n";
  int64_t end = f.Size();
  char buf[512];
  const int64_t limit = end - 65536;  // a file without line ends near its end: CR LF
  while (end > 0 && end > limit) {
    int64_t start = end > static_cast<int64_t>(sizeof buf) ? end - static_cast<int64_t>(sizeof buf) : 0;
    int64_t n = end - start;
    if (!f.Seek(start) || !f.ReadExact(buf, n)) return "\r\n";
    for (int64_t i = n - 1; i >= 0; --i) {
      if (buf[i] == '\r') return "\r";  // the last line end is a CR not followed by LF
      if (buf[i] != '\n') continue;
      char before = 0;
      if (i > 0) {
        before = buf[i - 1];
      } else if (start > 0) {
        if (!f.Seek(start - 1) || !f.ReadExact(&before, 1)) return "\r\n";
      }
      return before == '\r' ? "\r\n" : "\n";
    }
    end = start;
  }
  return "\r\n";
}

std::string Pad2(int v) { return IntToText(v, 2); }
std::string Zero2(int v) { return BlanksToZeros(IntToText(v, 2)); }

}  // namespace

namespace {

void WriteBytes(const ConfigRun& run, std::ostream* to, std::string_view bytes) {
  if (!to) return;
  if (!run.utf8Screen) {
    to->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  } else {
    const std::string out = Cp437ToUtf8(bytes);
    to->write(out.data(), static_cast<std::streamsize>(out.size()));
  }
  to->flush();
}

}  // namespace

void ScreenBytes(ConfigRun& run, std::string_view bytes) { WriteBytes(run, run.screen, bytes); }

bool TerminalIsUtf8() {
  // Asks the environment's locale, then puts the process's locale back: texts are bytes of
  // code page 437 everywhere else, and no character function may start to read them as
  // UTF-8.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) {
    const char* cs = nl_langinfo(CODESET);
    const std::string s = cs ? UpperCase(cs) : std::string();
    utf8 = s == "UTF-8" || s == "UTF8";
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

void ScreenWrite(ConfigRun& run, std::string_view text) {
  if (ScreenShown(run)) ScreenBytes(run, text);
}

void ScreenLine(ConfigRun& run, std::string_view text) {
  if (!ScreenShown(run)) return;
  std::string line(text);
  line += '\n';
  ScreenBytes(run, line);
}

void DebugLine(ConfigRun& run, std::string_view text) {
  if (!run.Debug()) return;
  std::string line = "* ";
  line += text;
  ScreenLine(run, line);
}

std::string Marked(std::string_view text) {
  std::string line = "\xFE ";
  line += text;
  return line;
}

void StatusLine(ConfigRun& run, std::string_view text) {
  std::string line = Marked(text);
  line += '\n';
  ScreenBytes(run, line);
}

void ErrorStatusLine(ConfigRun& run, std::string_view text) {
  std::string line = Marked(text);
  line += '\n';
  WriteBytes(run, run.errorScreen ? run.errorScreen : run.screen, line);
}

namespace {

// The bytes of one log line in file: the dated header first when no line of this run was
// logged yet, then "+ " + time + two blanks + text, with the file's own line ends. Appended
// in one write with O_APPEND, so that a line another program appends at the same moment is
// neither lost nor torn; true when it was written.
bool AppendLogLine(ConfigRun& run, const std::string& file, std::string_view text) {
  const std::string eol = LineEndOf(file);
  RefreshClock(run);  // each line carries the time it was written
  std::string out;
  if (!run.logHeaderWritten) {
    const RunClock& c = run.clock;
    int wd = (c.weekday >= 0 && c.weekday <= 6) ? c.weekday : 0;
    int mo = (c.month >= 1 && c.month <= 12) ? c.month : 1;
    out += eol;
    out += "----------  ";
    out += kDayAbbrev[wd];
    out += ' ';
    out += Pad2(c.day);
    out += ' ';
    out += kMonthAbbrev[mo - 1];
    out += ' ';
    out += Pad2(c.year % 100);
    out += ", ";
    out += kProgramName;
    out += ' ';
    out += kVersionText;
    out += eol;
  }
  out += "+ ";
  out += Pad2(run.clock.hour);
  out += ':';
  out += Zero2(run.clock.minute);
  out += ':';
  out += Zero2(run.clock.second);
  out += "  ";
  out += text;
  out += eol;
  File f;
  const bool written = f.Open(file, File::kAppend) && f.Write(out);
  const int err = errno;
  if (written) run.logHeaderWritten = true;
  f.Close();
  errno = err;  // the reason of a failure, for the caller
  return written;
}

}  // namespace

void WriteLog(ConfigRun& run, const std::string& file, std::string_view text) {
  if (file == run.logFile) run.lastLogText = text;
  if (run.cfg.Path(cfg::kLogFile).empty()) return;
  // An unbound log (log level 0) loses the line like a log that cannot be opened; the
  // debug line still appears.
  if (!file.empty() && !AppendLogLine(run, file, text) && file == run.logFile && !run.logFailureSaid) {
    // The line is lost and the run goes on; said once, so that a read-only directory or a
    // full disk does not hide every reason a run gives.
    const int err = errno;
    run.logFailureSaid = true;
    ErrorStatusLine(run, "Could not write the log " + PathReason(file, err) + "; the run goes on without it");
  }
  DebugLine(run, text);
}

bool WriteMarkerLine(ConfigRun& run, const std::string& file, std::string_view text) {
  const bool headerWritten = run.logHeaderWritten;
  run.logHeaderWritten = false;
  const bool written = AppendLogLine(run, file, text);
  run.logHeaderWritten = headerWritten;
  DebugLine(run, text);
  return written;
}

void Log(ConfigRun& run, int level, std::string_view text) {
  run.lastLogText = text;  // a unit's reason, also when this level writes nothing
  if (level < 1 || run.cfg.LogLevel() < level) return;
  WriteLog(run, run.logFile, text);
}

std::string GroupedNumber(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

namespace {
int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

UnitTally::UnitTally(ConfigRun& run, std::string singular, std::string plural)
    : run_(run), singular_(std::move(singular)), plural_(std::move(plural)), startNs_(MonotonicNs()),
      counter_(run.screenIsTerminal && run.cfg.SwitchOn(kSwScreenOutput)) {
  // The counter stands for the per-message lines of the whole function.
  if (counter_) run_.unitCounter = true;
}

UnitTally::~UnitTally() {
  ClearCounter();
  if (counter_) run_.unitCounter = false;
}

void UnitTally::ClearCounter() {
  if (!counterShown_) return;
  ScreenWrite(run_, "\r\x1B[K");  // back to the start of the line, which is cleared
  counterShown_ = false;
}

void UnitTally::Unit(std::string_view line, std::string_view outcome, bool failure) {
  ++units_;
  auto it = std::find_if(outcomes_.begin(), outcomes_.end(), [&](const auto& o) { return o.first == outcome; });
  if (it == outcomes_.end()) outcomes_.emplace_back(std::string(outcome), 1);
  else ++it->second;
  Log(run_, 1, line);
  if (!counter_ || failure) {
    ClearCounter();
    ScreenLine(run_, "\xFE " + std::string(line));
  }
  if (counter_) {
    ScreenWrite(run_, "\r\xFE " + GroupedNumber(units_) + " " + (units_ == 1 ? singular_ : plural_) + "...\x1B[K");
    counterShown_ = true;
  }
}

void UnitTally::Finish() {
  if (finished_) return;
  finished_ = true;
  ClearCounter();
  if (counter_) run_.unitCounter = false;
  std::string text = GroupedNumber(units_) + " " + (units_ == 1 ? singular_ : plural_);
  for (size_t i = 0; i < outcomes_.size(); ++i)
    text += (i == 0 ? ": " : ", ") + GroupedNumber(outcomes_[i].second) + " " + outcomes_[i].first;
  text += "; " + GroupedNumber(sends_) + (sends_ == 1 ? " send; " : " sends; ");
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(MonotonicNs() - startNs_) / 1e9);
  text += seconds;
  ScreenLine(run_, "\xFE " + text);
  Log(run_, 1, text);
}

void ReportDamage(ConfigRun& run, std::string_view text) {
  ScreenLine(run, Marked(text));
  Log(run, 1, text);
}

void ReportWriteFailure(ConfigRun& run, std::string_view text) {
  StatusLine(run, text);
  WriteLog(run, run.cfg.Path(cfg::kLogFile), text);
}

std::string ErrorMessage(int number, std::string_view text) {
  std::string t(text);
  switch (number) {
    case kErrNoMessageSent: return "No message sent.";
    case kErrCouldNotProcess: return "Could not process " + t + ".";
    case kErrNoOutboundPath: return "Outbound path not defined in configuration file.";
    case kErrNoSysopName: return "Sysop's name not defined in configuration file.";
    case kErrNotEnoughParameters: return "Not enough parameters given on " + t + ".";
    case kErrBadSkipFile: return t + " is not a valid skipfile definition.";
    case kErrNoBbsName: return "No name of BBS specified in config file.";
    case kErrNoBoardGiven: return "No board given on command line.";
    case kErrCouldNotOpen: return "Could not open " + t + ".";
    case kErrBadBoardNumber: return t + "is not a valid boardnumber.";
    case kErrBadNetmailBoard: return "Invalid or no netmail board defined in setup for " + t + ".";
    case kErrWrongDay: return "Wrong day for message.";
    case kErrNoTextFileGiven: return "No message text file given on command line.";
    case kErrNoFileAreas: return "No file areas specified in config file.";
    case kErrBadOriginNumber: return t + " is not a valid origin line number.";
    case kErrBadAddressNumber: return t + " is not a valid address number.";
    case kErrBadDrive: return t + " is an invalid drive (given in message).";
    case kErrCouldNotCreateNetmail: return "Could not create Netmail message.";
    case kErrBadConfigFormat: return "Format of " + t + " not a correct Olvex Configuration file.";
    case kErrBadDiskPositions: return t + " is an invalid number of positions for diskspace (given in message).";
    case kErrParameterConflict: return "Parameter conflict.";
    case kErrNoLogFiles: return "No logfile(s) specified in configuration file.";
    case kErrNoNetmailAddress: return t + " has no valid netmail address.";
    case kErrAttachNotFound: return "Attached file (" + t + ") could not be found.";
    case kErrBadClearStatsDay: return t + " is not a valid day for ClearStatsOn config file option.";
    case kErrCouldNotCreateTic: return "Could not create TIC file.";
    case kErrConfigLocked: return "Configuration locked.";
    case kErrNoCarbonCopyTarget: return "No Board or Netmail address specified for CarbonCopy";
    case kErrHatchFileIncomplete: return "Information missing in hatchfile " + t;
    case kErrNoHatchInformation: return "No hatch-information entered at commandline";
    case kErrHatchInformationIncomplete: return "Not enough hatch-information given.";
    case kErrBadTimeZone: return t + " is not a valid timezone.";
    case kErrBadOnlineString: return "Invalid on-line string definition in configuration file.";
    default: return "Undefined Error";
  }
}

namespace {

// The way out of every run that ends early: the lock (unless it is another copy's) and the
// signal actions go back, and the code travels up to the program's entry.
[[noreturn]] void EndRun(ConfigRun& run, int code, bool releaseLock) {
  if (releaseLock) ReleaseLock(run);
  CatchStopSignals(false);
  throw RunEnd{code};
}

}  // namespace

void ReportError(ConfigRun& run, std::string_view text, int number) {
  ReportError(run, text, number, "");
}

void ReportError(ConfigRun& run, std::string_view text, int number, std::string_view reason) {
  ScreenBytes(run, "\n");
  const std::string message = ErrorMessage(number, text);
  // "No message sent." is the end of a run that had nothing to send, not a fault: it stays
  // on the screen with the run's other lines; every other numbered error goes to stderr.
  auto show = [&](std::string_view line) {
    if (number == kErrNoMessageSent) StatusLine(run, line);
    else ErrorStatusLine(run, line);
  };
  show(message);
  // The reason may hold several lines (one for each path tried).
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < reason.size();) {
    const size_t end = std::min(reason.find('\n', start), reason.size());
    lines.push_back(reason.substr(start, end - start));
    start = end + 1;
  }
  for (std::string_view line : lines) show(line);
  if (run.cfg.LogLevel() > 0 && number != kErrNoMessageSent && number != kErrNotEnoughParameters &&
      number != kErrWrongDay) {
    WriteLog(run, run.logFile, message);
    for (std::string_view line : lines) WriteLog(run, run.logFile, line);
  }
  EndRun(run, number, number != kErrConfigLocked);
}

void StopIfSignalled(ConfigRun& run) {
  const int sig = StopSignal();
  if (sig == 0) return;
  const std::string text = "Stopped by signal " + std::to_string(sig) + ".";
  ScreenBytes(run, "\n");
  StatusLine(run, text);
  Log(run, 1, text);
  EndRun(run, 128 + sig, true);
}

std::string SystemReason(std::string_view path, int err) {
  return std::string(path) + ": " + std::strerror(err);
}

std::string PathReason(std::string_view stored, int err) {
  const std::string host = HostPath(stored);
  std::string text(stored);
  if (host.empty() && stored.size() >= 2 && stored[1] == ':')
    return text + ": drive " + text.substr(0, 2) + " is not mapped in OLVEX_DRIVES";
  if (host != stored) text += " (" + host + ")";
  if (err == ENOENT) {
    // A directory missing on the way is the likelier mistake: name the first one.
    auto parent = [](const std::string& p) {
      const size_t end = p.size() > 1 && p.back() == '/' ? p.size() - 2 : p.size();
      const size_t slash = p.rfind('/', end);
      return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    };
    std::string missing;
    for (std::string dir = parent(host); !dir.empty() && !IsDirectory(dir); dir = parent(dir))
      missing = dir;
    if (!missing.empty()) return text + ": there is no directory " + missing;
  }
  return SystemReason(text, err);
}

int ReportMemoryShortage(ConfigRun& run) {
  // The location code has no meaning on this system; a fixed value keeps the line's form.
  ErrorStatusLine(run, "Memory error occured at: 0000:0000 probably too little");
  WriteBytes(run, run.errorScreen ? run.errorScreen : run.screen, "  memory. Please inform author.\n");
  ReleaseLock(run);
  CatchStopSignals(false);
  return 100;
}

}  // namespace olvex
