// A configuration and databases to export, written into a configuration directory; the text
// an export of them must give is written by hand in export_all.txt (UTF-8, the export's
// code page 437 bytes converted). Its paths are DOS paths on drive C:, which OLVEX_DRIVES maps
// to the drive directory, so that the loader finds the system paths and the text stays the
// same in every temporary tree.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/output.h"
#include "databases/databases.h"
#include "support/config_builder.h"
#include "support/temp_dir.h"

namespace olvex::test {

// The directories of drive C: that the configuration names.
inline const std::vector<std::string> kExportDriveDirs = {"FD/INBOUND", "FD/NETMAIL", "FD/TICOUT", "RA/MSGBASE",
                                                          "TEMP", "OLVEX"};

inline std::string ExpectedExportFile(const std::string& name) {
  // An absolute path: the tests change their directory, and a compiler cache may make
  // __FILE__ relative.
  return std::string(OLVEX_TESTS_DIR) + "/setup/" + name;
}

// The lines of an export, code page 437 bytes converted to UTF-8 for the comparison unless
// they are UTF-8 already (the file the Export menu writes); every line must end in CR LF.
inline std::vector<std::string> ExportLines(const std::string& bytes, bool utf8 = false) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at the end: " << bytes.substr(start);
    if (end == std::string::npos) break;
    const std::string line = bytes.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone CR or LF in: " << line;
    lines.push_back(utf8 ? line : Cp437ToUtf8(line));
    start = end + 2;
  }
  return lines;
}

// The lines of an expected file (LF line ends, as it stands in the repository).
inline std::vector<std::string> ExpectedLines(const std::string& name) {
  const std::string text = ReadBytes(ExpectedExportFile(name));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Compares line by line and names each line that differs.
inline void ExpectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "<missing>";
    const std::string w = i < want.size() ? want[i] : "<missing>";
    EXPECT_EQ("[" + g + "]", "[" + w + "]") << "line " << i + 1;
  }
}

inline NodeRecord ExportNode(const NetAddress& a, const std::string& sysop, const std::string& groups,
                             const std::string& password, uint8_t useAka, std::initializer_list<int> flags,
                             const std::string& manager) {
  NodeRecord n;
  n.SetAddress(a);
  n.SetSysopName(sysop);
  GroupSet set;
  for (char g : groups) set.Set(g, true);
  n.SetGroups(set);
  n.SetPassword(password);
  n.SetUseAka(useAka);
  for (int f : flags) n.SetFlag(f, true);
  n.SetManagerName(manager);
  return n;
}

// Writes OLVEX.CFG, OLVEX.NDE, OLVEX.FLS and OLVEX.ARE into cfgDir and returns the
// configuration as written. today: the day number the flow counters start at.
inline Configuration WriteExportConfiguration(const std::string& cfgDir, int64_t today) {
  ConfigBuilder b(cfgDir);
  b.BoardName("Olvex Test BBS").Sysop("John Sysop");
  b.Address(1, {2, 280, 1, 0}, 1).Address(2, {2, 280, 1, 5}, 2).Address(4, {21, 1, 100, 0}, 0);
  b.Address(5, {32767, 32767, 32767, 32767}, -1).Address(11, {3, 3, 3, 0}, 3);
  b.MailerType(3).MessageBaseType(2).FileBaseType(3).LogLevel(2);
  b.ManagerName(5, "AREAFIX").ManagerName(10, "TICK");
  b.InboundPath("C:\\FD\\INBOUND\\").MessageBasePath("C:\\RA\\MSGBASE\\").MailerPath("C:\\FD\\");
  b.NetmailPath("C:\\FD\\NETMAIL\\").OutboundPath("C:\\FD\\TICOUT\\").SwapPath("C:\\TEMP\\");
  b.FileBasePath("C:\\RA\\FILEBASE\\").AliasFile("C:\\FD\\ALIAS.LST").HelpFile("C:\\OLVEX\\OLVEX.HLP");
  b.LogFile("C:\\OLVEX\\OLVEX.LOG");
  b.Switch(kSwCompressMail).Switch(kSwTabulateDescriptions).Switch(kSwFastDescriptionSearch);
  b.Switch(kSwFastNewFileSearch).Switch(kSwShowDescription, false);
  b.ClearStatsOn(5).MaxWildcards(6).MinCharacters(3).DupeDays(45);
  b.CommandLine(1, "-TIC -SCAN").CommandLine(15, "-H C:\\OLVEX\\HATCH.TXT");
  b.AddFileArea("C:\\FILES\\UPLOADS\\", "Uploads", "", 3, 'B', -1);
  b.AddFileArea("C:\\FILES\\NODEDIFF\\", "Nodediffs", "C:\\FILES\\NODEDIFF\\FILES.BBS", 0, ' ', 7);
  b.AddSkipFile("*.BAK").AddSkipFile("FILES.BBS");
  b.AddLogFile("C:\\RA\\RA.LOG");
  b.AddLocalBoard(12, "Sysop only").AddLocalBoard(200, "Local test");
  b.OriginLine(1, "Olvex Test BBS, Somewhere").OriginLine(12, "Second origin");
  b.MonthName(3, "Maart");
  b.GroupName('A', "Nodelists").GroupName('Z', "Zed").GroupName('0', "Digit zero").GroupName('9', "Nine");
  b.Format(cfg::kOnlinePattern, "!12*' on-line at'").Format(cfg::kUploadPattern, "!12'Upload\"@#;!19@'('$')'");
  b.Format(cfg::kUploadedFilesFormat, "%1 %2").Format(cfg::kNewTicksFormat, "Area: %5, File: %1 (%2);Org: %4, Desc %3");
  b.Format(cfg::kFilesBbsFormat, "%1 [00] %3");
  const Configuration written = b.Write("Olvex.Cfg");

  NodeDatabase nodes;
  nodes.records.push_back(ExportNode({2, 280, 5, 0}, "Bob Node", "AC1", "SECRET", 0,
                                     {kNodeOldFashioned, kNodeCrash, kNodeDirect, kNodeImm, kNodePvt}, "FileFix"));
  nodes.records.push_back(ExportNode({2, 281, 3, 0}, "", "05", "", 2,
                                     {kNodeZic, kNodeUplink, kNodeForward, kNodeNotify, kNodeHold}, ""));
  nodes.records.push_back(ExportNode({21, 1, 200, 0}, "Zed Sysop", "Z", "PW", 0, {}, ""));
  WriteBytes(cfgDir + "/OLVEX.NDE", EncodeNodeDatabase(nodes));

  MagicDatabase magics;
  MagicRecord m;
  m.SetMagicName("NODEDIFF");
  m.SetFileMask("NODEDIFF.A*");
  m.SetDescription("Nodelist difference");
  m.SetDestination("C:\\FILES\\NODEDIFF\\");
  m.SetListFile("C:\\FILES\\NODEDIFF\\FILES.BBS");
  m.SetGroup('A');
  m.SetOnDays(0);
  m.SetKeepLatest(3);
  m.SetOption(kMagicAutoForward, true);
  m.SetOption(kMagicNoDelete, true);
  m.SetCommands("echo %1");
  m.SetAreaNumber(12);
  m.SetFlowStart(static_cast<int32_t>(today));
  // The line ends when it passes 50 columns at the last address: no empty line follows.
  m.nodes = {{2, 280, 5, 0},  {2, 280, 6, 0},  {2, 281, 3, 0},  {2, 281, 3, 1},     {2, 281, 3, 2},
             {21, 1, 100, 0}, {21, 1, 200, 0}, {21, 2, 200, 0}, {21, 22, 2200, 0}, {21, 22, 2201, 0}};
  magics.records.push_back(m);
  MagicRecord info;
  info.SetMagicName("INFO");
  info.SetFileMask("*.NFO");
  info.SetGroup('Z');
  info.SetOnDays(0x7F);
  info.SetFlowStart(static_cast<int32_t>(today));
  info.SetOption(kMagicAliasList, true);
  info.SetOption(kMagicAllowRepack, true);
  magics.records.push_back(info);
  WriteBytes(cfgDir + "/OLVEX.FLS", EncodeMagicDatabase(magics));

  AreaDatabase areas;
  TicAreaRecord a;
  a.SetAreatag("NODEDIFF");
  a.SetDescription("Weekly nodediff");
  a.SetDestination("C:\\FILES\\NODEDIFF\\");
  a.SetGroup('A');
  a.SetOption(kAreaUseReplace, true);
  a.SetOption(kAreaSaveInfo, true);
  a.SetOption(kAreaPublic, true);
  a.SetAreaNumber(7);
  a.SetFlowStart(static_cast<int32_t>(today));
  a.nodes = {{{2, 280, 1, 0}, 3},  {{2, 280, 5, 0}, 2},  {{2, 280, 5, 1}, 1},   {{2, 281, 3, 0}, 3},
             {{2, 281, 10, 0}, 2}, {{2, 290, 100, 0}, 0}, {{2, 290, 101, 0}, 2}, {{21, 1, 100, 0}, 3},
             {{21, 1, 200, 0}, 2}};
  areas.records.push_back(a);
  TicAreaRecord pending;
  pending.SetAreatag("NEWAREA");
  pending.SetGroup(kPendingGroup);
  pending.SetOption(kAreaPassthrough, true);
  pending.SetOption(kAreaAutoHatch, true);
  pending.SetOption(kAreaAllowRepack, true);
  pending.SetAreaNumber(65535);
  pending.SetFlowStart(static_cast<int32_t>(today));
  areas.records.push_back(pending);
  WriteBytes(cfgDir + "/OLVEX.ARE", EncodeAreaDatabase(areas));
  return written;
}

}  // namespace olvex::test
