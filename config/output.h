// Screen, debug and status lines, the log file and the numbered error reporter.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/run.h"

namespace olvex {

// Thrown by ReportError only; caught by the program's entry (and by tests), which ends the
// process with the code. Destructors close open files on the way out.
struct RunEnd {
  int code;
};

// Calls f: the code of the error that ended the run, or kRunDidNotEnd (no exit code is
// negative). For tests and fuzz targets, which see the code without the process ending.
constexpr int kRunDidNotEnd = -1;
template <typename F>
int RunEndCode(F f) {
  try {
    f();
  } catch (const RunEnd& e) {
    return e.code;
  }
  return kRunDidNotEnd;
}

void ScreenWrite(ConfigRun& run, std::string_view text);  // obeys the screen output switch
void ScreenLine(ConfigRun& run, std::string_view text);
void DebugLine(ConfigRun& run, std::string_view text);    // "* " + text when DEBUG
void StatusLine(ConfigRun& run, std::string_view text);   // Marked(text); always shown
// Byte 254, a blank and text: the mark that status and progress lines begin with.
std::string Marked(std::string_view text);
// A status line of a numbered error or its reason, on run.errorScreen (stderr).
void ErrorStatusLine(ConfigRun& run, std::string_view text);
// Writes raw bytes to the screen, converting code page 437 when the terminal is UTF-8.
void ScreenBytes(ConfigRun& run, std::string_view bytes);
// The Unicode code point a code page 437 byte is shown as (bytes below 128 are ASCII).
uint32_t Cp437ToUnicode(uint8_t byte);
// Code page 437 bytes as UTF-8 text.
std::string Cp437ToUtf8(std::string_view bytes);
// True when the terminal's locale (LC_CTYPE from the environment) uses UTF-8.
bool TerminalIsUtf8();

// One line in a text file (normally run.logFile) with the dated header before the first
// line of the run; then DebugLine(text). Nothing when the log file name is empty.
void WriteLog(ConfigRun& run, const std::string& file, std::string_view text);
// A marker line in another program's log (a BBS log): the run's dated header, then the
// time-stamped text, appended in one write. Written whatever the processor's own log
// settings are; the log-header flag of the processor's log stays as it was. False when the
// file could not be written.
bool WriteMarkerLine(ConfigRun& run, const std::string& file, std::string_view text);
// WriteLog to the processor's log file when the log level is at least level.
void Log(ConfigRun& run, int level, std::string_view text);

// The units of a long function (a TIC, a magic file, a request, a message): each is said
// with its names, on the screen and in the log (level 1), and the function ends with one
// summary line of counts, sends and time ("300 TICs: 297 tossed, 3 refused; 1,485 sends;
// 4.2 s"). On a terminal, units that went as they should move a counter rewritten in place
// instead of a line each; the others (refusals) keep their line.
class UnitTally {
 public:
  UnitTally(ConfigRun& run, std::string singular, std::string plural);
  ~UnitTally();
  UnitTally(const UnitTally&) = delete;
  UnitTally& operator=(const UnitTally&) = delete;
  // One unit: its line and its outcome ("tossed", "refused"; counted in the order first met).
  void Unit(std::string_view line, std::string_view outcome, bool failure);
  void AddSends(size_t n) { sends_ += n; }
  // The summary line; the counter, when shown, gives way to it.
  void Finish();

 private:
  void ClearCounter();
  ConfigRun& run_;
  std::string singular_, plural_;
  std::vector<std::pair<std::string, size_t>> outcomes_;
  size_t units_ = 0, sends_ = 0;
  int64_t startNs_;
  bool counter_;  // on a terminal: a counter in place of the lines that went well
  bool counterShown_ = false, finished_ = false;
};
// 1485 as "1,485".
std::string GroupedNumber(uint64_t n);

// Bad input met on the way (a damaged record, a file cut short): a status line through
// ScreenLine and a log line at level 1; the run goes on.
void ReportDamage(ConfigRun& run, std::string_view text);

// A write that failed (a full disk, an I/O error): a status line and a line in the log at
// every log level, 0 included; the caller keeps what it could not write for the next run.
void ReportWriteFailure(ConfigRun& run, std::string_view text);

// The numbered errors; each number is also the exit code of the run it ends (the texts are
// ErrorMessage's).
enum ErrorNumber : int {
  kErrNoMessageSent = 1,
  kErrCouldNotProcess = 2,
  kErrNoOutboundPath = 3,
  kErrNoSysopName = 4,
  kErrNotEnoughParameters = 5,
  kErrBadSkipFile = 6,
  kErrNoBbsName = 7,
  kErrNoBoardGiven = 8,
  kErrCouldNotOpen = 9,
  kErrBadBoardNumber = 10,
  kErrBadNetmailBoard = 11,
  kErrWrongDay = 12,
  kErrNoTextFileGiven = 13,
  kErrNoFileAreas = 14,
  kErrBadOriginNumber = 16,
  kErrBadAddressNumber = 17,
  kErrBadDrive = 18,
  kErrCouldNotCreateNetmail = 19,
  kErrBadConfigFormat = 20,
  kErrBadDiskPositions = 21,
  kErrParameterConflict = 22,
  kErrNoLogFiles = 23,
  kErrNoNetmailAddress = 24,
  kErrAttachNotFound = 25,
  kErrBadClearStatsDay = 26,
  kErrCouldNotCreateTic = 29,
  kErrConfigLocked = 30,
  kErrNoCarbonCopyTarget = 31,
  kErrHatchFileIncomplete = 32,
  kErrNoHatchInformation = 33,
  kErrHatchInformationIncomplete = 34,
  kErrBadTimeZone = 35,
  kErrBadOnlineString = 36,
};

// The message of error number (any number: one outside the table is "Undefined Error").
std::string ErrorMessage(int number, std::string_view text);
[[noreturn]] void ReportError(ConfigRun& run, std::string_view text, int number);
// The same, for an error that came from the system: the reason (SystemReason) follows the
// numbered message on lines of its own (one for each '\n'-separated part), on the screen and
// in the log.
[[noreturn]] void ReportError(ConfigRun& run, std::string_view text, int number,
                              std::string_view reason);
// "path: " + the system's text for errno value err.
std::string SystemReason(std::string_view path, int err);
// SystemReason for a stored path: the host path follows in brackets when it differs, and
// an unmapped drive letter or a missing directory is named as such.
std::string PathReason(std::string_view stored, int err);

// Between whole units of work (a message, a file, a function of the pass): when a stop
// signal came, ends the run through the normal way out with "Stopped by signal N." and exit
// code 128 + N (lock released, statistics not written).
void StopIfSignalled(ConfigRun& run);
// Memory shortage: status lines, lock released; returns the exit code 100.
int ReportMemoryShortage(ConfigRun& run);

}  // namespace olvex
