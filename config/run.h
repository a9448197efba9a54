// The run as config/ sees it: configuration, environment, clock, run options, output, the
// lock and the results of the file move and of external commands. Each layer above adds
// the state it owns (MessageRun in msgbase/, ComposeRun in compose/, Run in processor/),
// and the program's run object is the topmost of them. Passed explicitly; there are no
// mutable globals, so tests build a run in a temporary directory.
#pragma once
#include <array>
#include <cstdint>
#include <iostream>
#include <string>

#include "config/configuration.h"
#include "config/types.h"
#include "platform/dostime.h"

namespace olvex {

inline constexpr const char* kVersionText = "2.22g1";
inline constexpr const char* kProgramName = "Olvex";

// The run clock: read at start and moved to real time for every log line and message.
struct RunClock {
  int year = 1980, month = 1, day = 1, weekday = 2, hour = 0, minute = 0, second = 0;
  uint32_t packed = 0;
  int64_t seconds = 0;    // Unix-style count of the clock taken as it is
  uint8_t dayStamp = 0;   // (seconds div 86400) mod 61
  // Read from the system clock (ReadClock): RefreshClock moves it on to real time. A clock
  // made from a fixed moment stays where it was put.
  bool live = false;
};

// Members of the run set.
enum RunMember : int {
  kMemDebug = 0, kMemSend = 1, kMemForwardLocal = 2, kMemFromName = 3, kMemMessageFile = 4,
  kMemSkipReset = 5, kMemNoDupes = 6, kMemNoCrc = 7, kMemTic = 9, kMemLocal = 10,
  kMemNetmail = 11, kMemImport = 12, kMemExport = 13, kMemBoard = 14, kMemRequests = 15,
  kMemEchomail = 16, kMemUploads = 17, kMemWelcome = 18, kMemMagic = 19, kMemHatch = 20,
  kMemScan = 21, kMemList = 22, kMemNoMove = 23,
};

// A set of small numbers 0..31.
struct BitSet {
  uint32_t bits = 0;
  bool Has(int m) const { return m >= 0 && m < 32 && ((bits >> m) & 1); }
  void Add(int m) { if (m >= 0 && m < 32) bits |= (1u << m); }
  void Remove(int m) { if (m >= 0 && m < 32) bits &= ~(1u << m); }
  void Clear() { bits = 0; }
  bool Empty() const { return bits == 0; }
};

// What one command line selects and the values the functions use.
struct RunOptions {
  BitSet runSet;
  BitSet carbonCopies;
  std::string addressee;       // 80
  std::string senderName;      // 80
  std::string messageFile;     // 80
  int16_t board = 0;
  uint8_t addressNumber = 0;
  uint8_t originNumber = 0;
  std::string uploadsSuffix;   // not reset
  std::string newUsersSuffix;  // not reset
  std::string hatchFile;
  std::string listSelection;   // not reset
  uint8_t weekdayMask = 127;
  bool ticBeforeMgr = false;
  std::array<std::string, 10> vars;  // 25 each
  // Kludge lines allowed.
  bool kludgeIntl = true, kludgeMsgid = true, kludgePid = true, kludgeTopt = true,
       kludgeFmpt = true;
};

// Names of the last MoveFile, for MoveResultText.
struct MoveNames {
  std::string sourceFile, destinationFile, sourceDir, destinationDir;
};

struct ConfigRun {
  SystemClock sysclock;
  RunClock clock;

  // Environment: the configuration directory and the time zone of OLVEX.
  std::string configDir;       // upper-cased, trailing backslash; empty = current directory
  int timeZone = 0;
  std::string configFileName;  // resolved at load

  Configuration cfg;
  uint32_t checkValue = 0xFFFFFFFF;
  RunOptions opts;

  // Output.
  std::ostream* screen = &std::cout;
  // Numbered errors and their reason lines (the program's stderr); null: the screen.
  std::ostream* errorScreen = nullptr;
  bool utf8Screen = false;      // convert code page 437 for a UTF-8 terminal
  bool logHeaderWritten = false;
  bool logFailureSaid = false;
  std::string lastLogText;      // the last text given to the log, whatever the level wrote
  bool screenIsTerminal = false;  // stdout is a terminal: long functions count units in place
  bool unitCounter = false;       // such a counter is on the screen: no per-message lines  // a log line that could not be written was said on stderr
  std::string logFile;          // bound at load when the log level is above 0
  bool lockHeld = false;
  std::string programName = "olvex";  // written into the lock with host and process id
  int lockWaitSeconds = 15;     // how long TakeLock waits for another copy's lock

  MoveNames lastMove;

  // External commands.
  bool swapReady = false;
  std::string swapFile;        // host-side file while swapping by file is prepared
  int lastExitCode = 0;        // of the last external command

  // File base: most entries one ScanArea result holds (the oldest files are dropped first).
  size_t fileListLimit = 1000000;

  bool Debug() const { return opts.runSet.Has(kMemDebug); }
};

}  // namespace olvex
