// Builds configurations in code and writes them through the system's own writer, so tests
// get realistic OLVEX.CFG files without hand-made bytes. It creates nothing but the
// configuration file: callers create the directories their paths name.
//
//   ConfigBuilder b(tmp.path());
//   b.BoardName("Olvex Test BBS").Sysop("John Sysop").Address(1, {2, 280, 1, 0}, 1)
//       .NetmailPath(tmp / "netmail/").MessageBasePath(tmp / "msgbase/").MailerType(1);
//   b.AddFileArea(tmp / "files/", "Uploads", tmp / "files/FILES.BBS", 3, 'A', 1);
//   Configuration written = b.Write();          // tmp/OLVEX.CFG
//
// The starting point is DefaultConfiguration plus the values the loader would repair
// (manager names, uploader name), so that a load changes nothing the test did not ask for.
// The newfile timestamp stays 0 unless set: the loader then moves it to two weeks before
// its clock.
#pragma once
#include <cstdint>
#include <string>

#include "config/configuration.h"

namespace olvex::test {

class ConfigBuilder {
 public:
  // dir: the host directory into which Write puts the file.
  explicit ConfigBuilder(std::string dir);

  // A board that passes the processor's checks: board name, sysop and main address 2:280/1
  // with netmail board 1.
  ConfigBuilder& Basics();

  ConfigBuilder& BoardName(const std::string& s);
  ConfigBuilder& Sysop(const std::string& s);
  ConfigBuilder& UploaderName(const std::string& s);
  // Address entry 1..21 (1 = main address) with its netmail board.
  ConfigBuilder& Address(int n, const NetAddress& a, int16_t board = 0);
  ConfigBuilder& NewfileTimestamp(uint32_t packed);

  // The cs 50 paths and names (any of the cfg::k... path offsets).
  ConfigBuilder& Path(size_t offset, const std::string& s);
  ConfigBuilder& InboundPath(const std::string& s) { return Path(cfg::kInboundPath, s); }
  ConfigBuilder& OutboundPath(const std::string& s) { return Path(cfg::kOutboundPath, s); }
  ConfigBuilder& LogFile(const std::string& s) { return Path(cfg::kLogFile, s); }
  ConfigBuilder& MailerPath(const std::string& s) { return Path(cfg::kMailerPath, s); }
  ConfigBuilder& NetmailPath(const std::string& s) { return Path(cfg::kNetmailPath, s); }
  ConfigBuilder& MessageBasePath(const std::string& s) { return Path(cfg::kMessageBasePath, s); }
  ConfigBuilder& SwapPath(const std::string& s) { return Path(cfg::kSwapPath, s); }
  ConfigBuilder& QueuePath(const std::string& s) { return Path(cfg::kQueuePath, s); }
  ConfigBuilder& HelpFile(const std::string& s) { return Path(cfg::kHelpFile, s); }
  ConfigBuilder& AliasFile(const std::string& s) { return Path(cfg::kAliasFile, s); }
  ConfigBuilder& FileBasePath(const std::string& s);  // cs 40

  // Single-byte settings.
  ConfigBuilder& MailerType(uint8_t v) { return Byte(cfg::kMailerType, v); }
  ConfigBuilder& FileBaseType(uint8_t v) { return Byte(cfg::kFileBaseType, v); }
  ConfigBuilder& MessageBaseType(uint8_t v) { return Byte(cfg::kMessageBaseType, v); }
  ConfigBuilder& LogLevel(uint8_t v) { return Byte(cfg::kLogLevel, v); }
  ConfigBuilder& DupeDays(uint8_t v) { return Byte(cfg::kDupeDays, v); }
  ConfigBuilder& MaxWildcards(uint8_t v) { return Byte(cfg::kMaxWildcards, v); }
  ConfigBuilder& MinCharacters(uint8_t v) { return Byte(cfg::kMinCharacters, v); }
  ConfigBuilder& MaxReportedFiles(uint8_t v) { return Byte(cfg::kMaxReportedFiles, v); }
  ConfigBuilder& ClearStatsOn(uint8_t v) { return Byte(cfg::kClearStatsOn, v); }
  ConfigBuilder& Byte(size_t offset, uint8_t v);

  // Switches (kSw... bits).
  ConfigBuilder& Switch(int bit, bool on = true);
  ConfigBuilder& Switches(uint16_t all);

  // Counted texts: origin lines and command lines 1..20, manager names 1..10, group
  // descriptions 'A'..'Z' / '0'..'9', day names 0..6, month names 1..12, and the patterns and
  // formats of cfg::kOnlinePattern .. cfg::kFilesBbsFormat (cs 60).
  ConfigBuilder& OriginLine(int n, const std::string& s);
  ConfigBuilder& CommandLine(int n, const std::string& s);
  ConfigBuilder& ManagerName(int n, const std::string& s);
  ConfigBuilder& GroupName(char g, const std::string& s);
  ConfigBuilder& DayName(int d, const std::string& s);
  ConfigBuilder& MonthName(int m, const std::string& s);
  ConfigBuilder& Format(size_t offset, const std::string& s);
  // Any counted string of the record.
  ConfigBuilder& Text(size_t offset, size_t cap, const std::string& s);

  // Lists, kept in the order added. flags: bit 0 search requests, bit 1 new files.
  ConfigBuilder& AddFileArea(const std::string& path, const std::string& description,
                             const std::string& listFile, uint8_t flags = 3, char group = ' ',
                             int16_t areaNumber = 0);
  ConfigBuilder& AddLogFile(const std::string& name);
  ConfigBuilder& AddSkipFile(const std::string& mask);
  ConfigBuilder& AddLocalBoard(int16_t board, const std::string& name);

  // The configuration as built so far, for raw tweaks.
  Configuration& Config() { return cfg_; }
  // dir + "/" + fileName.
  std::string FileName(const std::string& fileName = "OLVEX.CFG") const;
  // Writes the file through SaveConfiguration (a failed write fails the test) and returns
  // the configuration as written.
  Configuration Write(const std::string& fileName = "OLVEX.CFG");
  // The bytes SaveConfiguration would write, for tests that damage them on purpose.
  std::string Bytes() const;

 private:
  std::string dir_;
  Configuration cfg_;
};

}  // namespace olvex::test
