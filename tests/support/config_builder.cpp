/*
 * Builds a configuration in memory for a test and hands it out as a file or as bytes. The
 * constructor fills in defaults, chained setters change single fields or append records, and Write
 * or Bytes delivers the result through the program's own save or encoder. Texts of the fixed
 * record go through Text, which checks the length and clears the field first. A wrong argument is
 * reported as a test failure, not thrown, so the chain runs on.
 */
#include "support/config_builder.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "config/config_file.h"

namespace olvex::test {

namespace {

// A text that does not fit its field would be cut silently and the test would check
// something else than it meant to.
void CheckFits(size_t offset, size_t cap, const std::string& s) {
  // The cap counts characters without the length byte, so a text of exactly cap characters fits.
  // ADD_FAILURE does not stop the test: the caller still stores the text. The offset serves the
  // message only.
  if (s.size() > cap)
    ADD_FAILURE() << "ConfigBuilder: \"" << s << "\" is longer than the " << cap
                  << " characters of the field at offset " << offset;
}

}  // namespace

ConfigBuilder::ConfigBuilder(std::string dir) : dir_(std::move(dir)) {
  DefaultConfiguration(cfg_);
  // Set after the defaults so that these values stand. The spelling matters: the loader clears the
  // manager names when the first is in another case.
  cfg_.SetManagerName(1, "OLVEXMGR");
  cfg_.SetManagerName(2, "OLVEXFIX");
  cfg_.SetManagerName(3, "FILEFIX");
  cfg_.SetText(cfg::kUploaderName, 36, "Olvex The File Manager");
}

// The least a test usually needs: board, sysop and main address 2:280/1. A later call for the same
// field replaces its value.
ConfigBuilder& ConfigBuilder::Basics() {
  return BoardName("Olvex Test BBS").Sysop("John Sysop").Address(1, {2, 280, 1, 0}, 1);
}

// Offset and cap must belong to the same field, since cap + 1 bytes are zeroed from there: the
// length byte and the characters. For a cap of 20 that is 21 bytes; too large a cap would wipe the
// start of the next field.
ConfigBuilder& ConfigBuilder::Text(size_t offset, size_t cap, const std::string& s) {
  CheckFits(offset, cap, s);
  // A built record holds nothing past a text's length (a shorter text replacing a longer
  // default would leave the default's tail).
  std::fill_n(cfg_.raw.begin() + static_cast<std::ptrdiff_t>(offset), cap + 1, uint8_t{0});
  cfg_.SetText(offset, cap, s);
  return *this;
}

ConfigBuilder& ConfigBuilder::BoardName(const std::string& s) { return Text(cfg::kBoardName, 45, s); }
ConfigBuilder& ConfigBuilder::Sysop(const std::string& s) { return Text(cfg::kSysopName, 36, s); }
ConfigBuilder& ConfigBuilder::UploaderName(const std::string& s) {
  return Text(cfg::kUploaderName, 36, s);
}
ConfigBuilder& ConfigBuilder::Path(size_t offset, const std::string& s) { return Text(offset, 50, s); }
// Ten characters shorter than the other paths, which matters for a long temporary directory.
ConfigBuilder& ConfigBuilder::FileBasePath(const std::string& s) {
  return Text(cfg::kFileBasePath, 40, s);
}

// Entries count from 1. A number outside the range is reported and leaves the record as it was.
ConfigBuilder& ConfigBuilder::Address(int n, const NetAddress& a, int16_t board) {
  if (n < 1 || n > 21) {
    ADD_FAILURE() << "ConfigBuilder: address entry " << n << " is not 1..21";
    return *this;
  }
  cfg_.SetAddress(n, {a, board});
  return *this;
}

ConfigBuilder& ConfigBuilder::NewfileTimestamp(uint32_t packed) {
  cfg_.SetNewfileTimestamp(packed);
  return *this;
}

ConfigBuilder& ConfigBuilder::Byte(size_t offset, uint8_t v) {
  cfg_.SetByte(offset, v);
  return *this;
}

ConfigBuilder& ConfigBuilder::Switch(int bit, bool on) {
  cfg_.SetSwitch(bit, on);
  return *this;
}

// Replaces all sixteen switches at once, so call it before any Switch that is meant to last.
ConfigBuilder& ConfigBuilder::Switches(uint16_t all) {
  cfg_.SetSwitches(all);
  return *this;
}

ConfigBuilder& ConfigBuilder::OriginLine(int n, const std::string& s) {
  return Text(cfg::kOriginLines + 81 * (n - 1), 80, s);
}
ConfigBuilder& ConfigBuilder::CommandLine(int n, const std::string& s) {
  return Text(cfg::kCommandLines + 71 * (n - 1), 70, s);
}
ConfigBuilder& ConfigBuilder::ManagerName(int n, const std::string& s) {
  return Text(cfg::kManagerNames + 21 * (n - 1), 20, s);
}
// Days count from 0, unlike the other numbered texts: Saturday is 6 and starts 126 bytes into the
// table.
ConfigBuilder& ConfigBuilder::DayName(int d, const std::string& s) {
  return Text(cfg::kDayNames + 21 * d, 20, s);
}
ConfigBuilder& ConfigBuilder::MonthName(int m, const std::string& s) {
  return Text(cfg::kMonthNames + 21 * (m - 1), 20, s);
}
ConfigBuilder& ConfigBuilder::Format(size_t offset, const std::string& s) {
  return Text(offset, 60, s);
}

// Letters and digits lie in two separate tables of 31-byte entries, so 'C' is 62 bytes into the
// first and '2' 62 bytes into the second. Lower case is no group and is reported.
ConfigBuilder& ConfigBuilder::GroupName(char g, const std::string& s) {
  if (g >= 'A' && g <= 'Z') return Text(cfg::kGroupNamesAZ + 31 * (g - 'A'), 30, s);
  if (g >= '0' && g <= '9') return Text(cfg::kGroupNames09 + 31 * (g - '0'), 30, s);
  ADD_FAILURE() << "ConfigBuilder: '" << g << "' is not a group";
  return *this;
}

ConfigBuilder& ConfigBuilder::AddFileArea(const std::string& path, const std::string& description,
                                          const std::string& listFile, uint8_t flags, char group,
                                          int16_t areaNumber) {
  // The record is filled by its own setters, so the lengths are checked here; the offsets are
  // those within an area record. Areas keep the order of the calls.
  CheckFits(0, 57, path);
  CheckFits(58, 57, description);
  CheckFits(116, 57, listFile);
  FileAreaRecord a;
  a.SetPath(path);
  a.SetDescription(description);
  a.SetListFile(listFile);
  a.SetFlags(flags);
  a.SetGroup(group);
  a.SetAreaNumber(areaNumber);
  cfg_.areas.push_back(std::move(a));
  return *this;
}

ConfigBuilder& ConfigBuilder::AddLogFile(const std::string& name) {
  CheckFits(0, 80, name);
  LogFileRecord r;
  r.SetName(name);
  cfg_.logFiles.push_back(r);
  return *this;
}

ConfigBuilder& ConfigBuilder::AddSkipFile(const std::string& mask) {
  CheckFits(0, 12, mask);
  SkipFileRecord r;
  r.SetMask(mask);
  cfg_.skipFiles.push_back(r);
  return *this;
}

ConfigBuilder& ConfigBuilder::AddLocalBoard(int16_t board, const std::string& name) {
  // The name is reported at offset 2, behind the two-byte board number.
  CheckFits(2, 50, name);
  LocalBoardRecord r;
  r.SetBoard(board);
  r.SetName(name);
  cfg_.localBoards.push_back(r);
  return *this;
}

std::string ConfigBuilder::FileName(const std::string& fileName) const {
  return dir_ + "/" + fileName;
}

// Saves a copy and returns it as the save left it, so the builder's own record stays unchanged and
// can be altered and written again under another name.
Configuration ConfigBuilder::Write(const std::string& fileName) {
  ConfigRun run;
  run.cfg = cfg_;
  run.configFileName = FileName(fileName);
  if (!SaveConfiguration(run)) ADD_FAILURE() << "ConfigBuilder: could not write " << run.configFileName;
  return run.cfg;
}

std::string ConfigBuilder::Bytes() const { return EncodeConfiguration(cfg_); }

}  // namespace olvex::test
