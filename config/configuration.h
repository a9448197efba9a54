// The configuration file OLVEX.CFG: the 6907-byte Configuration record and its four lists.
// Every record keeps its raw bytes (so bytes beyond counted-string lengths survive a
// load/save round trip); the accessors read and write through them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/types.h"

namespace olvex {

constexpr size_t kConfigRecordSize = 6907;
constexpr size_t kFileAreaRecordSize = 312;
constexpr size_t kOldFileAreaRecordSize = 172;
constexpr size_t kLogFileRecordSize = 89;
constexpr size_t kSkipFileRecordSize = 21;
constexpr size_t kLocalBoardRecordSize = 61;
constexpr size_t kVersion225RecordSize = 4508;

constexpr uint8_t kConfigMagic = 228;
constexpr uint8_t kConfigVersion = 223;

// Offsets and capacities of the Configuration record.
namespace cfg {
constexpr size_t kMagic = 0, kVersion = 1;
constexpr size_t kBoardName = 2;            // cs 45
constexpr size_t kNewfileTimestamp = 48;    // packed DOS time
constexpr size_t kInboundPath = 160;        // cs 50 each:
constexpr size_t kOutboundPath = 211;
constexpr size_t kLogFile = 262;
constexpr size_t kMailerPath = 313;
constexpr size_t kNetmailPath = 364;
constexpr size_t kMessageBasePath = 415;
constexpr size_t kSwapPath = 466;
constexpr size_t kSysopName = 517;          // cs 36
constexpr size_t kQueuePath = 554;          // cs 50
constexpr size_t kHelpFile = 605;           // cs 50
constexpr size_t kMaxReportedFiles = 656;
constexpr size_t kFileBaseType = 657;
constexpr size_t kMessageBaseType = 658;
constexpr size_t kAliasFile = 659;          // cs 50
constexpr size_t kSwitches = 710;           // 16-bit bit set
constexpr size_t kClearStatsOn = 713;
constexpr size_t kMailerType = 714;  // 0 none, 1 FrontDoor, 2 D'Bridge, 3 other, 4 Binkley (BSO)
constexpr size_t kMaxWildcards = 715;
constexpr size_t kMinCharacters = 716;
constexpr size_t kDupeDays = 717;
constexpr size_t kLogLevel = 718;
constexpr size_t kDayNames = 719;           // 7 x cs 20
constexpr size_t kMonthNames = 866;         // 12 x cs 20
constexpr size_t kOriginLines = 1118;       // 20 x cs 80
constexpr size_t kOldAddressTable = 2738;   // 99 bytes (version 224)
constexpr size_t kManagerNames = 2837;      // 10 x cs 20
constexpr size_t kGroupNamesAZ = 3047;      // 26 x cs 30
constexpr size_t kOnlinePattern = 3853;     // cs 60 each:
constexpr size_t kOfflinePattern = 3914;
constexpr size_t kUploadPattern = 3975;
constexpr size_t kNewUserPattern = 4036;
constexpr size_t kUploadedFilesFormat = 4097;
constexpr size_t kListFormat = 4158;
constexpr size_t kReqFilesFormat = 4219;
constexpr size_t kNewFilesFormat = 4280;
constexpr size_t kNewTicksFormat = 4341;
constexpr size_t kFilesBbsFormat = 4402;
constexpr size_t kCommandLines = 4463;      // 20 x cs 70
constexpr size_t kFileBasePath = 5883;      // cs 40
constexpr size_t kAddressTable = 5934;      // 21 x AddressEntry (10 bytes)
constexpr size_t kUploaderName = 6144;      // cs 36
constexpr size_t kGroupNames09 = 6181;      // 10 x cs 30
}  // namespace cfg

// Mailer type 4: a Binkley-style outbound (flow files) as binkd reads it.
constexpr uint8_t kMailerBinkley = 4;

// Switch bits (offset 710).
enum Switch : int {
  kSwAddPrivateFiles = 0,
  kSwForceRescan = 1,
  kSwInsertBlankLine = 2,
  kSwScreenOutput = 3,
  kSwShowAreaName = 4,
  kSwShowDescription = 5,
  kSwSendEmptyNewFiles = 6,
  kSwSendEmptySearch = 7,
  kSwShowSize = 8,
  kSwCompressMail = 10,
  kSwTabulateDescriptions = 11,
  kSwFastDescriptionSearch = 12,
  kSwFastNewFileSearch = 13,
};

struct AddressEntry {
  NetAddress address;
  int16_t board = 0;
  bool empty() const { return address.zone == 0; }
};

// One local file area (312 bytes).
struct FileAreaRecord {
  // The bytes at 176..180 are run-time fields of the BBS's own, zero in the file.
  std::array<uint8_t, kFileAreaRecordSize> raw{};

  std::string Path() const { return DecodeCounted(&raw[0], 57); }
  void SetPath(const std::string& s) { EncodeCounted(&raw[0], 57, s); }
  std::string Description() const { return DecodeCounted(&raw[58], 57); }
  void SetDescription(const std::string& s) { EncodeCounted(&raw[58], 57, s); }
  std::string ListFile() const { return DecodeCounted(&raw[116], 57); }
  void SetListFile(const std::string& s) { EncodeCounted(&raw[116], 57, s); }
  uint8_t Flags() const { return raw[174]; }
  void SetFlags(uint8_t f) { raw[174] = f; }
  bool ForSearch() const { return raw[174] & 1; }
  bool ForNewFiles() const { return raw[174] & 2; }
  char Group() const { return static_cast<char>(raw[175]); }
  void SetGroup(char g) { raw[175] = static_cast<uint8_t>(g); }
  int16_t AreaNumber() const { return DecodeSigned16(&raw[181]); }
  void SetAreaNumber(int16_t n) { EncodeFixed16(&raw[181], static_cast<uint16_t>(n)); }
};

struct LogFileRecord {
  std::array<uint8_t, kLogFileRecordSize> raw{};
  std::string Name() const { return DecodeCounted(&raw[0], 80); }
  void SetName(const std::string& s) { EncodeCounted(&raw[0], 80, s); }
};

struct SkipFileRecord {
  std::array<uint8_t, kSkipFileRecordSize> raw{};
  std::string Mask() const { return DecodeCounted(&raw[0], 12); }
  void SetMask(const std::string& s) { EncodeCounted(&raw[0], 12, s); }
};

struct LocalBoardRecord {
  std::array<uint8_t, kLocalBoardRecordSize> raw{};
  int16_t Board() const { return DecodeSigned16(&raw[0]); }
  void SetBoard(int16_t b) { EncodeFixed16(&raw[0], static_cast<uint16_t>(b)); }
  std::string Name() const { return DecodeCounted(&raw[2], 50); }
  void SetName(const std::string& s) { EncodeCounted(&raw[2], 50, s); }
};

struct Configuration {
  std::array<uint8_t, kConfigRecordSize> raw{};
  std::vector<FileAreaRecord> areas;
  std::vector<LogFileRecord> logFiles;
  std::vector<SkipFileRecord> skipFiles;
  std::vector<LocalBoardRecord> localBoards;

  // Generic access.
  std::string Text(size_t offset, size_t cap) const { return DecodeCounted(&raw[offset], cap); }
  void SetText(size_t offset, size_t cap, const std::string& s) { EncodeCounted(&raw[offset], cap, s); }
  uint8_t Byte(size_t offset) const { return raw[offset]; }
  void SetByte(size_t offset, uint8_t v) { raw[offset] = v; }

  // Named fields.
  std::string BoardName() const { return Text(cfg::kBoardName, 45); }
  uint32_t NewfileTimestamp() const { return DecodeFixed32(&raw[cfg::kNewfileTimestamp]); }
  void SetNewfileTimestamp(uint32_t t) { EncodeFixed32(&raw[cfg::kNewfileTimestamp], t); }
  std::string Path(size_t offset) const { return Text(offset, 50); }  // the cs 50 paths
  void SetPath(size_t offset, const std::string& s) { SetText(offset, 50, s); }
  std::string SysopName() const { return Text(cfg::kSysopName, 36); }
  std::string UploaderName() const { return Text(cfg::kUploaderName, 36); }
  std::string FileBasePath() const { return Text(cfg::kFileBasePath, 40); }
  uint8_t FileBaseType() const { return raw[cfg::kFileBaseType]; }
  uint8_t MessageBaseType() const { return raw[cfg::kMessageBaseType]; }
  uint8_t MailerType() const { return raw[cfg::kMailerType]; }
  uint8_t LogLevel() const { return raw[cfg::kLogLevel]; }
  uint8_t ClearStatsOn() const { return raw[cfg::kClearStatsOn]; }
  uint16_t Switches() const { return DecodeFixed16(&raw[cfg::kSwitches]); }
  void SetSwitches(uint16_t s) { EncodeFixed16(&raw[cfg::kSwitches], s); }
  bool SwitchOn(int bit) const { return (Switches() >> bit) & 1; }
  void SetSwitch(int bit, bool on) {
    uint16_t s = Switches();
    s = on ? static_cast<uint16_t>(s | (1u << bit)) : static_cast<uint16_t>(s & ~(1u << bit));
    SetSwitches(s);
  }
  // Day names 0..6 (Sunday first), month names 1..12, origin lines 1..20, manager names
  // 1..10, command lines 1..20; a number outside its table names no field (read as empty,
  // written nowhere).
  std::string DayName(int d) const { return TableText(cfg::kDayNames, 20, 0, 7, d); }
  std::string MonthName(int m) const { return TableText(cfg::kMonthNames, 20, 1, 12, m); }
  std::string OriginLine(int n) const { return TableText(cfg::kOriginLines, 80, 1, 20, n); }
  void SetOriginLine(int n, const std::string& s) { SetTableText(cfg::kOriginLines, 80, 1, 20, n, s); }
  std::string ManagerName(int n) const { return TableText(cfg::kManagerNames, 20, 1, 10, n); }
  void SetManagerName(int n, const std::string& s) { SetTableText(cfg::kManagerNames, 20, 1, 10, n, s); }
  std::string CommandLine(int n) const { return TableText(cfg::kCommandLines, 70, 1, 20, n); }
  void SetCommandLine(int n, const std::string& s) { SetTableText(cfg::kCommandLines, 70, 1, 20, n, s); }
  // Group description of 'A'..'Z' or '0'..'9' (empty for any other character).
  std::string GroupName(char g) const {
    if (g >= 'A' && g <= 'Z') return TableText(cfg::kGroupNamesAZ, 30, 'A', 26, g);
    return TableText(cfg::kGroupNames09, 30, '0', 10, g);
  }
  void SetGroupName(char g, const std::string& s) {
    if (g >= 'A' && g <= 'Z') SetTableText(cfg::kGroupNamesAZ, 30, 'A', 26, g, s);
    SetTableText(cfg::kGroupNames09, 30, '0', 10, g, s);
  }
  // Offset of entry n of a table of count counted strings of cap bytes at base whose first
  // entry is numbered first; none for a number outside the table.
  static std::optional<size_t> TableEntry(size_t base, size_t cap, int first, int count, int n) {
    if (n < first || n - first >= count) return std::nullopt;
    return base + (cap + 1) * static_cast<size_t>(n - first);
  }
  std::string TableText(size_t base, size_t cap, int first, int count, int n) const {
    const std::optional<size_t> at = TableEntry(base, cap, first, count, n);
    return at ? Text(*at, cap) : std::string();
  }
  void SetTableText(size_t base, size_t cap, int first, int count, int n, const std::string& s) {
    if (const std::optional<size_t> at = TableEntry(base, cap, first, count, n)) SetText(*at, cap, s);
  }
  // Address entries 1..21 (a number whose entry would lie outside the record reads as empty).
  AddressEntry Address(int n) const {
    ByteReader in(raw);
    in.Seek(cfg::kAddressTable + 10 * static_cast<size_t>(n - 1));
    const NetAddress a = ReadAddress(in);
    return {a, in.S16()};
  }
  void SetAddress(int n, const AddressEntry& e) {
    const std::optional<size_t> at = TableEntry(cfg::kAddressTable, 9, 1, 21, n);
    if (!at) return;
    uint8_t* p = &raw[*at];
    EncodeAddress(p, e.address);
    EncodeFixed16(p + 8, static_cast<uint16_t>(e.board));
  }
};

}  // namespace olvex
