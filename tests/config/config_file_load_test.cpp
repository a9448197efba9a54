// Loading the current form: name resolution, errors, the path check, the repairs and the
// lists cut short.
#include <filesystem>

#include "config_file_fixture.h"
#include "platform/paths.h"

namespace olvex::test {
namespace {

// The comparison covers the whole record, byte by byte, so a default written at a wrong offset
// fails just as a missing one does. Each byte not set here is expected to be zero.
TEST(DefaultConfigurationTest, HoldsExactlyTheDefaultValues) {
  // Expected record built by hand at the offsets of the 6907-byte OLVEX.CFG record.
  std::array<uint8_t, 6907> expected{};
  expected[0] = 228;
  expected[1] = 223;
  const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
  const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // Each name takes a 21-byte slot: a count byte and up to 20 characters. The seven day slots from
  // 719 end at 719 + 7 * 21 = 866, exactly where the months begin.
  for (int i = 0; i < 12; ++i) EncodeCounted(&expected[866 + 21 * i], 20, months[i]);
  for (int i = 0; i < 7; ++i) EncodeCounted(&expected[719 + 21 * i], 20, days[i]);
  // Bits 2 to 5 add up to 4 + 8 + 16 + 32 = 60 = 0x3C. Bit 8 falls in the next byte as its lowest
  // bit, so the two bytes read as the word 0x013C, low byte first.
  expected[710] = 0x3C;  // bits 2, 3, 4, 5
  expected[711] = 0x01;  // bit 8
  expected[715] = 4;
  expected[716] = 4;
  expected[717] = 30;
  expected[718] = 1;
  // The BBS log patterns and the display formats, so that a new configuration works.
  for (const FormatAt& f : kDefaultFormatsByHand) EncodeCounted(&expected[f.offset], 60, f.text);

  Configuration cfg;
  // The record starts full of 0x5A and the four lists are not empty. Whatever the call fails to
  // clear therefore shows up, which a record that started as zeros would hide.
  cfg.raw.fill(0x5A);
  cfg.areas.resize(2);
  cfg.logFiles.resize(1);
  cfg.skipFiles.resize(1);
  cfg.localBoards.resize(1);
  DefaultConfiguration(cfg);
  EXPECT_EQ(cfg.raw, expected);
  EXPECT_TRUE(cfg.areas.empty());
  EXPECT_TRUE(cfg.logFiles.empty());
  EXPECT_TRUE(cfg.skipFiles.empty());
  EXPECT_TRUE(cfg.localBoards.empty());
  // Months are counted from 1 but days from 0: day 6 is the seventh slot, Saturday.
  EXPECT_EQ(cfg.MonthName(1), "January");
  EXPECT_EQ(cfg.MonthName(2), "February");
  EXPECT_EQ(cfg.DayName(6), "Saturday");
}

TEST_F(ConfigFileTest, StoredDayAndMonthNamesAreKeptAsTheyStand) {
  // Configurations written with the old default spellings keep them; only the defaults of
  // a missing configuration changed.
  Builder().MonthName(1, "Januari").MonthName(2, "Februari").DayName(6, "Saterday").Write();
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.cfg.MonthName(1), "Januari");
  EXPECT_EQ(run.cfg.MonthName(2), "Februari");
  EXPECT_EQ(run.cfg.DayName(6), "Saterday");
}

// The file is given by its bare name and written only in the configuration directory, so finding
// it proves that this directory is searched.
TEST_F(ConfigFileTest, ResolvesTheNameInTheConfigurationDirectory) {
  Builder().BoardName("In Config Dir").Write();
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.cfg.BoardName(), "In Config Dir");
  // A load replaces the given name with the full path. Tests that load in a loop set the bare name
  // again before each round for this reason.
  EXPECT_EQ(run.configFileName, FullPath(CfgFile()));
  EXPECT_TRUE(std::filesystem::is_regular_file(LockFile()));
  // A successful load leaves the lock held. Tests that load more than once call ReleaseLock
  // between the loads.
  EXPECT_TRUE(run.lockHeld);
}

TEST_F(ConfigFileTest, StoredFormatsReplaceTheDefaultsAndOnlyAnEmptyListLineIsFilled) {
  // The defaults are in the record before the load; a stored configuration keeps its own
  // values, even empty ones, except the FILES.BBS line format.
  ConfigBuilder b = Builder();
  // An empty text is stored over each default first. The value for 4219 is set after the loop so
  // that it is not overwritten.
  for (const FormatAt& f : kDefaultFormatsByHand) b.Format(f.offset, "");
  b.Format(4219, "%1 %3").Write();
  ASSERT_EQ(Load(), 0);
  for (const FormatAt& f : kDefaultFormatsByHand) {
    // Three outcomes: 4219 keeps its stored text, 4402 was stored empty and gets its default back,
    // and the other offsets stay empty as stored.
    const std::string want = f.offset == 4219 ? "%1 %3" : f.offset == 4402 ? f.text : "";
    EXPECT_EQ(run.cfg.Text(f.offset, 60), want) << f.offset;
  }
}

TEST_F(ConfigFileTest, AFileOfTheGivenNameWinsOverTheConfigurationDirectory) {
  Builder().BoardName("In Config Dir").Write();
  // Both places hold a file of the same name, so the board name and the resolved path tell which
  // one was read.
  ConfigBuilder(tmp / "work").Basics().BoardName("In Current Dir").Write();
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.cfg.BoardName(), "In Current Dir");
  EXPECT_EQ(run.configFileName, FullPath(tmp / "work/OLVEX.CFG"));
}

TEST_F(ConfigFileTest, MissingFileIsError2WithoutTakingTheLock) {
  EXPECT_EQ(Load(), 2);
  // Error 2 is also the result of a missing system path, so the message is needed to tell the two
  // apart.
  EXPECT_NE(screen.str().find("Could not process configuration file."), std::string::npos);
  // The name is resolved before the lock is taken; a failed search must leave no lock file that
  // would block a later run.
  EXPECT_FALSE(std::filesystem::exists(LockFile()));
}

TEST_F(ConfigFileTest, DamagedRecordIsError20NamingTheFullFileName) {
  // Each damaged form starts from the bytes of a valid file and changes just the part under test,
  // so the rejection can be traced to that part.
  const std::string good = Builder().Bytes();
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string wrongMagic = good;
  wrongMagic[0] = static_cast<char>(227);
  // Byte 1 is the version. The loader accepts 223, 224 and 225, so 222 and 226 are the nearest
  // values outside that range on either side.
  std::string version222 = good;
  version222[1] = static_cast<char>(222);
  std::string version226 = good;
  version226[1] = static_cast<char>(226);
  // The length needed depends on the version: 4000 bytes are too few for the 4508-byte record of
  // version 225, as 6000 are for the 6907 bytes of the current one.
  std::string version225Short = good.substr(0, 4000);
  version225Short[1] = static_cast<char>(225);
  const Case cases[] = {
      {"wrong magic", wrongMagic},
      {"version 222", version222},
      {"version 226", version226},
      {"record cut short", good.substr(0, 6000)},
      {"version-225 record cut short", version225Short},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(CfgFile(), c.bytes);
    // The screen is emptied for each case; otherwise the message from an earlier case would
    // satisfy the search.
    screen.str("");
    run.configFileName = "OLVEX.CFG";
    EXPECT_EQ(Load(), 20);
    EXPECT_NE(screen.str().find("Format of " + FullPath(CfgFile()) +
                                " not a correct Olvex Configuration file."),
              std::string::npos)
        << screen.str();
    EXPECT_FALSE(std::filesystem::exists(LockFile())) << "the lock is released";
  }
}

TEST_F(ConfigFileTest, LockHeldByAnotherCopyIsError30AndStaysInPlace) {
  // A valid file has to exist, or the load would end with error 2 before it reached the lock.
  Builder().Write();
  // The mere presence of the lock file stands for another running copy; it needs no contents.
  WriteBytes(LockFile(), "");
  // With no waiting time the load gives up at once instead of holding up the test.
  run.lockWaitSeconds = 0;
  EXPECT_EQ(Load(), 30);
  // A load that did not take the lock must not remove it, since the file still guards the
  // configuration for the copy that holds it.
  EXPECT_TRUE(std::filesystem::exists(LockFile()));
}

// Which system paths are checked for which mailer type.
TEST_F(ConfigFileTest, SystemPathsAreCheckedByMailerType) {
  struct Case {
    const char* what;
    uint8_t mailerType;
    size_t missing;  // offset of the one path that names a missing directory
    int error;
  };
  // Error 0 marks a path that is not checked for that mailer type. The queue matters for type 2
  // but not for type 1, and type 4 checks inbound, outbound and netmail but not the mailer path.
  // The message base and swap paths are checked even without a mailer.
  const Case cases[] = {
      {"no mailer, inbound missing", 0, cfg::kInboundPath, 0},
      {"no mailer, netmail missing", 0, cfg::kNetmailPath, 0},
      {"no mailer, message base missing", 0, cfg::kMessageBasePath, 2},
      {"no mailer, swap missing", 0, cfg::kSwapPath, 2},
      {"FrontDoor, inbound missing", 1, cfg::kInboundPath, 2},
      {"FrontDoor, outbound missing", 1, cfg::kOutboundPath, 2},
      {"FrontDoor, mailer path missing", 1, cfg::kMailerPath, 2},
      {"other mailer, netmail missing", 3, cfg::kNetmailPath, 2},
      {"FrontDoor, queue missing", 1, cfg::kQueuePath, 0},
      {"D'Bridge, queue missing", 2, cfg::kQueuePath, 2},
      {"Binkley, inbound missing", 4, cfg::kInboundPath, 2},
      {"Binkley, outbound missing", 4, cfg::kOutboundPath, 2},
      {"Binkley, netmail missing", 4, cfg::kNetmailPath, 2},
      {"Binkley, mailer path missing", 4, cfg::kMailerPath, 0},
  };
  const size_t all[] = {cfg::kInboundPath, cfg::kOutboundPath, cfg::kMailerPath,
                        cfg::kNetmailPath, cfg::kMessageBasePath, cfg::kSwapPath,
                        cfg::kQueuePath};
  const std::string present = Dir("present");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigBuilder b = Builder();
    b.MailerType(c.mailerType);
    // All seven paths are set and just one of them names a missing directory, so an error 2 can
    // come from no other path.
    for (size_t offset : all) b.Path(offset, offset == c.missing ? tmp / "absent/" : present);
    b.Write();
    run.configFileName = "OLVEX.CFG";
    EXPECT_EQ(Load(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(run.cfg.Path(c.missing), tmp / "absent/") << "an unchecked path stays as it is";
      // Only a load that succeeded leaves a lock behind; after error 2 there is none to release.
      ReleaseLock(run);
    }
  }
}

TEST_F(ConfigFileTest, MissingPathLogsThePanicLinesThenError2) {
  const std::string log = tmp / "olvex.log";
  // Mailer type 1 makes the missing inbound path count, and log level 1 makes the log file receive
  // the lines.
  Builder().MailerType(1).LogFile(log).LogLevel(1).InboundPath(tmp / "nowhere").Write();
  EXPECT_EQ(Load(), 2);
  // The lines can be in the file only if the log is bound before the paths are checked.
  const std::string text = ReadBytes(log);
  const size_t panic = text.find("PANIC! One of the systempaths does not exists!");
  const size_t stopped = text.find("Olvex has stopped!");
  const size_t error = text.find("Could not process path(s) in configuration.");
  ASSERT_NE(panic, std::string::npos) << text;
  ASSERT_NE(stopped, std::string::npos) << text;
  ASSERT_NE(error, std::string::npos) << text;
  // The order matters as well: first the cause, then the stop, then the error text.
  EXPECT_LT(panic, stopped);
  EXPECT_LT(stopped, error);
  EXPECT_FALSE(std::filesystem::exists(LockFile()));
}

TEST_F(ConfigFileTest, CheckedPathsGetTheirTrailingSeparatorInTheRecord) {
  // Drive C: is mapped to the temporary directory, so DOS paths in the record can be checked on
  // the host. The directory is made in lower case while the record names it in upper case, and it
  // must still be found.
  ScopedEnv drives("OLVEX_DRIVES", "C=" + tmp.path());
  Dir("msgbase");
  Dir("swap");
  Builder()
      .MessageBasePath("C:\\MSGBASE")
      .SwapPath(tmp / "swap")
      .InboundPath("C:\\IN")  // not checked without a mailer
      .Write();
  ASSERT_EQ(Load(), 0);
  // The separator added follows the style of the path: a backslash behind the DOS path, a slash
  // behind the host path. The unchecked inbound path gets none.
  EXPECT_EQ(run.cfg.Path(cfg::kMessageBasePath), "C:\\MSGBASE\\");
  EXPECT_EQ(run.cfg.Path(cfg::kSwapPath), tmp / "swap/");
  EXPECT_EQ(run.cfg.Path(cfg::kInboundPath), "C:\\IN");
}

TEST_F(ConfigFileTest, LogFileIsBoundOnlyAboveLogLevel0) {
  const std::string log = tmp / "olvex.log";
  Builder().LogFile(log).LogLevel(0).Write();
  // A leftover name shows that a load at level 0 clears the binding and does not merely leave it
  // unset.
  run.logFile = "stale";
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.logFile, "");
  ReleaseLock(run);
  // The second load goes by the full path that the first one stored, which names the same file
  // that is rewritten here.
  Builder().LogFile(log).LogLevel(1).Write();
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.logFile, log);
}

TEST_F(ConfigFileTest, LogLevelAbove2BecomesTwo) {
  // Level 2 is the highest, so 7 is lowered to it and the load still succeeds.
  Builder().LogLevel(7).Write();
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.cfg.LogLevel(), 2);
}

TEST_F(ConfigFileTest, NewfileTimestampRepair) {
  // File times have a 2-second grain, so "now" may read up to 2 seconds before the clock's
  // start; the test takes seconds, not more.
  const int32_t nowLow = PackedAt(2026, 6, 15, 11, 59, 56);
  const int32_t nowHigh = PackedAt(2026, 6, 15, 12, 0, 30);
  struct Case {
    const char* what;
    int32_t stamp;
    // The two bounds allow for the time that passes while the test runs. When they are equal, the
    // stamp must come through exactly as stored.
    int32_t low, high;  // expected range after the load
    bool logged;
  };
  const int32_t recent = PackedAt(2026, 6, 1, 8, 0, 0);
  // A future stamp becomes the current time and is logged. An old stamp and a zero one are both
  // raised to the current packed value less 1209600, without a log line. The recent stamp is not
  // touched.
  const Case cases[] = {
      {"in the future", PackedAt(2027, 1, 1, 0, 0, 0), nowLow, nowHigh, true},
      {"older than the limit", PackedAt(2025, 3, 1, 0, 0, 0), nowLow - 1209600,
       nowHigh - 1209600, false},
      {"zero", 0, nowLow - 1209600, nowHigh - 1209600, false},
      {"recent", recent, recent, recent, false},
  };
  const std::string log = tmp / "olvex.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A log left from the previous case could still hold the reset line and make a silent case
    // look logged.
    std::filesystem::remove(log);
    // At level 2 the reset line reaches the log without the debug option, which level 1 would
    // need.
    Builder().LogFile(log).LogLevel(2).NewfileTimestamp(static_cast<uint32_t>(c.stamp)).Write();
    run.configFileName = "OLVEX.CFG";
    // The log was just deleted, so the flag is cleared along with it and each case starts as a new
    // run would.
    run.logHeaderWritten = false;
    ASSERT_EQ(Load(), 0);
    const int32_t stamp = static_cast<int32_t>(run.cfg.NewfileTimestamp());
    EXPECT_GE(stamp, c.low);
    EXPECT_LE(stamp, c.high);
    EXPECT_EQ(ReadBytes(log).find("Timestamp for newfile announcements reset to current time") !=
                  std::string::npos,
              c.logged);
    ReleaseLock(run);
  }
}

TEST_F(ConfigFileTest, FutureTimestampIsLoggedAtLogLevel1OnlyWithDebug) {
  const std::string log = tmp / "olvex.log";
  Builder().LogFile(log).LogLevel(1).NewfileTimestamp(PackedAt(2030, 1, 1, 0, 0, 0)).Write();
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(ReadBytes(log).find("Timestamp for newfile"), std::string::npos);
  ReleaseLock(run);

  run.configFileName = "OLVEX.CFG";
  run.opts.runSet.Add(kMemDebug);
  // The file was not rewritten in between, and the line appears this time. The first load
  // therefore repaired the stamp in memory only and left the future one in the file.
  ASSERT_EQ(Load(), 0);
  EXPECT_NE(ReadBytes(log).find("Timestamp for newfile announcements reset to current time"),
            std::string::npos);
}

TEST_F(ConfigFileTest, FutureTimestampAtLogLevel0WithDebugShowsTheLineWithoutLogging) {
  const std::string log = tmp / "olvex.log";
  Builder().LogFile(log).LogLevel(0).NewfileTimestamp(PackedAt(2030, 1, 1, 0, 0, 0)).Write();
  run.opts.runSet.Add(kMemDebug);
  ASSERT_EQ(Load(), 0);
  // At level 0 no log file is bound, so the debug option can bring the line to the screen only,
  // where it carries a leading asterisk.
  EXPECT_NE(screen.str().find("* Timestamp for newfile announcements reset to current time\n"),
            std::string::npos)
      << screen.str();
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(ConfigFileTest, ManagerNamesSurviveOnlyBehindAnExactOlvexMgr) {
  struct Case {
    const char* first;
    const char* fourth;  // expected name 4 after the load
  };
  // The comparison is case-sensitive: "OlvexMgr" does not count as a match, and neither does an
  // empty or a different first name. In those cases the names from the file are dropped.
  const Case cases[] = {{"OLVEXMGR", "AREAMGR"}, {"OlvexMgr", ""}, {"", ""}, {"FILEMGR", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Builder().ManagerName(1, c.first).ManagerName(2, "X").ManagerName(4, "AREAMGR")
        .ManagerName(10, "TENTH").Write();
    run.configFileName = "OLVEX.CFG";
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(run.cfg.ManagerName(1), "OLVEXMGR");
    // Names 1 to 3 are fixed whatever the file holds: the stored "X" gives way to OLVEXFIX even
    // when the first name matches.
    EXPECT_EQ(run.cfg.ManagerName(2), "OLVEXFIX");
    EXPECT_EQ(run.cfg.ManagerName(3), "FILEFIX");
    EXPECT_EQ(run.cfg.ManagerName(4), c.fourth);
    // Name 10 shares the fate of name 4, so the clearing reaches the end of the table and not just
    // the first free name.
    EXPECT_EQ(run.cfg.ManagerName(10), std::string(c.fourth).empty() ? "" : "TENTH");
    ReleaseLock(run);
  }
}

TEST_F(ConfigFileTest, UploaderNameRule) {
  struct Case {
    uint8_t length;
    const char* expected;
  };
  // The field holds 36 characters. A count of 0 or above 36 brings in the default name, while 5
  // and 36 are kept. The null pointer stands for the full 36 characters, which are put together in
  // the check.
  const Case cases[] = {{0, "Olvex The File Manager"}, {37, "Olvex The File Manager"},
                        {255, "Olvex The File Manager"}, {5, "Upper"}, {36, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ConfigBuilder b = Builder();
    b.Config().SetText(cfg::kUploaderName, 36, std::string(36, 'U'));
    // The count is at the field's offset and the text starts one byte later. The first U stays,
    // and the next four bytes turn the start into "Upper", followed by 31 more U's.
    b.Config().raw[cfg::kUploaderName + 2] = 'p';
    b.Config().raw[cfg::kUploaderName + 3] = 'p';
    b.Config().raw[cfg::kUploaderName + 4] = 'e';
    b.Config().raw[cfg::kUploaderName + 5] = 'r';
    // The count is written last because SetText has already stored 36 there. With 5 the load sees
    // "Upper" and must ignore the characters behind it.
    b.Config().raw[cfg::kUploaderName] = c.length;
    b.Write();
    run.configFileName = "OLVEX.CFG";
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(run.cfg.UploaderName(), c.expected ? c.expected : "Upper" + std::string(31, 'U'));
    ReleaseLock(run);
  }
}

TEST_F(ConfigFileTest, OverlongGroupNameClearsItsTableOnly) {
  ConfigBuilder b = Builder();
  b.GroupName('A', "Archivers").GroupName('Z', "Zmodem stuff").GroupName('0', "Zero");
  // A slot has 31 bytes, a count and 30 characters, so 31 is the first count that cannot be right.
  // Index 12 from A is M.
  b.Config().raw[cfg::kGroupNamesAZ + 31 * 12] = 31;  // group M: one character too long
  b.Write();
  ASSERT_EQ(Load(), 0);
  // One bad count empties all 26 names, including the sound ones for A and Z, but the table for
  // the digits keeps its names.
  for (char g = 'A'; g <= 'Z'; ++g) EXPECT_EQ(run.cfg.GroupName(g), "") << g;
  EXPECT_EQ(run.cfg.GroupName('0'), "Zero");
  ReleaseLock(run);

  ConfigBuilder d = Builder();
  d.GroupName('A', "Archivers").GroupName('0', "Zero").GroupName('9', "Nine");
  // The same rule the other way round: a count of 200 in the slot for 9 empties the ten digit
  // names and leaves the letters alone.
  d.Config().raw[cfg::kGroupNames09 + 31 * 9] = 200;
  d.Write();
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.cfg.GroupName('A'), "Archivers");
  for (char g = '0'; g <= '9'; ++g) EXPECT_EQ(run.cfg.GroupName(g), "") << g;
}

TEST_F(ConfigFileTest, GroupByteRepair) {
  struct Case {
    uint8_t group, flags;
    uint8_t expectedGroup, expectedFlags;
  };
  // Valid groups are A to Z, 0 to 9 and the space; another byte becomes a space with the flags
  // unchanged. Byte 1 is special: it also becomes a space but sets the flag bit worth 2, so flags
  // 0 become 2 and flags 1 become 3.
  const Case cases[] = {
      {1, 0, ' ', 2},   {1, 1, ' ', 3},   {'A', 1, 'A', 1}, {'Z', 0, 'Z', 0},
      {'0', 2, '0', 2}, {'9', 3, '9', 3}, {'a', 1, ' ', 1}, {0, 1, ' ', 1},
      {'@', 0, ' ', 0}, {255, 2, ' ', 2}, {' ', 3, ' ', 3},
  };
  ConfigBuilder b = Builder();
  for (const Case& c : cases) {
    b.AddFileArea(tmp / "files/", "Area", "", c.flags);
    // The group byte is put straight into the record so that values which are not valid groups
    // reach the file as well.
    b.Config().areas.back().raw[175] = c.group;
  }
  b.Write();
  ASSERT_EQ(Load(), 0);
  ASSERT_EQ(run.cfg.areas.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(static_cast<int>(cases[i].group));
    EXPECT_EQ(static_cast<uint8_t>(run.cfg.areas[i].Group()), cases[i].expectedGroup);
    EXPECT_EQ(run.cfg.areas[i].Flags(), cases[i].expectedFlags);
  }
}

TEST_F(ConfigFileTest, ListsAreReadInFileOrderWithLinksAndRunTimeFieldsZero) {
  ConfigBuilder b = Builder();
  b.AddFileArea(tmp / "one/", "First area", tmp / "one/FILES.BBS", 1, 'A', 11)
      .AddFileArea(tmp / "two/", "Second area", tmp / "two/FILES.BBS", 2, '5', -3)
      .AddLogFile("C:\\RA\\RA.LOG")
      .AddLogFile("C:\\RA\\NODE2.LOG")
      .AddSkipFile("*.BAK")
      .AddLocalBoard(12, "Sysop chat")
      .AddLocalBoard(-1, "Odd board");
  std::string bytes = b.Bytes();
  // Put junk into every link and run-time field of the file.
  const size_t areas = 6910, logs = areas + 2 * 312 + 2, skips = logs + 2 * 89 + 2,
               boards = skips + 21 + 2;
  // The junk goes into bytes 176 to 180 and 304 to 311 of an area, 81 to 88 of a log file and 53
  // to 60 of a local board. Skip files follow with 13 to 20.
  for (size_t r = 0; r < 2; ++r) {
    for (size_t i = 176; i < 181; ++i) bytes[areas + 312 * r + i] = '\x77';
    for (size_t i = 304; i < 312; ++i) bytes[areas + 312 * r + i] = '\x66';
    for (size_t i = 81; i < 89; ++i) bytes[logs + 89 * r + i] = '\x55';
    for (size_t i = 53; i < 61; ++i) bytes[boards + 61 * r + i] = '\x44';
  }
  for (size_t i = 13; i < 21; ++i) bytes[skips + i] = '\x33';
  // Checks the offsets worked out by hand before they are relied on: areas at 6910, logs at 6910 +
  // 624 + 2 = 7536, skips at 7716, boards at 7739 and the end at 7861. If the layout moved, the
  // junk would land in the wrong fields.
  ASSERT_EQ(bytes.size(), boards + 2 * 61);
  WriteBytes(CfgFile(), bytes);

  ASSERT_EQ(Load(), 0);
  ASSERT_EQ(run.cfg.areas.size(), 2u);
  EXPECT_EQ(run.cfg.areas[0].Description(), "First area");
  EXPECT_EQ(run.cfg.areas[0].AreaNumber(), 11);
  EXPECT_EQ(run.cfg.areas[1].Path(), tmp / "two/");
  // Negative area and board numbers must come back signed, not as large positive values.
  EXPECT_EQ(run.cfg.areas[1].AreaNumber(), -3);
  EXPECT_EQ(run.cfg.areas[1].Group(), '5');
  ASSERT_EQ(run.cfg.logFiles.size(), 2u);
  EXPECT_EQ(run.cfg.logFiles[1].Name(), "C:\\RA\\NODE2.LOG");
  ASSERT_EQ(run.cfg.skipFiles.size(), 1u);
  EXPECT_EQ(run.cfg.skipFiles[0].Mask(), "*.BAK");
  ASSERT_EQ(run.cfg.localBoards.size(), 2u);
  EXPECT_EQ(run.cfg.localBoards[1].Board(), -1);
  EXPECT_EQ(run.cfg.localBoards[1].Name(), "Odd board");
  for (const auto& a : run.cfg.areas) {
    for (size_t i = 176; i < 181; ++i) EXPECT_EQ(a.raw[i], 0) << i;
    for (size_t i = 304; i < 312; ++i) EXPECT_EQ(a.raw[i], 0) << i;
  }
  for (const auto& l : run.cfg.logFiles)
    for (size_t i = 81; i < 89; ++i) EXPECT_EQ(l.raw[i], 0) << i;
  for (size_t i = 13; i < 21; ++i) EXPECT_EQ(run.cfg.skipFiles[0].raw[i], 0) << i;
  for (const auto& l : run.cfg.localBoards)
    for (size_t i = 53; i < 61; ++i) EXPECT_EQ(l.raw[i], 0) << i;
  // The junk is no part of the check value either.
  EXPECT_EQ(run.checkValue, ComputeCheckValue(run.cfg));
  // Only the byte copy got the junk; the builder's own configuration never had it. Equal check
  // values show that the junk does not make a freshly loaded file look changed.
  EXPECT_EQ(run.checkValue, ComputeCheckValue(b.Config()));
}

// A file that ends before its counts say: the whole records are kept, the rest is empty,
// and the shortfall is reported.
TEST_F(ConfigFileTest, FileEndingEarlyKeepsTheWholeRecordsAndSaysSo) {
  const std::string log = tmp / "olvex.log";
  ConfigBuilder b = Builder();
  b.LogFile(log).LogLevel(1);
  for (int i = 0; i < 3; ++i) b.AddFileArea(tmp / "files/", "Area " + std::to_string(i), "");
  b.AddLogFile("A.LOG").AddLogFile("B.LOG").AddSkipFile("*.TMP").AddLocalBoard(3, "Local");
  const std::string bytes = b.Bytes();
  // The 6907-byte record, a two-byte count and one marker byte come before the areas, which gives
  // 6910. Three areas then put the log count at 6910 + 936 = 7846, and the skip count follows at
  // 8026.
  const size_t logs = 6910 + 3 * 312;
  const size_t skips = logs + 2 + 2 * 89;
  struct Case {
    size_t size;
    size_t areas, logFiles, skipFiles;
    const char* message;
  };
  // The cuts fall before a count, right behind one, or inside a record. 100 bytes of the third
  // area are dropped and two areas remain; the last cut leaves 60 of the 61 bytes of the only
  // local board, so none is read.
  const Case cases[] = {
      {6907, 0, 0, 0, "no count of file areas"},
      {6909, 0, 0, 0, "0 of 3 file areas read"},
      {6910 + 2 * 312 + 100, 2, 0, 0, "2 of 3 file areas read"},
      {logs, 3, 0, 0, "no count of log files"},
      {logs + 2 + 89 + 10, 3, 1, 0, "1 of 2 log files read"},
      {skips, 3, 2, 0, "no count of skip files"},
      {skips + 2 + 21 + 2 + 60, 3, 2, 1, "0 of 1 local boards read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Makes sure that the file is really cut; at full length there would be no message to look
    // for.
    ASSERT_LT(c.size, bytes.size());
    WriteBytes(CfgFile(), bytes.substr(0, c.size));
    std::filesystem::remove(log);
    screen.str("");
    run.configFileName = "OLVEX.CFG";
    run.logHeaderWritten = false;
    // An early end is reported but is no error: the load returns 0 and the lists keep what could
    // be read.
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(run.cfg.areas.size(), c.areas);
    EXPECT_EQ(run.cfg.logFiles.size(), c.logFiles);
    EXPECT_EQ(run.cfg.skipFiles.size(), c.skipFiles);
    EXPECT_TRUE(run.cfg.localBoards.empty());
    for (size_t i = 0; i < run.cfg.areas.size(); ++i)
      EXPECT_EQ(run.cfg.areas[i].Description(), "Area " + std::to_string(i));
    const std::string line =
        "Configuration file " + FullPath(CfgFile()) + " ends early: " + c.message;
    EXPECT_NE(ReadBytes(log).find(line), std::string::npos) << ReadBytes(log);
    EXPECT_NE(screen.str().find(line), std::string::npos) << screen.str();
    ReleaseLock(run);
  }
}

TEST_F(ConfigFileTest, WholeFileLoadsWithoutAnEarlyEndLine) {
  const std::string log = tmp / "olvex.log";
  // The three lists after the areas are empty, so the file ends with their zero counts. That is a
  // complete file and must not be reported as ending early.
  Builder().LogFile(log).LogLevel(2).AddFileArea(tmp / "files/", "Area", "").Write();
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(ReadBytes(log).find("ends early"), std::string::npos);
  EXPECT_EQ(screen.str().find("ends early"), std::string::npos);
}

}  // namespace
}  // namespace olvex::test
