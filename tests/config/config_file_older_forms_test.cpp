// The two older forms of the file (version 224, and the 4508-byte record of version 225),
// as byte fixtures made by hand at their offsets (not through the writer), loaded and saved
// in the current form.
#include <filesystem>

#include "config_file_fixture.h"

namespace olvex::test {
namespace {

// An old 172-byte file-area record: path cs 80, description cs 80, flags, group, and eight
// bytes that the conversion drops.
std::string OldArea(const std::string& path, const std::string& description, uint8_t flags,
                    uint8_t group) {
  // The fields add up to the record size: two texts of 1 + 80 bytes end at 162, then flags, group
  // and eight more bytes make 172.
  ByteBuffer r(172);
  r.PutCounted(0, path);
  r.PutCounted(81, description);
  r.Put8(162, flags);
  r.Put8(163, group);
  // The filler is not zero, so it would be seen if the conversion carried these bytes into the new
  // 312-byte record.
  r.Fill(164, 8, 0xAA);
  return r.b;
}

// Log, skip and local board records have the same size in the older forms as in the current one,
// so only the file areas need a new layout. The name takes 1 + 80 bytes, and the eight link bytes
// behind it end the record at 89.
std::string LogRecord(const std::string& name) {
  ByteBuffer r(89);
  r.PutCounted(0, name);
  r.Fill(81, 8, 0x11);  // links
  return r.b;
}

// A count and 12 characters, enough for an 8.3 name, come before the eight link bytes: 13 + 8 =
// 21.
std::string SkipRecord(const std::string& mask) {
  ByteBuffer r(21);
  r.PutCounted(0, mask);
  r.Fill(13, 8, 0x22);
  return r.b;
}

// The board number takes two bytes and the name 1 + 50, so the links start at 53 and the record
// ends at 61.
std::string BoardRecord(uint16_t board, const std::string& name) {
  ByteBuffer r(61);
  r.Put16(0, board);
  r.PutCounted(2, name);
  r.Fill(53, 8, 0x33);
  return r.b;
}

const std::string kLongPath = "C:\\FILES\\" + std::string(61, 'L');  // 70 characters

// A version-224 record: the current layout with the address table of eleven 9-byte entries
// at 2738.
ByteBuffer Version224Record(uint8_t fileBaseType) {
  // This form is as long as the current record, so the version byte and not the length has to tell
  // the two apart.
  ByteBuffer r(6907);
  r.Put8(0, 228);
  r.Put8(1, 224);
  r.PutCounted(2, "Old Style BBS");
  r.Put32(48, static_cast<uint32_t>(PackedAt(2026, 6, 12, 10, 0, 0)));
  r.PutCounted(517, "Jan Sysop");
  r.Put8(657, fileBaseType);
  r.Put8(658, 1);
  r.Put8(718, 1);
  // The first manager name must be exactly this one, or the load would drop AREAMGR from the
  // fourth slot.
  r.PutCounted(2837, "OLVEXMGR");
  r.PutCounted(2837 + 21, "OLVEXFIX");
  r.PutCounted(2837 + 42, "FILEFIX");
  r.PutCounted(2837 + 63, "AREAMGR");
  // An entry is four 16-bit words and one byte for the board. The first one holds 2, 280, 1, 0 and
  // board 10. The last has board 250, which would turn negative if the byte were read as signed.
  for (int i = 0; i < 11; ++i) {
    const size_t at = 2738 + 9 * i;
    r.Put16(at, 2);
    r.Put16(at + 2, static_cast<uint16_t>(280 + i));
    r.Put16(at + 4, static_cast<uint16_t>(i + 1));
    r.Put16(at + 6, static_cast<uint16_t>(i % 2));
    r.Put8(at + 8, static_cast<uint8_t>(i == 10 ? 250 : 10 + i));
  }
  // The new table has eleven entries of ten bytes, hence 110. The filler shows that each of those
  // bytes is overwritten.
  r.Fill(5934, 110, 0xEE);  // whatever stood where the new table lives: overwritten
  return r;
}

TEST_F(ConfigFileTest, Version224LoadsItsAddressesAndOldListsAndSavesAsCurrent) {
  std::string file = Version224Record(1).b;
  // In the current form a byte of 255 follows the area count; here the first area record comes
  // right after the two count bytes.
  file += Le16(2);  // no marker
  file += OldArea(kLongPath, std::string(75, 'D'), 1, 1);
  file += OldArea("C:\\FILES\\NODELIST", "Nodelists", 2, 'N');
  file += Le16(1) + LogRecord("C:\\RA\\RA.LOG");
  file += Le16(1) + SkipRecord("*.BAK");
  file += Le16(1) + BoardRecord(7, "Local chat");
  WriteBytes(CfgFile(), file);

  ASSERT_EQ(Load(), 0);
  const Configuration& c = run.cfg;
  // The record in memory carries the current version as soon as it is loaded, not just once it is
  // saved.
  EXPECT_EQ(c.raw[1], 223);
  EXPECT_EQ(c.BoardName(), "Old Style BBS");
  for (int i = 1; i <= 11; ++i) {
    SCOPED_TRACE(i);
    const AddressEntry e = c.Address(i);
    // Address counts from 1 while the fixture counted from 0, so 280 + i there is 279 + i here,
    // and the last word alternates with i - 1.
    EXPECT_EQ(e.address, (NetAddress{2, static_cast<int16_t>(279 + i),
                                     static_cast<int16_t>(i), static_cast<int16_t>((i - 1) % 2)}));
    EXPECT_EQ(e.board, i == 11 ? 250 : 9 + i) << "the ninth byte, unsigned";
  }
  // The place of the old table is cleared after the move, so no old addresses remain in the
  // record.
  for (size_t i = 2738; i < 2837; ++i) EXPECT_EQ(c.raw[i], 0) << i;
  EXPECT_EQ(c.ManagerName(4), "AREAMGR");

  ASSERT_EQ(c.areas.size(), 2u);
  // Path and description are cut to 57 characters, from 70 and 75.
  EXPECT_EQ(c.areas[0].Path(), kLongPath.substr(0, 57));
  EXPECT_EQ(c.areas[0].Description(), std::string(57, 'D'));
  EXPECT_EQ(c.areas[0].Flags(), 3) << "group byte 1 adds the new-files bit";
  EXPECT_EQ(c.areas[0].Group(), ' ');
  EXPECT_EQ(c.areas[1].Path(), "C:\\FILES\\NODELIST");
  // The old record has no field for the list file. With file base type 1 it is made from the
  // area's path, a separator and FILES.BBS.
  EXPECT_EQ(c.areas[1].ListFile(), "C:\\FILES\\NODELIST\\FILES.BBS");
  EXPECT_EQ(c.areas[1].Flags(), 2);
  EXPECT_EQ(c.areas[1].Group(), 'N');
  for (const auto& a : c.areas)
    for (size_t i = 176; i < 312; ++i) EXPECT_EQ(a.raw[i], 0) << i;
  ASSERT_EQ(c.logFiles.size(), 1u);
  EXPECT_EQ(c.logFiles[0].Name(), "C:\\RA\\RA.LOG");
  ASSERT_EQ(c.skipFiles.size(), 1u);
  EXPECT_EQ(c.skipFiles[0].Mask(), "*.BAK");
  ASSERT_EQ(c.localBoards.size(), 1u);
  EXPECT_EQ(c.localBoards[0].Board(), 7);
  EXPECT_EQ(c.localBoards[0].Name(), "Local chat");
  EXPECT_NE(run.checkValue, ComputeCheckValue(c)) << "a converted file counts as changed";

  ASSERT_TRUE(SaveConfiguration(run));
  const std::string saved = ReadBytes(CfgFile());
  // The sum follows the current layout: the record, a count with its marker byte, the areas at 312
  // bytes each instead of 172, then the other lists, each behind a two-byte count. The total is
  // 7711 bytes.
  ASSERT_EQ(saved.size(), 6907u + 3 + 2 * 312 + 2 + 89 + 2 + 21 + 2 + 61);
  EXPECT_EQ(static_cast<uint8_t>(saved[1]), 223);
  EXPECT_EQ(saved.substr(6907, 3), Le16(2) + "\xFF");
  // The first entry in its new form: 2, 0x0118 = 280, 1, 0 and board 10, now a full word like the
  // others. The length is given because the text contains zero bytes, which would otherwise end it
  // early.
  EXPECT_EQ(saved.substr(5934, 10), std::string("\x02\x00\x18\x01\x01\x00\x00\x00\x0A\x00", 10));
  ReleaseLock(run);

  run.configFileName = "OLVEX.CFG";
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.cfg.areas.size(), 2u);
  EXPECT_EQ(run.cfg.areas[1].ListFile(), "C:\\FILES\\NODELIST\\FILES.BBS");
  EXPECT_EQ(run.cfg.Address(11).board, 250);
  EXPECT_EQ(run.checkValue, ComputeCheckValue(run.cfg)) << "nothing left to convert";
}

TEST_F(ConfigFileTest, ListFileOfAConvertedAreaFollowsTheFileBaseType) {
  struct Case {
    uint8_t type;
    const char* path;
    const char* listFile;
  };
  // Type 0 takes the path as it is, and types 2 and 3 leave the list file empty. Type 1 adds
  // FILES.BBS, with a separator in the style of the path if it lacks one; an empty path gives the
  // bare name.
  const Case cases[] = {
      {0, "C:\\FILES\\UP\\", "C:\\FILES\\UP\\"},
      {1, "C:\\FILES\\UP\\", "C:\\FILES\\UP\\FILES.BBS"},
      {1, "/srv/files/up", "/srv/files/up/FILES.BBS"},
      {1, "", "FILES.BBS"},
      {2, "C:\\FILES\\UP\\", ""},
      {3, "C:\\FILES\\UP\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.path);
    // One area is followed by three zero counts for the log files, skip files and local boards.
    std::string file = Version224Record(c.type).b + Le16(1) + OldArea(c.path, "Up", 1, 'A') +
                       Le16(0) + Le16(0) + Le16(0);
    WriteBytes(CfgFile(), file);
    run.configFileName = "OLVEX.CFG";
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(run.cfg.areas.size(), 1u);
    EXPECT_EQ(run.cfg.areas[0].ListFile(), c.listFile);
    ReleaseLock(run);
  }
}

// A version-225 record of 4508 bytes, laid out by its own table.
TEST_F(ConfigFileTest, Version225LoadsIntoTheCurrentLayout) {
  ScopedEnv drives("OLVEX_DRIVES", "C=" + tmp.path());
  // The length is chosen so that "C:\", 46 letters and a backslash make exactly 50 characters.
  // Cutting the long path to 50 then leaves this directory and not part of a name.
  const std::string baseDir(46, 'M');
  Dir(baseDir);
  // 70-character paths; the message base and swap paths are checked, and their first 50
  // characters name an existing directory.
  const std::string checked = "C:\\" + baseDir + "\\SUB\\" + std::string(16, 'S');
  ASSERT_EQ(checked.size(), 70u);
  // Each path gets a letter of its own, so a path converted into the wrong field can be told by
  // its contents.
  auto longPath = [](char c) { return "C:\\" + std::string(67, c); };

  ByteBuffer r(4508, '\xCC');  // bytes outside the fields must not leak into the new record
  r.Put8(0, 228);
  r.Put8(1, 225);
  r.PutCounted(2, "Very Old BBS");
  // The stamp is recent enough for the load to leave it alone, so it can be compared unchanged
  // afterwards.
  r.Put32(79, static_cast<uint32_t>(PackedAt(2026, 6, 11, 9, 0, 0)));
  // The old slots are 81 bytes apart, the new ones 51. Each path is therefore moved and cut on its
  // own; copying the block as a whole would not do.
  const size_t oldPaths[] = {326, 407, 488, 569, 650, 731, 812};
  const std::string paths[] = {longPath('I'), longPath('O'), longPath('G'), longPath('F'),
                               longPath('N'), checked,      checked};
  for (int i = 0; i < 7; ++i) r.PutCounted(oldPaths[i], paths[i]);
  r.PutCounted(893, "Jan Sysop");
  r.PutCounted(930, longPath('Q'));
  r.PutCounted(1011, "C:\\OLVEX\\HELP.TXT");
  r.PutCounted(1095, "C:\\FD\\ALIAS.LST");
  r.Put16(1230, 0x200A);
  // The second value is mailer type 0, under which the first five paths may name directories that
  // do not exist.
  const uint8_t six[] = {3, 0, 6, 5, 40, 0};  // ClearStatsOn .. log level
  for (int i = 0; i < 6; ++i) r.Put8(1233 + i, six[i]);
  // Clears 7 and 12 names of 21 bytes and 20 origin lines of 81, up to 3385. Otherwise an unused
  // origin line would start with 0xCC and claim 204 characters.
  r.Fill(1366, 147 + 252 + 1620, 0);
  const char* days[] = {"Zondag", "Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag",
                        "Zaterdag"};
  for (int i = 0; i < 7; ++i) r.PutCounted(1366 + 21 * i, days[i]);
  for (int i = 0; i < 12; ++i) r.PutCounted(1513 + 21 * i, "Maand " + std::to_string(i + 1));
  r.PutCounted(1765, "Old origin");
  r.PutCounted(1765 + 19 * 81, "Last origin");
  // The 99 values are all different, even where they wrap past 255, so a copy shifted by one byte
  // or more does not match.
  for (int i = 0; i < 99; ++i) r.Put8(3385 + i, static_cast<uint8_t>(3 * i + 1));
  r.Fill(3484, 210 + 806, 0);
  // AREAFIX in the fourth slot survives the load only behind this exact first name.
  r.PutCounted(3484, "OLVEXMGR");
  r.PutCounted(3484 + 63, "AREAFIX");
  r.PutCounted(3694, "Archivers");
  r.PutCounted(3694 + 25 * 31, "Zip files");

  std::string file = r.b;
  file += Le16(2);
  file += OldArea("C:\\FILES\\UP\\", "Uploads", 1, 'A');
  file += OldArea("C:\\FILES\\HAM\\", "Ham radio", 3, 1);
  // Thirty log records bring the file past 6910 bytes, which makes room for the false marker set
  // below.
  std::string logs = Le16(30);
  for (int i = 0; i < 30; ++i) logs += LogRecord("L" + std::string(1, static_cast<char>('A' + i % 26)) + ".LG");
  file += logs;
  file += Le16(0) + Le16(1) + BoardRecord(9, "Old local");
  // The file is longer than the current record; a 255 at the place of the current marker
  // must not make the loader read the lists from there.
  ASSERT_GT(file.size(), 6910u);
  // 6909 is 2053 bytes into the log records, and 2053 = 23 * 89 + 6. The names take a count and
  // five characters, bytes 0 to 5, so the false marker spoils none of them.
  ASSERT_EQ((6909 - (4508 + 2 + 2 * 172 + 2)) % 89, 6u) << "offset 6 of a log record: beyond its name";
  file[6909] = '\xFF';
  WriteBytes(CfgFile(), file);

  ASSERT_EQ(Load(), 0);
  const Configuration& c = run.cfg;
  EXPECT_EQ(c.raw[0], 228);
  EXPECT_EQ(c.raw[1], 223);
  EXPECT_EQ(c.BoardName(), "Very Old BBS");
  EXPECT_EQ(c.NewfileTimestamp(), static_cast<uint32_t>(PackedAt(2026, 6, 11, 9, 0, 0)));
  const size_t newPaths[] = {160, 211, 262, 313, 364, 415, 466};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.Text(newPaths[i], 50), paths[i].substr(0, 50)) << i;
  // The cut path already ends in a separator, so the path check adds no second one.
  EXPECT_EQ(c.Text(415, 50), "C:\\" + baseDir + "\\") << "cut to 50, then checked";
  EXPECT_EQ(c.Text(466, 50), "C:\\" + baseDir + "\\");
  EXPECT_EQ(c.SysopName(), "Jan Sysop");
  EXPECT_EQ(c.Text(554, 50), longPath('Q').substr(0, 50));
  EXPECT_EQ(c.Text(605, 50), "C:\\OLVEX\\HELP.TXT");
  EXPECT_EQ(c.Text(659, 50), "C:\\FD\\ALIAS.LST");
  EXPECT_EQ(c.Switches(), 0x200A);
  EXPECT_EQ(c.ClearStatsOn(), 3);
  EXPECT_EQ(c.MailerType(), 0);
  EXPECT_EQ(c.raw[715], 6);
  EXPECT_EQ(c.raw[716], 5);
  EXPECT_EQ(c.raw[717], 40);
  EXPECT_EQ(c.LogLevel(), 0);
  // The fixture sets neither base type, so the conversion supplies both. Type 1 here is also what
  // gives the converted areas their FILES.BBS list file.
  EXPECT_EQ(c.FileBaseType(), 1) << "FILES.BBS";
  EXPECT_EQ(c.MessageBaseType(), 1) << "Hudson";
  EXPECT_EQ(c.DayName(6), "Zaterdag");
  EXPECT_EQ(c.MonthName(12), "Maand 12");
  EXPECT_EQ(c.OriginLine(1), "Old origin");
  EXPECT_EQ(c.OriginLine(20), "Last origin");
  for (int i = 0; i < 99; ++i) EXPECT_EQ(c.raw[5934 + i], static_cast<uint8_t>(3 * i + 1)) << i;
  EXPECT_EQ(c.ManagerName(4), "AREAFIX");
  // The second name was empty in the file and is filled in by the load.
  EXPECT_EQ(c.ManagerName(2), "OLVEXFIX");
  EXPECT_EQ(c.GroupName('A'), "Archivers");
  EXPECT_EQ(c.GroupName('Z'), "Zip files");

  // Default display formats, at their offsets in the current record.
  for (const FormatAt& f : kDefaultFormatsByHand) EXPECT_EQ(c.Text(f.offset, 60), f.text) << f.offset;
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(c.CommandLine(n), "") << n;
  // These loops stop at the first wrong byte, so a shifted block gives one failure and not
  // hundreds.
  for (size_t i = 4463; i < 5883; ++i) ASSERT_EQ(c.raw[i], 0) << i;
  for (size_t i = 6491; i < 6907; ++i) ASSERT_EQ(c.raw[i], 0) << i;
  // Fields the old form does not have hold nothing (not the bytes that followed its record).
  for (size_t i = 52; i < 160; ++i) ASSERT_EQ(c.raw[i], 0) << i;
  EXPECT_EQ(c.raw[656], 0);
  EXPECT_EQ(c.raw[712], 0);
  for (size_t i = 2738; i < 2837; ++i) ASSERT_EQ(c.raw[i], 0) << i;
  EXPECT_EQ(c.FileBasePath(), "");
  for (int n = 11; n <= 21; ++n) EXPECT_TRUE(c.Address(n).empty()) << n;
  // The old form has no such field, so its count is zero and the load puts in the default name.
  EXPECT_EQ(c.UploaderName(), "Olvex The File Manager");
  for (char g = '0'; g <= '9'; ++g) EXPECT_EQ(c.GroupName(g), "") << g;

  ASSERT_EQ(c.areas.size(), 2u);
  EXPECT_EQ(c.areas[0].ListFile(), "C:\\FILES\\UP\\FILES.BBS");
  EXPECT_EQ(c.areas[1].Group(), ' ');
  EXPECT_EQ(c.areas[1].Flags(), 3);
  ASSERT_EQ(c.logFiles.size(), 30u);
  // The names run through the alphabet and start again after 26, so index 29 has the letter at 29
  // - 26 = 3, which is D.
  EXPECT_EQ(c.logFiles[29].Name(), "LD.LG");
  ASSERT_EQ(c.localBoards.size(), 1u);
  EXPECT_EQ(c.localBoards[0].Name(), "Old local");
  EXPECT_NE(run.checkValue, ComputeCheckValue(c)) << "a converted file counts as changed";

  ASSERT_TRUE(SaveConfiguration(run));
  const std::string saved = ReadBytes(CfgFile());
  // The list of skip files is empty and adds just its two-byte count.
  EXPECT_EQ(saved.size(), 6907u + 3 + 2 * 312 + 2 + 30 * 89 + 2 + 2 + 61);
  EXPECT_EQ(static_cast<uint8_t>(saved[1]), 223);
  EXPECT_EQ(static_cast<uint8_t>(saved[6909]), 255);
}

TEST_F(ConfigFileTest, ShortVersion225FileLoads) {
  // A 4508-byte record followed by empty lists: shorter than the current record.
  ByteBuffer r(4508);
  r.Put8(0, 228);
  r.Put8(1, 225);
  r.PutCounted(2, "Tiny BBS");
  r.PutCounted(3484, "OLVEXMGR");
  // The file has 4508 + 8 = 4516 bytes. Measured against the current 6907-byte record it would be
  // rejected as cut short, so the version has to be looked at before the length.
  const std::string file = r.b + Le16(0) + Le16(0) + Le16(0) + Le16(0);
  WriteBytes(CfgFile(), file);
  // The message base and swap paths are empty here, and that does not stop the load as a missing
  // directory would.
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(run.cfg.BoardName(), "Tiny BBS");
  EXPECT_TRUE(run.cfg.areas.empty());
  EXPECT_EQ(screen.str().find("ends early"), std::string::npos);
}

}  // namespace
}  // namespace olvex::test
