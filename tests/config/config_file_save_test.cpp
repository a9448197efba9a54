// Writing the configuration: layout, round trip, the check value and the atomic rewrite.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config_file_fixture.h"
#include "support/as_user.h"
#include "support/file_size_limit.h"

namespace olvex::test {
namespace {

// The offsets in the layout tests are built from these five sizes: the first area record starts at
// 6907 + 3 and the second one 312 bytes later. A record that changes its size fails here by name,
// which explains the shifted offsets the other tests then report.
TEST(ConfigRecordSizes, ArePinned) {
  EXPECT_EQ(sizeof(Configuration{}.raw), 6907u);
  EXPECT_EQ(sizeof(FileAreaRecord{}.raw), 312u);
  EXPECT_EQ(sizeof(LogFileRecord{}.raw), 89u);
  EXPECT_EQ(sizeof(SkipFileRecord{}.raw), 21u);
  EXPECT_EQ(sizeof(LocalBoardRecord{}.raw), 61u);
}

// Fields that have a meaning in memory alone get a non-zero value first, so the zeros found at the
// same places in the output show that the encoder cleared them.
TEST(EncodeConfigurationTest, WritesRecordThenCountedListsWithTheAreaMarker) {
  Configuration cfg;
  DefaultConfiguration(cfg);
  cfg.raw[1] = 224;  // the writer always writes the current version
  cfg.areas.resize(2);
  cfg.areas[0].SetPath("C:\\FILES\\");
  cfg.areas[1].SetPath("D:\\CDROM\\");
  cfg.areas[1].raw[176] = 9;  // run-time field
  cfg.areas[1].raw[311] = 9;  // link
  cfg.logFiles.resize(3);
  cfg.logFiles[2].SetName("C:\\RA\\RA.LOG");
  cfg.logFiles[2].raw[85] = 1;
  cfg.skipFiles.resize(1);
  cfg.skipFiles[0].SetMask("*.BAK");
  cfg.localBoards.resize(1);
  cfg.localBoards[0].SetBoard(200);
  cfg.localBoards[0].raw[60] = 1;

  const std::string out = EncodeConfiguration(cfg);
  // Each list starts with a two-byte count, and the area list has one marker byte more. That puts
  // the log files at 6907 + 3 + 624 = 7534, the skip files at 7534 + 2 + 267 = 7803 and the local
  // boards at 7803 + 2 + 21 = 7826; the whole is 7889 bytes long.
  const size_t logs = 6907 + 3 + 2 * 312, skips = logs + 2 + 3 * 89, boards = skips + 2 + 21;
  // A wrong length ends the test here, because substr below throws when its start lies past the
  // end.
  ASSERT_EQ(out.size(), boards + 2 + 61);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 228);
  EXPECT_EQ(static_cast<uint8_t>(out[1]), 223);
  EXPECT_EQ(out.substr(6907, 3), Le16(2) + "\xFF");
  // The literal is split because a hex escape takes every hex digit that follows it: the C of the
  // path would become part of the length byte. The 9 is the length of C:\FILES\.
  EXPECT_EQ(out.substr(6910, 10), std::string("\x09" "C:\\FILES\\", 10));
  EXPECT_EQ(out.substr(6910 + 312, 10), std::string("\x09" "D:\\CDROM\\", 10));
  EXPECT_EQ(out[6910 + 312 + 176], '\0');
  EXPECT_EQ(out[6910 + 312 + 311], '\0');
  EXPECT_EQ(out.substr(logs, 2), Le16(3));
  EXPECT_EQ(out.substr(logs + 2 + 2 * 89, 13), std::string("\x0C" "C:\\RA\\RA.LOG", 13));
  EXPECT_EQ(out[logs + 2 + 2 * 89 + 85], '\0');
  EXPECT_EQ(out.substr(skips, 2), Le16(1));
  EXPECT_EQ(out.substr(skips + 2, 6), std::string("\x05*.BAK", 6));
  EXPECT_EQ(out.substr(boards, 2), Le16(1));
  EXPECT_EQ(out.substr(boards + 2, 2), Le16(200));
  EXPECT_EQ(out[boards + 2 + 60], '\0');
}

TEST_F(ConfigFileTest, RoundTripKeepsEveryByteAndTheCheckValue) {
  const std::string in = Dir("in"), out = Dir("out"), mail = Dir("netmail"),
                    base = Dir("msgbase"), swap = Dir("swap"), mailer = Dir("mailer");
  ConfigBuilder b = Builder();
  b.MailerType(1)
      .InboundPath(in)
      .OutboundPath(out)
      .MailerPath(mailer)
      .NetmailPath(mail)
      .MessageBasePath(base)
      .SwapPath(swap)
      .LogFile(tmp / "olvex.log")
      .LogLevel(2)
      .FileBaseType(1)
      .MessageBaseType(1)
      .Address(2, {2, 280, 1, 1}, 5)
      .Address(3, {21, 1, 100, 0}, -2)
      .OriginLine(1, "The Olvex test board")
      .CommandLine(1, "-E -B=3 -M=NEWS.TXT")
      .ManagerName(4, "AREAMGR")
      .GroupName('A', "Archivers")
      .GroupName('7', "Seventh")
      .Format(cfg::kNewFilesFormat, "%1 %3")
      .Switch(kSwForceRescan)
      .Switch(kSwShowSize, false)
      .AddFileArea(tmp / "files/", "Uploads", tmp / "files/FILES.BBS", 3, 'A', 1)
      .AddFileArea("C:\\CDROM\\", "CD-ROM", "", 1, ' ', 2)
      .AddLogFile("C:\\RA\\RA.LOG")
      .AddSkipFile("*.TMP")
      .AddLocalBoard(4, "Sysops only");
  // Bytes beyond counted-string lengths, in the record and in list records.
  b.Config().raw[cfg::kBoardName + 40] = 'x';
  b.Config().raw[cfg::kSysopName + 30] = 0xB0;
  b.Config().raw[6500] = 0x12;  // reserved area
  b.Config().areas[0].raw[58 + 50] = 'q';
  // Offset 200 lies between bytes that do not survive a save (176) or do not count in the check
  // value (178, 305), and it must still come back unchanged. The end of an area record can
  // therefore not be cleared in one sweep.
  b.Config().areas[0].raw[200] = 0x99;  // reserved part of the area record
  b.Config().logFiles[0].raw[70] = 'z';
  b.Write();
  const std::string first = ReadBytes(CfgFile());

  ASSERT_EQ(Load(), 0);
  const uint32_t firstCheck = run.checkValue;
  EXPECT_EQ(firstCheck, ComputeCheckValue(run.cfg)) << "nothing was repaired";
  ASSERT_TRUE(SaveConfiguration(run));
  EXPECT_EQ(ReadBytes(CfgFile()), first);
  ReleaseLock(run);

  // Load leaves the path it found in this field, so the bare name is put back to make the second
  // Load search for the file again.
  run.configFileName = "OLVEX.CFG";
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.checkValue, firstCheck);
  EXPECT_EQ(run.cfg.raw[cfg::kBoardName + 40], 'x');
  EXPECT_EQ(run.cfg.areas[0].raw[58 + 50], 'q');
  EXPECT_EQ(run.cfg.areas[0].raw[200], 0x99);
  EXPECT_EQ(run.cfg.Address(3).board, -2);
  EXPECT_EQ(run.cfg.CommandLine(1), "-E -B=3 -M=NEWS.TXT");
  ASSERT_TRUE(SaveConfiguration(run));
  EXPECT_EQ(ReadBytes(CfgFile()), first);
}

TEST_F(ConfigFileTest, CheckValueIsTheCrcRegisterOverRecordAndListRecords) {
  ConfigBuilder b = Builder();
  b.AddFileArea(tmp / "files/", "Uploads", "", 3, 'A', 1)
      .AddLogFile("C:\\RA\\RA.LOG")
      .AddSkipFile("*.TMP")
      .AddLocalBoard(4, "Local");
  b.Write();
  const std::string f = ReadBytes(CfgFile());
  // Counts and the marker are not part of it.
  uint32_t expected = ReferenceCrc(0xFFFFFFFFu, f.substr(0, 6907));
  // The register runs on from part to part, each result being the start value of the next call.
  // 6910 skips the area count and the marker; after that each offset skips one record and a
  // two-byte count, which gives 7224 for the log file, 7315 for the skip file and 7338 for the
  // local board.
  expected = ReferenceCrc(expected, f.substr(6910, 312));
  expected = ReferenceCrc(expected, f.substr(6910 + 312 + 2, 89));
  expected = ReferenceCrc(expected, f.substr(6910 + 312 + 2 + 89 + 2, 21));
  expected = ReferenceCrc(expected, f.substr(6910 + 312 + 2 + 89 + 2 + 21 + 2, 61));
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.checkValue, expected);
  EXPECT_EQ(ComputeCheckValue(run.cfg), expected);
}

TEST_F(ConfigFileTest, CheckValueTellsAChangeInAnyPart) {
  ConfigBuilder b = Builder();
  b.AddFileArea(tmp / "files/", "Uploads", "").AddLogFile("A.LOG").AddSkipFile("*.TMP")
      .AddLocalBoard(4, "Local");
  b.Write();
  ASSERT_EQ(Load(), 0);
  const uint32_t loaded = run.checkValue;
  ASSERT_EQ(ComputeCheckValue(run.cfg), loaded);
  struct Change {
    const char* what;
    void (*apply)(Configuration&);
  };
  // One change for each part that the check value covers. Byte 6906 is the last of the 6907-byte
  // record, so its flipped bit also shows that the record is read to its end. The last entry drops
  // a whole record instead of altering one.
  const Change changes[] = {
      {"record", [](Configuration& c) { c.raw[6906] ^= 1; }},
      {"area", [](Configuration& c) { c.areas[0].SetFlags(0); }},
      {"log file", [](Configuration& c) { c.logFiles[0].SetName("B.LOG"); }},
      {"skip file", [](Configuration& c) { c.skipFiles[0].SetMask("*.BAK"); }},
      {"local board", [](Configuration& c) { c.localBoards[0].SetBoard(5); }},
      {"area removed", [](Configuration& c) { c.areas.clear(); }},
  };
  for (const Change& ch : changes) {
    // Each change starts from a fresh copy, so a part that is left out of the check value cannot
    // hide behind an earlier change.
    Configuration copy = run.cfg;
    ch.apply(copy);
    EXPECT_NE(ComputeCheckValue(copy), loaded) << ch.what;
  }
  // Links and run-time fields do not count.
  Configuration copy = run.cfg;
  // All five bytes change in the same copy, so one comparison covers them. If one of them counted,
  // the value of an unchanged configuration would depend on what the run had left in memory.
  copy.areas[0].raw[178] = 1;
  copy.areas[0].raw[305] = 1;
  copy.logFiles[0].raw[88] = 1;
  copy.skipFiles[0].raw[13] = 1;
  copy.localBoards[0].raw[53] = 1;
  EXPECT_EQ(ComputeCheckValue(copy), loaded);
}

TEST_F(ConfigFileTest, SaveWritesTheCurrentVersionToTheNameResolvedAtLoad) {
  Builder().Write();
  ASSERT_EQ(Load(), 0);
  run.cfg.raw[1] = 99;
  run.cfg.SetNewfileTimestamp(0x12345678);
  ASSERT_TRUE(SaveConfiguration(run));
  const std::string f = ReadBytes(CfgFile());
  ASSERT_GE(f.size(), 6907u);
  EXPECT_EQ(static_cast<uint8_t>(f[0]), 228);
  EXPECT_EQ(static_cast<uint8_t>(f[1]), 223);
  // The time stamp lies at offset 48 with its low byte first, so 0x12345678 is stored as 78 56 34
  // 12.
  EXPECT_EQ(f.substr(48, 4), std::string("\x78\x56\x34\x12", 4));
  // The save must go to the path that Load stored, not to a new file of the bare name in the work
  // directory.
  EXPECT_FALSE(std::filesystem::exists(tmp / "work/OLVEX.CFG"));
}


TEST_F(ConfigFileTest, FailedSaveLeavesTheOldFileWhenTheDirectoryRefusesTheTemporary) {
  ConfigBuilder b(tmp / "ro");
  Dir("ro");
  b.Basics().BoardName("Old Board").Write();
  const std::string old = ReadBytes(tmp / "ro/OLVEX.CFG");
  // The unprivileged user must be able to pass through the parent directory; otherwise the save
  // would fail there and say nothing about the read-only one.
  ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
  // Mode 0555 still lets the directory be listed and searched, but no name can be added, renamed
  // or removed in it.
  ASSERT_EQ(chmod((tmp / "ro").c_str(), 0555), 0);
  run.cfg = b.Config();
  run.cfg.SetText(cfg::kBoardName, 45, "New Board");
  run.configFileName = tmp / "ro/OLVEX.CFG";
  // Permissions do not stop root: the save runs as an unprivileged user then.
  EXPECT_TRUE(AsUnprivileged([&] { return !SaveConfiguration(run); }));
  // Write permission comes back before the checks, since nothing inside the directory could be
  // deleted without it.
  chmod((tmp / "ro").c_str(), 0755);
  EXPECT_EQ(ReadBytes(tmp / "ro/OLVEX.CFG"), old);
  EXPECT_EQ(DirectoryNames(tmp / "ro"), std::vector<std::string>{"OLVEX.CFG"});
}

// A write that fails half-way (the disk fills up): the file-size limit makes the write of
// the temporary fail after 4096 bytes, for root as well.
TEST_F(ConfigFileTest, FailedSaveLeavesTheOldFileWhenTheWriteFails) {
  ConfigBuilder b(tmp / "cfg");
  b.Basics().BoardName("Old Board").AddFileArea(tmp / "files/", "Area", "");
  b.Write();
  const std::string old = ReadBytes(CfgFile());
  run.cfg = b.Config();
  run.cfg.SetText(cfg::kBoardName, 45, "New Board");
  run.configFileName = CfgFile();

  // The record alone takes 6907 bytes, so a limit of 4096 stops the write inside it, after the
  // temporary has been created.
  const bool ok = WithFileSizeLimit(4096, [&] { return SaveConfiguration(run); });

  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadBytes(CfgFile()), old);
  // The half-written temporary must be gone too, not only the old file intact.
  EXPECT_EQ(DirectoryNames(tmp / "cfg"), std::vector<std::string>{"OLVEX.CFG"});
}

TEST_F(ConfigFileTest, SaveReplacesTheFileWhole) {
  ConfigBuilder b(tmp / "cfg");
  b.Basics().BoardName("Old Board");
  for (int i = 0; i < 20; ++i) b.AddFileArea(tmp / "files/", "Area", "");
  b.Write();
  run.cfg = b.Config();
  run.cfg.areas.resize(1);
  run.cfg.SetText(cfg::kBoardName, 45, "New Board");
  run.configFileName = CfgFile();
  ASSERT_TRUE(SaveConfiguration(run));
  const std::string f = ReadBytes(CfgFile());
  // Twenty areas made the old file 6907 + 3 + 20 * 312 + 6 = 13156 bytes long. With one area it is
  // 7228, where the last 3 * 2 bytes are the zero counts of the three empty lists.
  EXPECT_EQ(f.size(), 6907u + 3 + 312 + 3 * 2) << "no tail of the longer old file";
  EXPECT_EQ(f.substr(2, 10), std::string("\x09New Board", 10));
  EXPECT_EQ(DirectoryNames(tmp / "cfg"), std::vector<std::string>{"OLVEX.CFG"});
}

}  // namespace
}  // namespace olvex::test
