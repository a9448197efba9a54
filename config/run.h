// The state of one run of the processor (or of the setup program): configuration, run
// options, clock, statistics, output and the work fields of the subsystems. Passed
// explicitly; there are no mutable globals, so tests build a run in a temporary directory.
#pragma once
#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "config/types.h"
#include "platform/dostime.h"
#include "platform/files.h"

namespace olvex {

inline constexpr const char* kVersionText = "2.22g1";
inline constexpr const char* kProgramName = "Olvex";

// The run clock: read once at start, advanced one second per message identity.
struct RunClock {
  int year = 1980, month = 1, day = 1, weekday = 2, hour = 0, minute = 0, second = 0;
  uint32_t packed = 0;
  int64_t seconds = 0;    // Unix-style count of the clock taken as it is
  uint8_t dayStamp = 0;   // (seconds div 86400) mod 61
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

// Up to 15 parameters of 40 characters.
struct ParameterTable {
  std::array<std::string, 15> entries;
  int count = 0;
  const std::string& Param(int i) const { return entries[i - 1]; }  // 1..count
};

// The 46-byte statistics record "Olvex.His".
struct StatisticsRecord {
  std::array<uint8_t, 46> raw{};
  // Counter offsets of today; the week counter is at offset + 22.
  enum Counter : int {
    kWelcome = 0, kThankYou = 2, kRequests = 4, kExported = 6, kImported = 8,
    kForwarded = 10, kCarbonCopies = 12, kNewFiles = 14, kTotal = 16, kNewBytes = 18,
  };
  static constexpr int kWeek = 22;
  static constexpr int kTodayStamp = 44, kWeekStamp = 45;
  uint32_t Get(int offset) const {
    return (offset % 22) == kNewBytes ? DecodeFixed32(&raw[offset]) : DecodeFixed16(&raw[offset]);
  }
  void Set(int offset, uint32_t v) {
    if ((offset % 22) == kNewBytes) EncodeFixed32(&raw[offset], v);
    else EncodeFixed16(&raw[offset], static_cast<uint16_t>(v));
  }
  // Adds to today's counter and the matching week counter (16-bit ones wrap).
  void Add(Counter c, uint32_t amount) {
    Set(c, Get(c) + amount);
    Set(c + kWeek, Get(c + kWeek) + amount);
  }
  // Rollover of today's counters: a new day stamp clears the 22 bytes of today.
  void RollOverToday(uint8_t today) {
    if (raw[kTodayStamp] == today) return;
    raw[kTodayStamp] = today;
    for (int i = 0; i < kWeek; ++i) raw[i] = 0;
  }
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
  LineList messageText, forwardingText, statusReportText;
  bool nothingSent = true;
  // Per-pass flags of the announcements.
  bool newFilesUsed = false, newTicksUsed = false, listedSomething = false;
};

// The message being written (rewritten for every message).
struct OutgoingMessage {
  std::string senderName;     // 36
  std::string addresseeText;  // 80; reduced to the addressee name by ParseAddressee
  std::string letters;        // attribute letters, upper case
  NetAddress destination;
  std::string subject;        // 72
  int16_t board = 0;
  int ownAddressNumber = 1;   // 1..10, or 21
  bool sendFlag = true;
  int lastYear = 1980, lastMonth = 1, lastDay = 1;  // last-announcement date
};

// Values that functions hand to the macro expander, and the list counters of a message.
struct MacroValues {
  uint32_t newFilesCount = 0, newFilesBytes = 0, newTicksCount = 0, newTicksBytes = 0;
  std::string searchMask;          // REQMASK
  LineList requestLines;           // REQFILES, prepared by the search function
  int requestFileCount = 0;        // NRREQFILES
  std::vector<FileEntry> uploadedFiles;  // UPLOADEDFILES
  std::string magicName, magicDescription;  // MAGICNAME, DESC
  std::string password;            // PW
  std::string localFolder;         // LOCALFOLDER
  std::string orgToName;           // ORGTONAME (carbon copies)
  NetAddress orgToAddress;         // ORGTOADDRESS
};

// Names of the last MoveFile, for MoveResultText.
struct MoveNames {
  std::string sourceFile, destinationFile, sourceDir, destinationDir;
};

struct Run {
  SystemClock sysclock;
  RunClock clock;

  // Environment and command line.
  std::string configDir;       // upper-cased, trailing backslash; empty = current directory
  int timeZone = 0;
  std::string configFileName;  // resolved at load
  ParameterTable params;
  std::string definitionList;  // bytes 1..20, or the single byte 254
  bool RealCommandLine() const {
    return !definitionList.empty() && static_cast<uint8_t>(definitionList[0]) == 254;
  }
  bool swapTried = false;
  bool swapReady = false;
  std::string swapFile;        // host-side file while swapping by file is prepared
  int lastExitCode = 0;        // of the last external command

  Configuration cfg;
  uint32_t checkValue = 0xFFFFFFFF;
  RunOptions opts;
  StatisticsRecord stats;
  bool newFilesListed = false;  // cleared at the start of each pass

  // Output.
  std::ostream* screen = &std::cout;
  bool utf8Screen = false;      // convert code page 437 for a UTF-8 terminal
  bool logHeaderWritten = false;
  std::string logFile;          // bound at load when the log level is above 0
  bool lockHeld = false;
  int lockWaitSeconds = 15;     // how long TakeLock waits for another copy's lock

  // Message bases.
  bool hardReturn = true;       // hard-return setting of new lines
  bool expand = true;           // expand setting of new lines
  uint32_t messageNumber = 0;   // last stored message written
  // Highest stored-message number of a folder as last seen, and the folder's stamp then:
  // numbering rescans the folder only when the stamp changed.
  struct FolderNumberCache {
    std::string folder;
    DirectoryStamp stamp;
    int64_t takenNs = 0;  // real time when the stamp was taken
    uint32_t highest = 0;
    bool valid = false;
  } folderCache;
  std::vector<char> textBuffer;  // the TextBuffer while a text file is read

  // Composition.
  OutgoingMessage msg;
  MacroValues macros;

  MoveNames lastMove;

  // File base: most entries one ScanArea result holds (the oldest files are dropped first).
  size_t fileListLimit = 1000000;

  bool Debug() const { return opts.runSet.Has(kMemDebug); }
};

// The run as each layer sees it. One object today; each layer will own its own part.
using ConfigRun = Run;
using MessageRun = Run;
using ComposeRun = Run;

}  // namespace olvex
