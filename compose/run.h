// The run as compose/ (and mail/, filemgr/, setup/ above it) sees it: the message layer's
// run, the outgoing message and macro values, the statistics record that the writer and the
// list macros count into, the message texts of the command line and the announcements'
// flags of the pass.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/types.h"
#include "msgbase/lines.h"
#include "msgbase/run.h"

namespace olvex {

// The 46-byte statistics record "Olvex.His".
struct StatisticsRecord {
  std::array<uint8_t, 46> raw{};
  // Counter offsets of today; the week counter is at offset + 22.
  enum Counter : size_t {
    kWelcome = 0, kThankYou = 2, kRequests = 4, kExported = 6, kImported = 8,
    kForwarded = 10, kCarbonCopies = 12, kNewFiles = 14, kTotal = 16, kNewBytes = 18,
  };
  static constexpr size_t kWeek = 22;
  static constexpr size_t kTodayStamp = 44, kWeekStamp = 45;
  uint32_t Get(size_t offset) const {
    return (offset % 22) == kNewBytes ? DecodeFixed32(&raw[offset]) : DecodeFixed16(&raw[offset]);
  }
  void Set(size_t offset, uint32_t v) {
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
    for (size_t i = 0; i < kWeek; ++i) raw[i] = 0;
  }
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

// The new files of one file area, read once per run for the announcements.
struct AreaNewFiles {
  bool scanned = false;
  std::vector<FileEntry> files;
};

struct ComposeRun : MessageRun {
  // Bytes 1..20 (numbers of defined command lines still to run), or the single byte 254
  // for the real command line.
  std::string definitionList;
  bool RealCommandLine() const {
    return !definitionList.empty() && static_cast<uint8_t>(definitionList[0]) == 254;
  }

  // The text read from M= for the function that uses it.
  LineList messageText, forwardingText, statusReportText;

  OutgoingMessage msg;
  MacroValues macros;
  StatisticsRecord stats;

  // Announcements: whether NEWFILES or NEWTICKS were expanded since the options were
  // reset and whether they listed anything; whether new files were listed in this pass (the
  // newfile timestamp is saved after it); the new files of each file area, by its index in
  // cfg.areas.
  bool newFilesUsed = false, newTicksUsed = false, listedSomething = false;
  bool newFilesListed = false;
  std::vector<AreaNewFiles> areaNewFiles;

  // MSGID serials handed out in this run and how far the serial file records them
  // (compose/serials.h).
  struct MessageSerials {
    bool loaded = false;     // the serial file was read
    uint32_t next = 0;       // lowest serial that may come next
    bool reserved = false;   // this run wrote the file
    uint32_t recorded = 0;   // highest serial the file records
    uint32_t block = 0;      // serials the last write recorded ahead
    bool fileWorks = true;   // false after a write failed (said once)
    bool appendable = false; // the file is in the form that a block's line is appended to
    size_t fileBytes = 0;    // its size then
  } serials;
};

}  // namespace olvex
