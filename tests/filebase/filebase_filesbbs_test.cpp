// FILES.BBS lists: descriptions, inserting by group, removing, the line format.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "config/output.h"
#include "filebase/filebase.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;

uint32_t Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return PackDosTime({y, mo, d, 0, h, mi, s});
}

FileEntry Entry(const std::string& name, const std::string& description, int32_t size = 1234,
                uint32_t date = Date(1993, 1, 5)) {
  FileEntry e;
  e.name = name;
  e.description = description;
  e.size = size;
  e.date = date;
  return e;
}

class FilesBbsTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::ostringstream screen;
  olvex::ConfigRun run;
  std::string list = dir / "FILES.BBS";
  std::string logName = dir / "OLVEX.LOG";

  void SetUp() override {
    run.screen = &screen;
    run.cfg.SetByte(cfg::kFileBaseType, kFileBaseFilesBbs);
    run.cfg.SetText(cfg::kFilesBbsFormat, 60, "%1 %3");
  }
  void BindLog() {
    run.cfg.SetPath(cfg::kLogFile, logName);
    run.logFile = logName;
    run.cfg.SetByte(cfg::kLogLevel, 2);
  }
  void Debug() {
    run.cfg.SetSwitch(kSwScreenOutput, true);
    run.opts.runSet.Add(kMemDebug);
  }
  std::string Describe(const std::string& name, const std::string& listFile) {
    FileEntry e = Entry(name, "untouched");
    e.description.clear();
    LookupDescription(run, listFile, 0, e);
    return e.description;
  }
  void Insert(const FileEntry& e) { InsertDescription(run, list, "", 0, e, kFileBaseFilesBbs); }
  void Remove(const std::string& name) { RemoveDescription(run, list, 0, name, kFileBaseFilesBbs); }
};

TEST_F(FilesBbsTest, DescriptionOfAFileLine) {
  test::WriteBytes(list,
                   "  Header line of the area\r\n"
                   "FOO.ZIP      [03] Some tool\r\n"
                   "+    more\r\n"
                   "BAR.ARJ      Plain text   \r\n"
                   "BAREBONE.ZIP\r\n"
                   "NOCOUNT.ZIP  [not a counter\r\n"
                   "EMPTY.ZIP    [12]\r\n"
                   "lower.zip    Case of the list does not matter\r\n"
                   "TWICE.ZIP    First\r\n"
                   "TWICE.ZIP    Second\r\n"
                   "SHORT.ZIP x\r\n"
                   "FOO.ZIPX     Longer name\r\n");
  struct Case {
    const char* name;
    const char* description;
  } cases[] = {
      {"FOO.ZIP", "Some tool     more"},  // "+" became a blank, then trimmed as a whole
      {"foo.zip", "Some tool     more"},
      {"BAR.ARJ", "Plain text"},
      {"BAREBONE.ZIP", ""},  // no blank after the name: not a file line
      {"NOCOUNT.ZIP", "[not a counter"},
      {"EMPTY.ZIP", ""},
      {"LOWER.ZIP", "Case of the list does not matter"},
      {"TWICE.ZIP", "First"},
      {"SHORT.ZIP", ""},  // the description starts at column 14
      {"FOO.ZIPX", "Longer name"},
      {"MISSING.ZIP", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.name, list), c.description) << c.name;
}

TEST_F(FilesBbsTest, DescriptionAcrossLineEnds) {
  for (const char* eol : {"\n", "\r", "\r\n"}) {
    std::string e(eol);
    test::WriteBytes(list, "FOO.ZIP      [00] Tool" + e + "+ two" + e + "BAR.ZIP      Bar" + e + "\x1A");
    EXPECT_EQ(Describe("FOO.ZIP", list), "Tool  two");
    EXPECT_EQ(Describe("BAR.ZIP", list), "Bar");  // the end-of-file mark is no text
  }
}

TEST_F(FilesBbsTest, NoListGivesNoDescription) {
  EXPECT_EQ(Describe("FOO.ZIP", ""), "");
  EXPECT_EQ(Describe("FOO.ZIP", dir / "NOWHERE.BBS"), "");
  // Other file base types do not read the list.
  test::WriteBytes(list, "FOO.ZIP      Tool\r\n");
  run.cfg.SetByte(cfg::kFileBaseType, kFileBaseNone);
  EXPECT_EQ(Describe("FOO.ZIP", list), "");
}

TEST_F(FilesBbsTest, InsertKeepsGroupsTogether) {
  const std::string before =
      "Area header\r\n"
      "NODELIST.123 Nodelist of week 123\r\n"
      "+ second line of it\r\n"
      "NODEDIFF.A12 Difference\r\n"
      "ZZZ.ZIP      Last\r\n";
  test::WriteBytes(list, before);
  Insert(Entry("NODELIST.124", "Nodelist of week 124"));
  EXPECT_EQ(test::ReadBytes(list),
            "Area header\r\n"
            "NODELIST.123 Nodelist of week 123\r\n"
            "+ second line of it\r\n"
            "NODELIST.124 Nodelist of week 124\r\n"
            "NODEDIFF.A12 Difference\r\n"
            "ZZZ.ZIP      Last\r\n");
  EXPECT_EQ(Describe("NODELIST.123", list), "Nodelist of week 123  second line of it");

  Insert(Entry("NEWFILE.ZIP", "Brand new"));
  EXPECT_EQ(test::ReadBytes(list),
            "Area header\r\n"
            "NODELIST.123 Nodelist of week 123\r\n"
            "+ second line of it\r\n"
            "NODELIST.124 Nodelist of week 124\r\n"
            "NODEDIFF.A12 Difference\r\n"
            "ZZZ.ZIP      Last\r\n"
            "NEWFILE.ZIP  Brand new\r\n");
}

TEST_F(FilesBbsTest, GroupKeyStopsAtTheFirstDigit) {
  // FOO2.ZIP belongs with FOO1 and FOO3 (key "FOO"), not at the end of the list.
  test::WriteBytes(list,
                   "AAA.ZIP      First\r\n"
                   "FOO1.ZIP     One\r\n"
                   "FOO3.ZIP     Three\r\n"
                   "ZZZ.ZIP      Last\r\n");
  Insert(Entry("FOO2.ZIP", "Two"));
  EXPECT_EQ(test::ReadBytes(list),
            "AAA.ZIP      First\r\n"
            "FOO1.ZIP     One\r\n"
            "FOO3.ZIP     Three\r\n"
            "FOO2.ZIP     Two\r\n"
            "ZZZ.ZIP      Last\r\n");
}

TEST_F(FilesBbsTest, InsertOfAListedNameWritesNothing) {
  const std::string before =
      "NODELIST.123 Week 123\r\n"
      "nodelist.124 Week 124, lower case\r\n"
      "OTHER.ZIP    x\r\n";
  test::WriteBytes(list, before);
  Insert(Entry("NODELIST.124", "Again"));
  Insert(Entry("NODELIST.123", "Again"));
  EXPECT_EQ(test::ReadBytes(list), before);
}

TEST_F(FilesBbsTest, InsertComparesWholeNames) {
  // NODELIST.12 is not listed just because NODELIST.123 begins with it.
  test::WriteBytes(list, "NODELIST.123 Week 123\r\nOTHER.ZIP    x\r\n");
  Insert(Entry("NODELIST.12", "Week 12"));
  EXPECT_EQ(test::ReadBytes(list),
            "NODELIST.123 Week 123\r\nNODELIST.12  Week 12\r\nOTHER.ZIP    x\r\n");
}

TEST_F(FilesBbsTest, InsertFollowsTheLineEndsOfTheList) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "NEW.ZIP      Tool\r\n"},  // a new, empty list: CR LF
      {"A.ZIP        a\n", "A.ZIP        a\nNEW.ZIP      Tool\n"},
      {"A.ZIP        a\r", "A.ZIP        a\rNEW.ZIP      Tool\r"},
      {"A.ZIP        a\nB.ZIP        b", "A.ZIP        a\nB.ZIP        b\nNEW.ZIP      Tool\n"},
      {"A.ZIP        a\r\n\x1A", "A.ZIP        a\r\nNEW.ZIP      Tool\r\n\x1A"},
      {"NEWS.TXT     x\nMID.ZIP      m\n", "NEWS.TXT     x\nNEW.ZIP      Tool\nMID.ZIP      m\n"},
  };
  for (const Case& c : cases) {
    test::WriteBytes(list, c.before);
    Insert(Entry("NEW.ZIP", "Tool"));
    EXPECT_EQ(test::ReadBytes(list), c.after) << c.before;
  }
}

TEST_F(FilesBbsTest, InsertCreatesAMissingList) {
  Debug();
  InsertDescription(run, list, "", 0, Entry("NEW.ZIP", "Tool"), kFileBaseFilesBbs);
  EXPECT_EQ(test::ReadBytes(list), "NEW.ZIP      Tool\r\n");
  EXPECT_NE(screen.str().find("* Inserting description of NEW.ZIP in " + list), std::string::npos);
  // No temporary file is left beside the list.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(FilesBbsTest, InsertIntoAnUncreatableListLogs) {
  BindLog();
  const std::string missing = dir / "NODIR/FILES.BBS";
  InsertDescription(run, missing, "", 0, Entry("NEW.ZIP", "Tool"), kFileBaseFilesBbs);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_NE(test::ReadBytes(logName).find("  Could not create " + missing), std::string::npos);
}

TEST_F(FilesBbsTest, FailedRewriteLeavesTheOldListWhole) {
  BindLog();
  // The rewrite's temporary file in the list's directory cannot be created for a list whose
  // name already uses nearly the longest name the file system allows.
  const std::string longList = dir / std::string(250, 'L');
  const std::string before = "A.ZIP        a\r\nB.ZIP        b\r\n";
  test::WriteBytes(longList, before);
  InsertDescription(run, longList, "", 0, Entry("NEW.ZIP", "Tool"), kFileBaseFilesBbs);
  EXPECT_EQ(test::ReadBytes(longList), before);
  RemoveDescription(run, longList, 0, "A.ZIP", kFileBaseFilesBbs);
  EXPECT_EQ(test::ReadBytes(longList), before);
  const std::string log = test::ReadBytes(logName);
  size_t first = log.find("  FileBase error");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find("  FileBase error", first + 1), std::string::npos);
}

TEST_F(FilesBbsTest, BatchWritesEachListOnceWithTheLinesOfSingleCalls) {
  const std::string before = "NODELIST.123 Week 123\r\nOLD.ZIP      Old\r\n+ more of it\r\nZZZ.ZIP      Last\r\n";
  const std::string other = dir / "OTHER.BBS";
  test::WriteBytes(list, before);
  // The same changes, one call at a time, give the list the batch must give.
  Insert(Entry("NODELIST.124", "Week 124"));
  Remove("OLD.ZIP");
  Insert(Entry("NEW.ZIP", "New"));
  Insert(Entry("NEW.ZIP", "Twice"));
  const std::string expected = test::ReadBytes(list);
  test::WriteBytes(list, before);

  ListBatch batch;
  InsertDescription(run, list, "", 0, Entry("NODELIST.124", "Week 124"), kFileBaseFilesBbs, &batch);
  RemoveDescription(run, list, 0, "OLD.ZIP", kFileBaseFilesBbs, &batch);
  InsertDescription(run, list, "", 0, Entry("NEW.ZIP", "New"), kFileBaseFilesBbs, &batch);
  InsertDescription(run, list, "", 0, Entry("NEW.ZIP", "Twice"), kFileBaseFilesBbs, &batch);
  InsertDescription(run, other, "", 0, Entry("A.ZIP", "In a new list"), kFileBaseFilesBbs, &batch);
  RemoveDescription(run, other, 0, "A.ZIP", kFileBaseFilesBbs, &batch);
  InsertDescription(run, other, "", 0, Entry("B.ZIP", "Stays"), kFileBaseFilesBbs, &batch);
  EXPECT_EQ(test::ReadBytes(list), before);  // nothing is written before the flush
  EXPECT_FALSE(fs::exists(other));
  batch.Flush(run);
  EXPECT_EQ(test::ReadBytes(list), expected);
  EXPECT_EQ(test::ReadBytes(other), "B.ZIP        Stays\r\n");

  // A flushed batch starts again from what is on the disk.
  RemoveDescription(run, list, 0, "NEW.ZIP", kFileBaseFilesBbs, &batch);
  batch.Flush(run);
  EXPECT_EQ(test::ReadBytes(list).find("NEW.ZIP"), std::string::npos);
  EXPECT_NE(test::ReadBytes(list).find("NODELIST.124"), std::string::npos);
}

TEST_F(FilesBbsTest, BatchRemoveOfANameWithoutALineLeavesTheListAsItWas) {
  const std::string before =
      "Header line of the list, long enough to live outside a short string\r\n"
      "OLD.ZIP      Old\r\n+ more of it\r\nZZZ.ZIP      Last\r\n";
  test::WriteBytes(list, before);
  ListBatch batch;
  RemoveDescription(run, list, 0, "ABSENT.ZIP", kFileBaseFilesBbs, &batch);
  InsertDescription(run, list, "", 0, Entry("NEW.ZIP", "New"), kFileBaseFilesBbs, &batch);
  RemoveDescription(run, list, 0, "ABSENT.ZIP", kFileBaseFilesBbs, &batch);
  batch.Flush(run);
  EXPECT_EQ(test::ReadBytes(list), before + "NEW.ZIP      New\r\n");
}

TEST_F(FilesBbsTest, BatchThatCannotWriteAListLogsIt) {
  BindLog();
  const std::string missing = dir / "NODIR/FILES.BBS";
  ListBatch batch;
  InsertDescription(run, missing, "", 0, Entry("NEW.ZIP", "Tool"), kFileBaseFilesBbs, &batch);
  batch.Flush(run);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_NE(test::ReadBytes(logName).find("  Could not create " + missing), std::string::npos);
}

TEST_F(FilesBbsTest, RemoveTakesTheLineAndItsContinuations) {
  Debug();
  test::WriteBytes(list,
                   "Header\n"
                   "FOO.ZIP      Foo\n"
                   "+ more about foo\n"
                   "+ and more\n"
                   "BAR.ZIP      Bar\n"
                   "+ more about bar\n"
                   "foo.zip      A second line of it\n");
  Remove("FOO.ZIP");
  EXPECT_EQ(test::ReadBytes(list), "Header\nBAR.ZIP      Bar\n+ more about bar\n");
  EXPECT_EQ(Describe("BAR.ZIP", list), "Bar  more about bar");
  EXPECT_NE(screen.str().find("* Removing description of FOO.ZIP from " + list), std::string::npos);
}

TEST_F(FilesBbsTest, RemoveComparesWholeNames) {
  const std::string before = "FOO.ZIP      Foo\r\nFOO.Z        Short\r\nFOO.ZI\r\n";
  test::WriteBytes(list, before);
  Remove("FOO.Z");
  EXPECT_EQ(test::ReadBytes(list), "FOO.ZIP      Foo\r\nFOO.ZI\r\n");
  Remove("FOO.ZI");  // a line of the bare name goes too
  EXPECT_EQ(test::ReadBytes(list), "FOO.ZIP      Foo\r\n");
  Remove("NOT.THERE");
  EXPECT_EQ(test::ReadBytes(list), "FOO.ZIP      Foo\r\n");
}

TEST_F(FilesBbsTest, NamesWithABlank) {
  const std::string before = "MY FILE.ZIP  Blank in the name\r\nMY.ZIP       Other\r\n";
  test::WriteBytes(list, before);
  EXPECT_EQ(Describe("my file.zip", list), "Blank in the name");
  Insert(Entry("my file.zip", "Again"));
  EXPECT_EQ(test::ReadBytes(list), before);
  Remove("MY FILE.ZIP");
  EXPECT_EQ(test::ReadBytes(list), "MY.ZIP       Other\r\n");
}

TEST_F(FilesBbsTest, RemoveFromAMissingListCreatesNothing) {
  Remove("FOO.ZIP");
  RemoveDescription(run, "", 0, "FOO.ZIP", kFileBaseFilesBbs);
  EXPECT_FALSE(fs::exists(list));
}

TEST_F(FilesBbsTest, OtherTypesLeaveTheListAlone) {
  const std::string before = "FOO.ZIP      Foo\r\n";
  test::WriteBytes(list, before);
  InsertDescription(run, list, "", 0, Entry("NEW.ZIP", "x"), kFileBaseNone);
  RemoveDescription(run, list, 0, "FOO.ZIP", kFileBaseNone);
  InsertDescription(run, list, "", 0, Entry("NEW.ZIP", "x"), kFileBaseEzycom);
  RemoveDescription(run, list, 0, "FOO.ZIP", kFileBaseRa);
  EXPECT_EQ(test::ReadBytes(list), before);
}

TEST_F(FilesBbsTest, FormatListLine) {
  struct Case {
    const char* format;
    FileEntry entry;
    const char* text7;
    const char* line;
  } cases[] = {
      {"%1 %2 %6 %3", Entry("FOO.ZIP", "A tool"), "", "FOO.ZIP          1234 01-05-1993 A tool"},
      {"", Entry("FOO.ZIP", "A tool"), "", "FOO.ZIP      [00] A tool"},  // empty: the default
      {"%1 [00] %3", Entry("VERYLONGNAME.ZIP", "x"), "", "VERYLONGNAME.ZIP [00] x"},  // a long name whole
      {"%0%7 %x%3%", Entry("A", "d"), "C:\\FILES\\", ";C:\\FILES\\ d"},
      {"%2|%6", Entry("A", "", 123456789, Date(2010, 12, 31, 23, 59, 58)), "", "123456789|12-31-2010"},
      {"%1%3", Entry("A.ZIP", "two\r\nlines"), "", "A.ZIP       two  lines"},
      {"100%%", Entry("A", ""), "", "100"},
  };
  for (const Case& c : cases) {
    run.cfg.SetText(cfg::kFilesBbsFormat, 60, c.format);
    EXPECT_EQ(FormatListLine(run, c.entry, c.text7), c.line) << c.format;
  }
}

// The description search reads the list line by line and reports the files of the area's
// directory whose line contains the text.
TEST_F(FilesBbsTest, DescriptionSearch) {
  const std::string area = dir / "area/";
  fs::create_directories(area);
  fs::create_directories(area + "GAMES.DIR");
  test::WriteBytes(area + "DOOM.ZIP", std::string(4321, 'd'));
  test::WriteBytes(area + "quake.zip", "q");
  test::WriteBytes(area + "NODESC.ZIP", "n");
  test::WriteBytes(area + "CHESS.ZIP", "c");
  test::WriteBytes(dir / "SECRET.TXT", "outside the area");
  ASSERT_TRUE(SetFileTime(area + "DOOM.ZIP", Date(1994, 3, 2, 10, 0, 0)));
  test::WriteBytes(list,
                   "DOOM.ZIP     [05] Shareware games of 1994\r\n"
                   "+            more Games text\r\n"        // a continuation is no file line
                   " Games of the month\r\n"                // a heading begins with a blank
                   "QUAKE.ZIP    More GAMES\n"                // found under its name on disk
                   "GONE.ZIP     Games that are not here\r"   // no file of that name
                   "NODESC.ZIP\r\n"                          // no description
                   "GAMES.DIR    A directory, not a file\r\n"
                   "../SECRET.TXT games outside the area\r\n"
                   "CHESS.ZIP    Board game\r\n\x1A");
  std::vector<FileEntry> found = SearchDescriptions(run, area, list, 0, "games", SIZE_MAX);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "DOOM.ZIP");
  EXPECT_EQ(found[0].size, 4321);
  EXPECT_EQ(found[0].date, Date(1994, 3, 2, 10, 0, 0));
  EXPECT_EQ(found[0].description, "DOOM.ZIP     [05] Shareware games of 1994");
  EXPECT_EQ(found[1].name, "quake.zip");
  EXPECT_EQ(found[1].description, "QUAKE.ZIP    More GAMES");

  // The limit stops the search; names alone count with Add Private Files.
  EXPECT_EQ(SearchDescriptions(run, area, list, 0, "GAMES", 1).size(), 1u);
  run.cfg.SetSwitch(kSwAddPrivateFiles, true);
  found = SearchDescriptions(run, area, list, 0, "NODESC", SIZE_MAX);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].description, "NODESC.ZIP");

  // A text that holds a line end is in no line (it once made the search loop for ever).
  for (const char* text : {"\n", "\r", "GAMES\r", "\nQUAKE"})
    EXPECT_TRUE(SearchDescriptions(run, area, list, 0, text, SIZE_MAX).empty()) << text;

  // No list, or a list that cannot be read: nothing, silently.
  EXPECT_TRUE(SearchDescriptions(run, area, "", 0, "GAMES", SIZE_MAX).empty());
  EXPECT_TRUE(SearchDescriptions(run, area, dir / "NONE.BBS", 0, "GAMES", SIZE_MAX).empty());
  EXPECT_TRUE(screen.str().empty()) << screen.str();
}

// A text with a line end in it (a word of a search request may hold one) is in no line:
// the search finds nothing, and ends.
TEST_F(FilesBbsTest, DescriptionSearchForATextWithALineEndFindsNothing) {
  const std::string area = dir / "area/";
  fs::create_directories(area);
  test::WriteBytes(area + "DOOM.ZIP", "d");
  test::WriteBytes(area + "QUAKE.ZIP", "q");
  test::WriteBytes(list, "DOOM.ZIP     Games\r\nQUAKE.ZIP    More games\r\n\n");
  for (const char* text : {"\n", "\r", "\r\n", "\rQUAKE", "GAMES\r\nQUAKE", "GAMES\n"})
    EXPECT_TRUE(SearchDescriptions(run, area, list, 0, text, SIZE_MAX).empty()) << ::testing::PrintToString(std::string(text));
  EXPECT_EQ(SearchDescriptions(run, area, list, 0, "GAMES", SIZE_MAX).size(), 2u);
}

// A list longer than one read: lines that cross a read's end, line ends of every kind, a
// line longer than 255 characters (only its first 255 count) and a text with repeats.
TEST_F(FilesBbsTest, DescriptionSearchOfALongList) {
  const std::string area = dir / "area/";
  fs::create_directories(area);
  for (const char* name : {"NEAR.ZIP", "CROSS.ZIP", "LONG.ZIP", "EARLY.ZIP", "LAST.ZIP"})
    test::WriteBytes(area + name, "x");
  std::string list;
  // Lines up to exactly the given length of the list, the last one a heading of blanks.
  auto filler = [&](size_t until) {
    for (int i = 0; list.size() + 40 < until; ++i)
      list += "FILL" + std::to_string(i) + ".ZIP x\r\n";
    list += std::string(until - list.size() - 2, ' ') + "\r\n";
  };
  filler(65536 - 30);
  list += "CROSS.ZIP    This line crosses the end of a read: aaab\r";  // a CR alone
  filler(2 * 65536 - 1);
  list += "\r\nNEAR.ZIP     aaab\r";  // the CR ends a read, its LF begins the next
  ASSERT_EQ(list[2 * 65536 - 1], '\r');
  list += "\nLONG.ZIP     " + std::string(240, '.') + "aaab\n";           // beyond 255
  list += "EARLY.ZIP    " + std::string(230, '.') + "AaaB and more\r\n";  // within 255
  list += "LAST.ZIP     aaab";  // no line end at the end of the file
  test::WriteBytes(this->list, list);
  const std::vector<FileEntry> found =
      SearchDescriptions(run, area, this->list, 0, "aaab", SIZE_MAX);
  std::vector<std::string> names;
  for (const FileEntry& f : found) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"CROSS.ZIP", "NEAR.ZIP", "EARLY.ZIP", "LAST.ZIP"}));
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].description, "CROSS.ZIP    This line crosses the end of a read: aaab");
  EXPECT_EQ(found[2].description.size(), 255u);
  EXPECT_EQ(found[3].description, "LAST.ZIP     aaab");
}

}  // namespace
}  // namespace olvex
