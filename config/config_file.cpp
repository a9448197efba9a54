// The configuration file: defaults, loading (with the upgrade of the two older forms, the
// system path check and the repairs), the check value and the atomic writer.
#include "config/config_file.h"

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace olvex {

namespace {

constexpr const char* kMonthNamesDefault[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNamesDefault[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

constexpr const char* kDefaultFilesBbsFormat = "%1 [00] %3";
constexpr const char* kDefaultUploaderName = "Olvex The File Manager";

// Packed-time distances of the newfile timestamp repair.
constexpr int64_t kTimestampLimit = 2419200;
constexpr int64_t kTimestampReset = 1209600;

// Places of the link and run-time fields, which carry no meaning in the file.
struct ZeroRange {
  size_t offset, length;
};
constexpr ZeroRange kAreaVolatile[] = {{176, 5}, {304, 8}};
constexpr ZeroRange kLogFileVolatile[] = {{81, 8}};
constexpr ZeroRange kSkipFileVolatile[] = {{13, 8}};
constexpr ZeroRange kLocalBoardVolatile[] = {{53, 8}};

template <size_t N, size_t M>
void ZeroVolatile(std::array<uint8_t, N>& raw, const ZeroRange (&ranges)[M]) {
  for (const ZeroRange& r : ranges) std::fill_n(raw.begin() + r.offset, r.length, uint8_t{0});
}

template <size_t N, size_t M>
uint32_t FoldRecord(uint32_t reg, std::array<uint8_t, N> raw, const ZeroRange (&ranges)[M]) {
  ZeroVolatile(raw, ranges);
  return Crc32Update(reg, raw.data(), raw.size());
}

void ClearBytes(Configuration& cfg, size_t from, size_t to) {  // [from, to]
  std::fill(cfg.raw.begin() + from, cfg.raw.begin() + to + 1, uint8_t{0});
}

// The version-225 field table: old offset, new offset, and the capacity of the counted
// string in the new record (0: bytes copied as they are, count in `bytes`).
struct OldField {
  size_t from, to, cap, bytes;
};
constexpr OldField kVersion225Fields[] = {
    {2, cfg::kBoardName, 45, 0},
    {79, cfg::kNewfileTimestamp, 0, 4},
    {326, cfg::kInboundPath, 50, 0},
    {407, cfg::kOutboundPath, 50, 0},
    {488, cfg::kLogFile, 50, 0},
    {569, cfg::kMailerPath, 50, 0},
    {650, cfg::kNetmailPath, 50, 0},
    {731, cfg::kMessageBasePath, 50, 0},
    {812, cfg::kSwapPath, 50, 0},
    {893, cfg::kSysopName, 36, 0},
    {930, cfg::kQueuePath, 50, 0},
    {1011, cfg::kHelpFile, 50, 0},
    {1095, cfg::kAliasFile, 50, 0},
    {1230, cfg::kSwitches, 0, 2},
    {1233, cfg::kClearStatsOn, 0, 6},
    {1366, cfg::kDayNames, 0, 147},
    {1513, cfg::kMonthNames, 0, 252},
    {1765, cfg::kOriginLines, 0, 1620},
    {3385, cfg::kAddressTable, 0, 99},
    {3484, cfg::kManagerNames, 0, 210},
    {3694, cfg::kGroupNamesAZ, 0, 806},
};

// The BBS log patterns and display formats of a new configuration, which the conversion of
// version 225 writes as well.
struct DefaultFormat {
  size_t offset;
  const char* text;
};
constexpr DefaultFormat kDefaultFormats[] = {
    {cfg::kOnlinePattern, "!12*' on-line at'"},
    {cfg::kOfflinePattern, "!12'User off-line'"},
    {cfg::kUploadPattern, "!12'Upload\"@#;!19@'('$')'"},
    {cfg::kNewUserPattern, "!12'Completed new-user procedure'"},
    {cfg::kUploadedFilesFormat, "%1 %2"},
    {cfg::kListFormat, "%1 %2 %3"},
    {cfg::kReqFilesFormat, "%1 %2 %3"},
    {cfg::kNewFilesFormat, "%1 %2 %3"},
    {cfg::kNewTicksFormat, "Area: %5, File: %1 (%2);Org: %4, Desc %3"},
    {cfg::kFilesBbsFormat, kDefaultFilesBbsFormat},
};

void SetDefaultFormats(Configuration& cfg) {
  for (const DefaultFormat& f : kDefaultFormats) cfg.SetText(f.offset, 60, f.text);
}

// Builds the current record from a 4508-byte version-225 record. The new record starts
// from zero: the fields the old form has no room for (file base path, AKAs beyond the old
// table, uploader name, groups 0..9, ...) would otherwise hold whatever followed the old
// record in the file.
void ConvertVersion225(std::span<const uint8_t> old, Configuration& cfg) {
  ByteReader in(old);
  cfg.raw.fill(0);
  cfg.raw[cfg::kMagic] = in.U8();
  cfg.raw[cfg::kVersion] = in.U8();
  for (const OldField& f : kVersion225Fields) {
    in.Seek(f.from);
    if (f.cap > 0) {
      EncodeCounted(&cfg.raw[f.to], f.cap, in.Counted(f.cap));
    } else {
      const std::span<const uint8_t> b = in.Bytes(f.bytes);
      std::copy(b.begin(), b.end(), cfg.raw.begin() + f.to);
    }
  }
  cfg.raw[cfg::kFileBaseType] = 1;
  cfg.raw[cfg::kMessageBaseType] = 1;
  SetDefaultFormats(cfg);
}

// Version 224 kept eleven addresses of 9 bytes (the board as one byte) at 2738.
void ConvertVersion224Addresses(Configuration& cfg) {
  ByteReader in(cfg.raw);
  in.Seek(cfg::kOldAddressTable);
  for (int i = 1; i <= 11; ++i) {
    const NetAddress a = ReadAddress(in);
    cfg.SetAddress(i, {a, static_cast<int16_t>(in.U8())});
  }
  ClearBytes(cfg, cfg::kOldAddressTable, cfg::kOldAddressTable + 98);
}

// The file area of an old 172-byte record: path and description as counted strings of 80
// (cut to the 57 of the current record), flags and group.
FileAreaRecord ConvertOldArea(std::span<const uint8_t> old, uint8_t fileBaseType) {
  ByteReader in(old);
  FileAreaRecord a;
  a.SetPath(in.Counted(57));
  in.Seek(81);
  a.SetDescription(in.Counted(57));
  // A missing separator is added, so that the list stays inside the area's directory.
  a.SetListFile(DefaultListFile(a.Path(), fileBaseType));
  in.Seek(162);
  a.SetFlags(in.U8());
  a.raw[175] = in.U8();
  return a;
}

// The most a configuration file can hold: the record and four full lists. Anything behind
// that is never looked at, so a huge file is not read whole.
constexpr size_t kLargestFile = kConfigRecordSize + 3 + 65535 * kFileAreaRecordSize +
                                2 + 65535 * kLogFileRecordSize + 2 + 65535 * kSkipFileRecordSize +
                                2 + 65535 * kLocalBoardRecordSize;

// The name of a system path in the reason of error 2.
const char* SystemPathName(size_t offset) {
  switch (offset) {
    case cfg::kInboundPath: return "inbound path";
    case cfg::kOutboundPath: return "outbound path";
    case cfg::kMailerPath: return "mailer path";
    case cfg::kNetmailPath: return "netmail path";
    case cfg::kMessageBasePath: return "message base path";
    case cfg::kSwapPath: return "swap path";
    case cfg::kQueuePath: return "queue path";
    default: return "path";
  }
}

bool ReadAll(File& f, std::string& out) {
  out.clear();
  char buf[65536];
  while (out.size() < kLargestFile) {
    const size_t want = std::min(sizeof buf, kLargestFile - out.size());
    const int64_t n = f.Read(buf, static_cast<int64_t>(want));
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Reads one counted list of fixed-size records. A list cut short keeps its whole records;
// the shortfall is written to *shortText (the first one only).
template <typename Record, size_t M>
void ReadList(ByteReader& in, std::vector<Record>& list, const ZeroRange (&ranges)[M],
              uint32_t& check, const char* what, std::string& shortText) {
  constexpr size_t size = std::tuple_size_v<decltype(Record::raw)>;
  if (!shortText.empty()) return;  // an earlier list ran into the end already
  if (in.Remaining() < 2) {
    shortText = std::string("no count of ") + what;
    return;
  }
  const unsigned count = in.U16();
  for (unsigned i = 0; i < count; ++i) {
    if (in.Remaining() < size) {
      shortText = std::to_string(i) + " of " + std::to_string(count) + " " + what + " read";
      return;
    }
    Record r;
    const std::span<const uint8_t> b = in.Bytes(size);
    std::copy(b.begin(), b.end(), r.raw.begin());
    ZeroVolatile(r.raw, ranges);
    check = Crc32Update(check, r.raw.data(), size);
    list.push_back(std::move(r));
  }
}

bool ValidGroup(uint8_t g) { return (g >= 'A' && g <= 'Z') || (g >= '0' && g <= '9'); }

}  // namespace

void DefaultConfiguration(Configuration& cfg) {
  cfg = Configuration{};
  cfg.raw[cfg::kMagic] = kConfigMagic;
  cfg.raw[cfg::kVersion] = kConfigVersion;
  for (size_t m = 0; m < 12; ++m) cfg.SetText(cfg::kMonthNames + 21 * m, 20, kMonthNamesDefault[m]);
  for (size_t d = 0; d < 7; ++d) cfg.SetText(cfg::kDayNames + 21 * d, 20, kDayNamesDefault[d]);
  cfg.SetSwitches(0);
  for (int bit : {kSwInsertBlankLine, kSwScreenOutput, kSwShowAreaName, kSwShowDescription,
                  kSwShowSize})
    cfg.SetSwitch(bit, true);
  cfg.raw[cfg::kDupeDays] = 30;
  cfg.raw[cfg::kLogLevel] = 1;
  cfg.raw[cfg::kMaxWildcards] = 4;
  cfg.raw[cfg::kMinCharacters] = 4;
  SetDefaultFormats(cfg);
}

uint32_t ComputeCheckValue(const Configuration& cfg) {
  uint32_t reg = Crc32Update(0xFFFFFFFFu, cfg.raw.data(), cfg.raw.size());
  for (const FileAreaRecord& r : cfg.areas) reg = FoldRecord(reg, r.raw, kAreaVolatile);
  for (const LogFileRecord& r : cfg.logFiles) reg = FoldRecord(reg, r.raw, kLogFileVolatile);
  for (const SkipFileRecord& r : cfg.skipFiles) reg = FoldRecord(reg, r.raw, kSkipFileVolatile);
  for (const LocalBoardRecord& r : cfg.localBoards)
    reg = FoldRecord(reg, r.raw, kLocalBoardVolatile);
  return reg;
}

std::string EncodeConfiguration(const Configuration& cfg) {
  std::string out;
  auto put = [&out](const uint8_t* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
  };
  auto putCount = [&out](size_t n) {
    uint8_t b[2];
    EncodeFixed16(b, static_cast<uint16_t>(n));
    out.append(reinterpret_cast<const char*>(b), 2);
  };
  auto putList = [&](const auto& list, const auto& ranges, bool marker) {
    const size_t count = std::min<size_t>(list.size(), 65535);
    putCount(count);
    if (marker) out.push_back(static_cast<char>(255));
    for (size_t i = 0; i < count; ++i) {
      auto raw = list[i].raw;
      ZeroVolatile(raw, ranges);
      put(raw.data(), raw.size());
    }
  };

  std::array<uint8_t, kConfigRecordSize> record = cfg.raw;
  record[cfg::kMagic] = kConfigMagic;
  record[cfg::kVersion] = kConfigVersion;
  out.reserve(kConfigRecordSize + 9 + cfg.areas.size() * kFileAreaRecordSize +
              cfg.logFiles.size() * kLogFileRecordSize +
              cfg.skipFiles.size() * kSkipFileRecordSize +
              cfg.localBoards.size() * kLocalBoardRecordSize);
  put(record.data(), record.size());
  putList(cfg.areas, kAreaVolatile, true);
  putList(cfg.logFiles, kLogFileVolatile, false);
  putList(cfg.skipFiles, kSkipFileVolatile, false);
  putList(cfg.localBoards, kLocalBoardVolatile, false);
  return out;
}

bool SaveConfiguration(ConfigRun& run) {
  run.cfg.raw[cfg::kMagic] = kConfigMagic;
  run.cfg.raw[cfg::kVersion] = kConfigVersion;
  return WriteFileAtomic(run.configFileName, EncodeConfiguration(run.cfg));
}

void LoadConfiguration(ConfigRun& run) {
  uint32_t check = 0xFFFFFFFFu;
  run.checkValue = check;

  // The name as given when such a file opens, else in the configuration directory.
  File file;
  std::string name, reason;
  const bool opened = OpenGivenFile(run, run.configFileName, file, name, reason);
  name = FullPath(name);
  run.configFileName = name;
  if (!opened) ReportError(run, "configuration file", kErrCouldNotProcess, reason);
  // A lock held by another copy is error 30, reported once the record has told where the
  // log is, so that the log shows it too.
  const std::string lockHolder = TryTakeLock(run);
  std::string bytes;
  const bool readOk = ReadAll(file, bytes);
  const int readError = errno;
  file.Close();
  if (!readOk) ReportError(run, "configuration file", kErrCouldNotProcess, PathReason(name, readError));
  ByteReader in(AsBytes(bytes));

  // The record. Version 225 is a shorter record of its own layout.
  Configuration cfg;
  const bool version225 = bytes.size() >= kVersion225RecordSize &&
                          static_cast<uint8_t>(bytes[0]) == kConfigMagic &&
                          static_cast<uint8_t>(bytes[1]) == 225;
  if (version225) {
    ConvertVersion225(in.Bytes(kVersion225RecordSize), cfg);
    check = 1;  // converted: the setup program sees the configuration as changed
  } else {
    const std::span<const uint8_t> record = in.Bytes(kConfigRecordSize);
    if (!in.Ok()) ReportError(run, name, kErrBadConfigFormat);
    std::copy(record.begin(), record.end(), cfg.raw.begin());
  }
  if (cfg.Text(cfg::kFilesBbsFormat, 60).empty())
    cfg.SetText(cfg::kFilesBbsFormat, 60, kDefaultFilesBbsFormat);
  const uint8_t version = cfg.raw[cfg::kVersion];
  if (version == 224) ConvertVersion224Addresses(cfg);
  if (cfg.raw[cfg::kMagic] != kConfigMagic || version < 223 || version > 225)
    ReportError(run, name, kErrBadConfigFormat);

  run.cfg = std::move(cfg);
  Configuration& c = run.cfg;
  run.logFile = c.LogLevel() > 0 ? c.Path(cfg::kLogFile) : std::string();
  if (!lockHolder.empty()) ReportError(run, "", kErrConfigLocked, lockHolder);

  // System paths; each is normalised in the record, and all are checked.
  std::vector<size_t> paths;
  // A Binkley-style mailer (type 4) has no semaphore directory: no mailer path.
  if (c.MailerType() == kMailerBinkley)
    paths.insert(paths.end(), {cfg::kInboundPath, cfg::kOutboundPath, cfg::kNetmailPath});
  else if (c.MailerType() != 0)
    paths.insert(paths.end(), {cfg::kInboundPath, cfg::kOutboundPath, cfg::kMailerPath,
                               cfg::kNetmailPath});
  paths.insert(paths.end(), {cfg::kMessageBasePath, cfg::kSwapPath});
  if (c.MailerType() == 2) paths.push_back(cfg::kQueuePath);
  std::string missing;  // each missing path with its name and why
  for (size_t offset : paths) {
    std::string p = c.Path(offset);
    if (!DirectoryExists(p)) {
      if (!missing.empty()) missing += '\n';
      missing += std::string(SystemPathName(offset)) + " " + PathReason(c.Path(offset), ENOENT);
    }
    c.SetPath(offset, p);
  }
  if (!missing.empty()) {
    Log(run, 1, "PANIC! One of the systempaths does not exists!");
    Log(run, 1, "Olvex has stopped!");
    ReportError(run, "path(s) in configuration", kErrCouldNotProcess, missing);
  }

  check = Crc32Update(check, c.raw.data(), c.raw.size());
  if (c.LogLevel() > 2) c.raw[cfg::kLogLevel] = 2;

  // The lists. The file areas of the current form follow a marker byte 255; the older forms
  // have no marker and 172-byte area records. A version-225 record is shorter, so its lists
  // start right after it and the marker test would look into them.
  std::string shortText;
  bool oldAreas = version225;
  if (!version225) {
    ByteReader peek = in;
    const std::span<const uint8_t> head = peek.Bytes(3);
    oldAreas = !(head.size() == 3 && head[2] == 255);
  }
  if (in.Remaining() < 2) {
    shortText = "no count of file areas";
  } else {
    const unsigned count = in.U16();
    if (!oldAreas) in.Skip(1);  // the marker
    const size_t size = oldAreas ? kOldFileAreaRecordSize : kFileAreaRecordSize;
    for (unsigned i = 0; i < count; ++i) {
      if (in.Remaining() < size) {
        shortText = std::to_string(i) + " of " + std::to_string(count) + " file areas read";
        break;
      }
      FileAreaRecord a;
      if (oldAreas) {
        a = ConvertOldArea(in.Bytes(size), c.FileBaseType());
        check = 1;
      } else {
        const std::span<const uint8_t> b = in.Bytes(size);
        std::copy(b.begin(), b.end(), a.raw.begin());
        ZeroVolatile(a.raw, kAreaVolatile);
      }
      check = Crc32Update(check, a.raw.data(), a.raw.size());
      if (a.raw[175] == 1) {
        a.raw[175] = ' ';
        a.SetFlags(a.Flags() | 2);
      } else if (!ValidGroup(a.raw[175])) {
        a.raw[175] = ' ';
      }
      c.areas.push_back(std::move(a));
    }
  }
  ReadList(in, c.logFiles, kLogFileVolatile, check, "log files", shortText);
  ReadList(in, c.skipFiles, kSkipFileVolatile, check, "skip files", shortText);
  ReadList(in, c.localBoards, kLocalBoardVolatile, check, "local boards", shortText);
  if (!shortText.empty()) {
    const std::string line = "Configuration file " + name + " ends early: " + shortText;
    ScreenLine(run, line);
    Log(run, 1, line);
  }
  c.raw[cfg::kVersion] = kConfigVersion;

  // Repairs.
  if (c.ManagerName(1) != "OLVEXMGR") ClearBytes(c, cfg::kManagerNames, cfg::kManagerNames + 209);
  c.SetManagerName(1, "OLVEXMGR");
  c.SetManagerName(2, "OLVEXFIX");
  c.SetManagerName(3, "FILEFIX");

  const uint8_t uploaderLength = c.raw[cfg::kUploaderName];
  if (uploaderLength == 0 || uploaderLength > 36)
    c.SetText(cfg::kUploaderName, 36, kDefaultUploaderName);

  // Packed times compared as signed 32-bit numbers.
  const int64_t now = static_cast<int32_t>(CurrentPackedTime(run));
  int64_t stamp = DecodeSigned32(&c.raw[cfg::kNewfileTimestamp]);
  if (now - kTimestampLimit > stamp) stamp = now - kTimestampReset;
  if (now < stamp) {
    stamp = now;
    if (c.LogLevel() > 1 || run.Debug())
      WriteLog(run, run.logFile, "Timestamp for newfile announcements reset to current time");
  }
  c.SetNewfileTimestamp(static_cast<uint32_t>(stamp));

  bool longName = false;
  for (size_t g = 0; g < 26; ++g) longName |= c.raw[cfg::kGroupNamesAZ + 31 * g] > 30;
  if (longName) ClearBytes(c, cfg::kGroupNamesAZ, cfg::kGroupNamesAZ + 26 * 31 - 1);
  longName = false;
  for (size_t g = 0; g < 10; ++g) longName |= c.raw[cfg::kGroupNames09 + 31 * g] > 30;
  if (longName) ClearBytes(c, cfg::kGroupNames09, cfg::kGroupNames09 + 10 * 31 - 1);

  run.checkValue = check;
}

}  // namespace olvex
