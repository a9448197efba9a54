// New-file and new-tick announcements: group selection, headings, counters, the new-tick
// file and its consumption.
#include <gtest/gtest.h>

#include <filesystem>

#include "compose/announce.h"
#include "compose/macros.h"
#include "compose_fixture.h"
#include "platform/dostime.h"
#include "platform/files.h"

namespace olvex::test {
namespace {

// A record straight from the layout table: name, size, tag, origin, group, description.
std::string TickBytes(const std::string& name, uint32_t size, const std::string& tag,
                      NetAddress origin, char group, const std::string& desc) {
  // The record starts as zero bytes and each text replaces as many bytes as it has, so the length
  // stays fixed. A name may have at most 12 characters and a tag at most 20, or they run into the
  // field behind them.
  std::string b(kTickRecordSize, '\0');
  b[0] = static_cast<char>(name.size());
  b.replace(1, name.size(), name);
  // The size is stored low byte first: 0x01020304 gives 04 03 02 01 in bytes 13 to 16.
  for (int i = 0; i < 4; ++i) b[13 + i] = static_cast<char>(size >> (8 * i));
  b[17] = static_cast<char>(tag.size());
  b.replace(18, tag.size(), tag);
  // Zone, net, node and point follow each other from byte 38 as 16-bit values, low byte first. Net
  // 280 is 0x0118, so bytes 40 and 41 become 18 and 01.
  const int16_t parts[] = {origin.zone, origin.net, origin.node, origin.point};
  for (int i = 0; i < 4; ++i) {
    b[38 + 2 * i] = static_cast<char>(parts[i] & 0xFF);
    b[39 + 2 * i] = static_cast<char>((parts[i] >> 8) & 0xFF);
  }
  b[46] = group;
  b[47] = static_cast<char>(desc.size());
  b.replace(48, desc.size(), desc);
  return b;
}

TEST(TickRecord, CodecFollowsTheLayout) {
  std::string bytes = TickBytes("NODELIST.123", 0x01020304, "FIDONODES", {2, 280, 5, 1}, 'Z',
                                "Weekly nodelist");
  bytes[200] = '\x7F';  // beyond the description: kept as found
  TickRecord r = TickRecord::Decode(AsBytes(bytes)).value();
  EXPECT_EQ(r.FileName(), "NODELIST.123");
  EXPECT_EQ(r.Size(), 0x01020304);
  EXPECT_EQ(r.AreaTag(), "FIDONODES");
  EXPECT_EQ(r.Origin(), (NetAddress{2, 280, 5, 1}));
  EXPECT_EQ(r.Group(), 'Z');
  EXPECT_EQ(r.Description(), "Weekly nodelist");
  // Encoding must give back every byte of the input, also the stray one at 200, which belongs to
  // no field that was read.
  std::string back(kTickRecordSize, '\0');
  r.Encode(reinterpret_cast<uint8_t*>(back.data()));
  EXPECT_EQ(back, bytes);

  TickRecord w;
  w.SetFileName("NODELIST.123");
  w.SetSize(0x01020304);
  w.SetAreaTag("FIDONODES");
  w.SetOrigin({2, 280, 5, 1});
  w.SetGroup('Z');
  w.SetDescription("Weekly nodelist");
  // A record built with the setters has never seen the stray byte, so it goes from the expectation
  // before the whole records are compared.
  bytes[200] = '\0';
  EXPECT_EQ(std::string(w.raw.begin(), w.raw.end()), bytes);
}

TEST(GroupSelection, ColonAndGroupCharactersAreRead) {
  struct Case {
    const char* text;
    bool ticks;
    const char* chosen;
    const char* rest;
  } cases[] = {
      {":AB rest", true, "AB", " rest"},
      {":ab", true, "", "ab"},         // new ticks: only capitals and digits count
      {":ab", false, "AB", ""},        // new files: lower case counts as capitals
      {":3x-", false, "3X", "-"},
      {" more", false, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", " more"},
      // Ticks without ":" also take the blank group and new areas (byte 254).
      {" more", true, " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\xFE", " more"},
  };
  for (const Case& c : cases) {
    // ReadGroupSelection cuts what it has read off the front of the text it is given, so each case
    // works on a copy. From ":3x-" it takes the colon, the 3 and the x and leaves "-".
    std::string text = c.text;
    GroupSelection sel = ReadGroupSelection(text, c.ticks);
    std::string chosen;
    // The set is walked in byte order, so the expected strings must be sorted the same way: the
    // blank (32) first, then digits, then capitals, and byte 254 last.
    for (int i = 0; i < 256; ++i)
      if (sel.chosen[i]) chosen += static_cast<char>(i);
    EXPECT_EQ(chosen, c.chosen) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

// Five file areas with the same three files stand ready for every test. The configured timestamp,
// 10 May 1993, lies between the file dates: OLD.ZIP (day 5) is before it, NEW.ZIP (15) and
// SECRET.ZIP (16) are after it. The tick tests write their own Olvex.TCI, and Expand runs one line
// through the macros and keeps what it produced in out and taken.
class AnnounceTest : public ComposeTest {
 protected:
  void Configure(ConfigBuilder& b) override {
    b.FileBaseType(1)
        .Switch(kSwShowAreaName, true)
        .Switch(kSwInsertBlankLine, true)
        .Format(cfg::kNewFilesFormat, "%1 %2 %3")
        .Format(cfg::kNewTicksFormat, "Area: %5, File: %1 (%2);Org: %4, Desc %3")
        .NewfileTimestamp(PackDosTime({1993, 5, 10, 1, 0, 0, 0}));
    // Flags 3 has bits 0 and 1 set, flags 1 only bit 0. "off" is in group A, so nothing but the
    // lacking bit 1 keeps it out of a list of group A.
    struct Area {
      const char* dir;
      const char* desc;
      char group;
      uint8_t flags;
    } areas[] = {{"a", "Area A", 'A', 3},  {"b", "Area B", 'B', 3}, {"c", "Area C", 'C', 3},
                 {"none", "No group", ' ', 3}, {"off", "Not for new files", 'A', 1}};
    for (const Area& a : areas) {
      const std::string dir = tmp / a.dir;
      std::filesystem::create_directory(dir);
      // The 100 bytes show up in the lists and in the counters: two listed areas add up to 200.
      NewFile(dir, "NEW.ZIP", 15, std::string(100, 'n'));
      NewFile(dir, "OLD.ZIP", 5, "old");
      NewFile(dir, "SECRET.ZIP", 16, "s");
      // SECRET.ZIP gets no line here. It is new but has no description, so it is listed only when
      // private files are asked for.
      WriteBytes(dir + "/FILES.BBS", std::string("NEW.ZIP      New in ") + a.desc +
                                         "\r\nOLD.ZIP      Old file\r\n");
      b.AddFileArea(dir + "/", a.desc, dir + "/FILES.BBS", a.flags, a.group);
    }
    // The list file is written at the time of the test and has no description, so without this
    // entry it would itself look like a new private file.
    b.AddSkipFile("FILES.BBS");
  }
  // ASSERT_TRUE returns from the function it stands in, which therefore has to be void. A failure
  // ends this helper, not the test that called it.
  static void NewFile(const std::string& dir, const std::string& name, int day,
                      const std::string& data) {
    WriteBytes(dir + "/" + name, data);
    ASSERT_TRUE(SetFileTime(dir + "/" + name, PackDosTime({1993, 5, day, 0, 9, 30, 0})));
  }
  // Takes the line by value because ExpandLine changes it in place, and returns what is left of
  // it. Listed lines go to out, which is not cleared here, so a test that expands twice must clear
  // it in between.
  std::string Expand(std::string line) {
    ExpandContext ctx;
    ctx.target = &out;
    ctx.lineNumber = 2;
    ExpandLine(run, line, ctx);
    taken = ctx.lineTaken;
    return line;
  }
  void WriteTicks(const std::string& bytes) { WriteBytes(tmp / "Olvex.TCI", bytes); }
  LineList out;
  bool taken = false;
};

TEST_F(AnnounceTest, NewFilesListsTheSelectedGroupsWithHeadings) {
  // The colon limits the list to groups A and B, so area C is missing. The blank line stands
  // between the areas, not after the last one.
  Expand("%NEWFILES:ab");
  EXPECT_TRUE(taken);
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"Area A", "NEW.ZIP           100 New in Area A",
                                                   "", "Area B",
                                                   "NEW.ZIP           100 New in Area B"}));
  EXPECT_TRUE(run.newFilesUsed);
  EXPECT_TRUE(run.newFilesListed);
  EXPECT_TRUE(run.listedSomething);
  out.clear();
  // The counters outlive the clearing of out because they are kept in the run. 200 bytes are 0
  // whole kilobytes.
  EXPECT_EQ(Expand("%NRNEWFILES %SIZENEWFILES %KBNEWFILES"), "2 200 0");
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kNewFiles), 2u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kNewBytes + StatisticsRecord::kWeek), 200u);
}

TEST_F(AnnounceTest, AllGroupsButNeverTheBlankOne) {
  // Without headings the blank lines between the areas go as well, although their switch is still
  // on: three areas give exactly three lines.
  run.cfg.SetSwitch(kSwShowAreaName, false);
  Expand("%newfiles");
  EXPECT_EQ(out.size(), 3u);  // areas A, B and C; the blank group and the area without bit 1 not
  for (const MessageLine& l : out) EXPECT_EQ(l.text.substr(0, 7), "NEW.ZIP");
}

TEST_F(AnnounceTest, AddPrivateFilesListsFilesWithoutDescription) {
  run.cfg.SetSwitch(kSwAddPrivateFiles, true);
  run.cfg.SetSwitch(kSwInsertBlankLine, false);
  Expand("%NEWFILES:A");
  // OLD.ZIP stays out because of its date, not for lack of a description. SECRET.ZIP ends in the
  // blank that the format has before the empty description.
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"Area A", "NEW.ZIP           100 New in Area A",
                                                   "SECRET.ZIP          1 "}));
}

TEST_F(AnnounceTest, AreasAreReadOncePerRun) {
  Expand("%NEWFILES:A");
  // LATER.ZIP is newer than the timestamp and described, so a second scan would list it and give
  // three lines.
  NewFile(tmp / "a", "LATER.ZIP", 16, "later");
  WriteBytes(tmp / "a/FILES.BBS", "NEW.ZIP      New\r\nLATER.ZIP    Later\r\n");
  out.clear();
  Expand("%NEWFILES:A");
  EXPECT_EQ(out.size(), 2u);  // the list of the first scan, not the new file
}

TEST_F(AnnounceTest, NothingNewSaysSo) {
  // No area has group Q. The macro still counts as used, but nothing counts as listed.
  Expand("%NEWFILES:Q");
  EXPECT_EQ(Texts(out), std::vector<std::string>{"No new files found."});
  EXPECT_TRUE(run.newFilesUsed);
  EXPECT_FALSE(run.listedSomething);
}

TEST_F(AnnounceTest, NewTicksSortsByGroupTagAndNameAndConsumesWhatItListed) {
  run.cfg.SetText(cfg::kNewTicksFormat, 60, "%5 %1 %4 %6");
  // These two groups are not selected. Their records lie between the others in the file, so the
  // rewriting has to pick them out without changing their bytes or their order.
  const std::string keepC = TickBytes("C.ZIP", 30, "CAREA", {2, 1, 1, 0}, 'C', "c");
  const std::string keepBlank = TickBytes("NOGRP.ZIP", 40, "LOOSE", {2, 1, 1, 0}, ' ', "x");
  // The records are out of order on purpose. FIRST.ZIP is last in the file but comes first in the
  // list, as AREA1 sorts before AREA2; within AREA2 the name puts ALPHA.ZIP before ZED.ZIP.
  WriteTicks(TickBytes("B1.ZIP", 10, "BAREA", {2, 280, 9, 0}, 'B', "b") + keepC +
             TickBytes("ZED.ZIP", 1024, "AREA2", {2, 280, 8, 0}, 'A', "a") +
             TickBytes("ALPHA.ZIP", 2048, "AREA2", {2, 280, 8, 1}, 'A', "a") + keepBlank +
             TickBytes("FIRST.ZIP", 1, "AREA1", {2, 280, 7, 0}, 'A', "a"));
  // The words around the macro are dropped with it.
  EXPECT_EQ(Expand("x %NEWTICKS:AB y"), "");
  EXPECT_FALSE(taken);  // emptied, so an empty line follows the list
  EXPECT_EQ(Texts(out), (std::vector<std::string>{
                            "Group A files                 ",
                            "AREA1 FIRST.ZIP    2:280/7 00-00-1980",
                            "AREA2 ALPHA.ZIP    2:280/8.1 00-00-1980",
                            "AREA2 ZED.ZIP      2:280/8 00-00-1980", "",
                            "Group B files                 ",
                            "BAREA B1.ZIP       2:280/9 00-00-1980"}));
  EXPECT_EQ(ReadBytes(tmp / "Olvex.TCI"), keepC + keepBlank);
  EXPECT_FALSE(std::filesystem::exists(tmp / "Olvex$$$.TCI"));
  out.clear();
  // 10 + 1024 + 2048 + 1 bytes make 3083, which is 3 whole kilobytes. The two records that were
  // kept are not counted.
  EXPECT_EQ(Expand("%NRNEWTICKS %SIZENEWTICKS %KBNEWTICKS"), "4 3083 3");
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kNewFiles), 4u);
}

TEST_F(AnnounceTest, NewTicksWithoutGroupsListsLooseAndNewAreaTicksToo) {
  run.cfg.SetText(cfg::kNewTicksFormat, 60, "%5 %1");
  // Group byte 254 must sort by its unsigned value; as a signed char it would be -2 and come
  // before the blank.
  WriteTicks(TickBytes("NEW.ZIP", 1, "FRESH", {}, '\xFE', "n") +
             TickBytes("A.ZIP", 1, "AAREA", {}, 'A', "a") +
             TickBytes("LOOSE.ZIP", 1, "LOOSE", {}, ' ', "x"));
  Expand("%NEWTICKS");
  // The blank group sorts first and gets no heading; byte 254 sorts last, under "NEW".
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"LOOSE LOOSE.ZIP   ",
                                                   "Group A files                 ",
                                                   "AAREA A.ZIP       ", "", "NEW",
                                                   "FRESH NEW.ZIP     "}));
  EXPECT_EQ(ReadBytes(tmp / "Olvex.TCI"), "");
}

TEST_F(AnnounceTest, NewTicksWithLowerCaseGroupsSelectsNothing) {
  const std::string ticks = TickBytes("A.ZIP", 1, "T", {}, 'A', "a") +
                            TickBytes("B.ZIP", 1, "T", {}, 'B', "b");
  WriteTicks(ticks);
  // The colon is read but no capital or digit follows, so the selection is empty, which differs
  // from no selection at all. The file must stay as it was, byte for byte.
  Expand("%NEWTICKS:ab");
  EXPECT_EQ(Texts(out), std::vector<std::string>{"No new ticks found."});
  EXPECT_EQ(ReadBytes(tmp / "Olvex.TCI"), ticks);
  EXPECT_TRUE(run.newTicksUsed);
  EXPECT_FALSE(run.listedSomething);
  // %NEWFILES:ab, by contrast, selects groups A and B.
  out.clear();
  Expand("%NEWFILES:ab");
  // Two headings, two entries and the blank line between the areas.
  EXPECT_EQ(out.size(), 5u);
}

TEST_F(AnnounceTest, SkipResetKeepsTheTickFile) {
  run.opts.runSet.Add(kMemSkipReset);
  const std::string ticks = TickBytes("A.ZIP", 1, "T", {}, 'A', "a");
  WriteTicks(ticks);
  Expand("%NEWTICKS");
  // The ";" in the format starts a second line, so a single tick takes a heading and two lines.
  EXPECT_EQ(out.size(), 3u);  // heading, entry (two lines in the default format)
  EXPECT_EQ(ReadBytes(tmp / "Olvex.TCI"), ticks);
  // Without SR the same tick is listed once more and then consumed.
  run.opts.runSet.Remove(kMemSkipReset);
  out.clear();
  Expand("%NEWTICKS");
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"Group A files                 ",
                                                   "Area: T, File: A.ZIP        (       1)",
                                                   "Org: 0:0/0, Desc a"}));
  EXPECT_EQ(ReadBytes(tmp / "Olvex.TCI"), "");
  out.clear();
  Expand("%NEWTICKS");
  EXPECT_EQ(Texts(out), std::vector<std::string>{"No new ticks found."});
}

TEST_F(AnnounceTest, MissingTickFileBecomesAnEmptyOne) {
  Expand("%NEWTICKS");
  EXPECT_EQ(Texts(out), std::vector<std::string>{"No new ticks found."});
  EXPECT_TRUE(std::filesystem::exists(tmp / "Olvex.TCI"));
  EXPECT_EQ(ReadBytes(tmp / "Olvex.TCI"), "");
}

TEST_F(AnnounceTest, IncompleteRecordAtTheEndIsSetAside) {
  const std::string keep = TickBytes("C.ZIP", 1, "T", {}, 'C', "c");
  // Two whole records are followed by 7 odd bytes. Left in place, those would shift any record
  // appended behind them.
  WriteTicks(keep + TickBytes("A.ZIP", 1, "T", {}, 'A', "a") + "partial");
  Expand("%NEWTICKS:A");
  EXPECT_EQ(ReadBytes(tmp / "Olvex.TCI"), keep);
  EXPECT_EQ(ReadBytes(tmp / "Olvex.TCI.bad"), "partial");
  EXPECT_NE(screen.str().find("Olvex.TCI ends with 7 bytes that are no whole record"),
            std::string::npos);
  EXPECT_EQ(out.size(), 3u);  // the whole record was listed
}

TEST_F(AnnounceTest, UnreadableTickFileIsLeftAlone) {
  // A directory by that name cannot be read as a file; it must not be replaced.
  std::filesystem::create_directory(tmp / "Olvex.TCI");
  // The failed read ends like an empty list, with the reason on the screen, and the path keeps
  // what was there.
  Expand("%NEWTICKS");
  EXPECT_EQ(Texts(out), std::vector<std::string>{"No new ticks found."});
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "Olvex.TCI"));
  EXPECT_NE(screen.str().find("Could not read"), std::string::npos);
}

TEST_F(AnnounceTest, NewTicksInABodyIsFollowedByAnEmptyLine) {
  run.cfg.SetSwitch(kSwShowAreaName, false);
  run.cfg.SetText(cfg::kNewTicksFormat, 60, "%1");
  WriteTicks(TickBytes("A.ZIP", 1, "T", {}, 'A', "a"));
  LineList target;
  // The first body line is the subject and does not reach the target. The macro's own line stays
  // behind, emptied, and makes the blank line before "end".
  ExpandText(run, Body({"Ticks", "%NEWTICKS", "end"}), target);
  EXPECT_EQ(Texts(target), (std::vector<std::string>{"A.ZIP       ", "", "end"}));
}

}  // namespace
}  // namespace olvex::test
