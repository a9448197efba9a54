// Scanning a file area for new files: order, date limit, skip masks, the list limit and the
// descriptions of each file base type.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/output.h"
#include "filebase/filebase.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using test::Put16;
using test::Put32;
using test::PutCounted;

// The fourth field, between day and hour, stays 0. A packed DOS time counts seconds in steps of
// two, so two dates that must differ need at least two seconds between them.
uint32_t Date(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  return PackDosTime({y, mo, d, 0, h, mi, s});
}


// Fixture around one temporary root that holds the file area, the log and the data of the file
// base. GoogleTest builds a new fixture for each test, so settings changed in one test do not
// reach the next.
class ScanAreaTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in the order of declaration, and the two
  // paths below are built from it.
  test::TempDir root;
  std::string area = root / "FILES";
  std::string logName = root / "OLVEX.LOG";
  std::ostringstream screen;
  olvex::ConfigRun run;

  void SetUp() override {
    fs::create_directories(area);
    // The run keeps a pointer to the fixture's stream. The stream is declared before the run and
    // so is destroyed after it.
    run.screen = &screen;
    run.cfg.SetByte(cfg::kFileBaseType, kFileBaseFilesBbs);
    // The base path is the root itself. The Ezycom and RemoteAccess tests therefore put their
    // directories directly under it.
    run.cfg.SetText(cfg::kFileBasePath, 40, root.path() + "/");
  }
  // A file of the area with the given size and packed time.
  void Make(const std::string& name, uint32_t time, size_t size = 10) {
    const std::string p = area + "/" + name;
    test::WriteBytes(p, std::string(size, 'x'));
    // The time is set after the write, because writing would set it to the present. A failing
    // ASSERT here leaves this helper, not the test that called it.
    ASSERT_TRUE(SetFileTime(p, time)) << name;
  }
  // Scans the fixture's own area. With the defaults there is no description list, the area number
  // is 0 and the directory is not asked for explicitly.
  std::vector<FileEntry> Scan(uint32_t since, const std::string& mask = "*.*",
                              const std::string& listFile = "", int areaNumber = 0,
                              bool useDirectory = false) {
    return ScanArea(run, area, listFile, areaNumber, mask, since, useDirectory);
  }
  // Keeps the order of the list, so a comparison of names also checks the sorting.
  static std::vector<std::string> Names(const std::vector<FileEntry>& list) {
    std::vector<std::string> n;
    for (const FileEntry& e : list) n.push_back(e.name);
    return n;
  }
};

using Strings = std::vector<std::string>;

TEST_F(ScanAreaTest, MissingPathIsLoggedAndSkipped) {
  // Maps drive C: to the root, which lets the third scan below reach the area as C:\files although
  // the directory on disk is FILES.
  test::ScopedEnv drives("OLVEX_DRIVES", "C=" + root.path());
  run.cfg.SetPath(cfg::kLogFile, logName);
  run.logFile = logName;
  run.cfg.SetByte(cfg::kLogLevel, 1);
  Make("A.ZIP", Date(1993, 1, 5));
  EXPECT_TRUE(ScanArea(run, root / "NOPE", "", 0, "*.*", kNoDateLimit, false).empty());
  EXPECT_TRUE(ScanArea(run, "C:\\NOPE", "", 0, "*.*", kNoDateLimit, false).empty());
  EXPECT_EQ(Names(ScanArea(run, "C:\\files", "", 0, "*.*", kNoDateLimit, false)), Strings{"A.ZIP"});
  const std::string log = test::ReadBytes(logName);
  // The warning shows the path as the caller spelled it, closed with the separator of that
  // spelling: a slash for the host path, a backslash for the DOS path, and not the directory that
  // C: stands for.
  EXPECT_NE(log.find("  WARNING! Path: " + root.path() + "/NOPE/ not found"), std::string::npos);
  EXPECT_NE(log.find("  WARNING! Path: C:\\NOPE\\ not found"), std::string::npos);
  size_t skipped = log.find("  This area will be skipped");
  ASSERT_NE(skipped, std::string::npos);
  // There must be one such line for each of the two missing paths. The second search starts one
  // character past the first hit, so it cannot find the same line again.
  EXPECT_NE(log.find("  This area will be skipped", skipped + 1), std::string::npos);
}

TEST_F(ScanAreaTest, NewFilesSortedByName) {
  // The limit itself is excluded: SAME.ZIP has exactly this time and stays out, while _X, two
  // seconds later and so the next time that can be packed, comes in.
  const uint32_t since = Date(1993, 1, 5, 12, 0, 0);
  Make("b.zip", Date(1993, 1, 6));
  Make("A.ZIP", Date(1993, 2, 1), 1234);
  Make("a.zip", Date(1994, 1, 1));
  Make("_X", Date(1993, 1, 5, 12, 0, 2));
  Make("Z", Date(1995, 1, 1));
  Make(".hidden", Date(1995, 1, 1));
  Make("SAME.ZIP", since);                 // not newer
  Make("OLD.ZIP", Date(1990, 1, 1));
  // The year is stored as 2045 - 1980 = 65. That needs the top one of its seven bits, which is the
  // sign bit of the 32-bit value.
  Make("FUTURE.ZIP", Date(2045, 1, 1));    // a negative packed time: older than everything
  fs::create_directories(area + "/SUBDIR.ZIP");
  // Given a new date and a matching name, so that nothing but its being a directory can keep it
  // out.
  ASSERT_TRUE(SetFileTime(area + "/SUBDIR.ZIP", Date(1995, 1, 1)));

  std::vector<FileEntry> list = Scan(since);
  // The order is that of the bytes: the dot, then capitals, the underscore and small letters.
  // A.ZIP and a.zip are two files here and both are listed.
  EXPECT_EQ(Names(list), (Strings{".hidden", "A.ZIP", "Z", "_X", "a.zip", "b.zip"}));
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[1].size, 1234);
  EXPECT_EQ(list[1].date, Date(1993, 2, 1));
  EXPECT_EQ(list[1].description, "");

  // Masks ignore case, unlike the sorting: A.ZIP matches although the mask is in small letters.
  EXPECT_EQ(Names(Scan(since, "*.zip")), (Strings{"A.ZIP", "a.zip", "b.zip"}));
  // The nine include SAME.ZIP, OLD.ZIP and FUTURE.ZIP, so without a date limit even the negative
  // time is no obstacle.
  EXPECT_EQ(Scan(kNoDateLimit).size(), 9u);  // every file, none of the directories
  // A mask that names another directory lists nothing.
  EXPECT_TRUE(Scan(kNoDateLimit, "../FILES/*.*").empty());
}

TEST_F(ScanAreaTest, SkipMasksExcludeNames) {
  for (const char* n : {"KEEP.ZIP", "OLD.BAK", "files.bbs", "NOTE.TXT"}) Make(n, Date(1993, 3, 1));
  // FILES.BBS has to match files.bbs on disk. The empty mask and the one that names another
  // directory must match nothing, or KEEP.ZIP and NOTE.TXT would vanish as well.
  for (const char* m : {"*.BAK", "FILES.BBS", "", "..\\*.*"}) {
    SkipFileRecord r;
    r.SetMask(m);
    run.cfg.skipFiles.push_back(r);
  }
  EXPECT_EQ(Names(Scan(kNoDateLimit)), (Strings{"KEEP.ZIP", "NOTE.TXT"}));
}

TEST_F(ScanAreaTest, OldestFilesAreDroppedFirst) {
  // Created in an order unrelated to their dates, so the directory order cannot help.
  struct {
    const char* name;
    int day;
  } files[] = {{"C.ZIP", 3}, {"F.ZIP", 6}, {"A.ZIP", 1}, {"E.ZIP", 5}, {"B.ZIP", 2}, {"D.ZIP", 4}};
  for (const auto& f : files) Make(f.name, Date(1993, 1, f.day));
  // Of days 1 to 6 the three newest remain, days 4, 5 and 6, and the result is still in the order
  // of names.
  run.fileListLimit = 3;
  std::vector<FileEntry> list = Scan(kNoDateLimit);
  EXPECT_EQ(Names(list), (Strings{"D.ZIP", "E.ZIP", "F.ZIP"}));
  run.fileListLimit = 1;
  EXPECT_EQ(Names(Scan(kNoDateLimit)), Strings{"F.ZIP"});
  // A limit of 0 means no entries at all, not a list without limit.
  run.fileListLimit = 0;
  EXPECT_TRUE(Scan(kNoDateLimit).empty());
}

TEST_F(ScanAreaTest, DescriptionsFromTheListAsLookupGivesThem) {
  for (const char* n : {"FOO.ZIP", "bar.zip", "NOLINE.ZIP", "my file.zip", "TWICE.ZIP"})
    Make(n, Date(1993, 4, 1));
  const std::string list = area + "/FILES.BBS";
  test::WriteBytes(list,
                   "Header of the area\r\n"
                   "FOO.ZIP      [03] Some tool\r\n"
                   "+    more\r\n"
                   "BAR.ZIP      Lower case on disk\r\n"
                   "MY FILE.ZIP  A name with a blank\r\n"
                   "TWICE.ZIP    First\r\n"
                   "TWICE.ZIP    Second\r\n");
  // The list lies in the scanned area itself. Its old date keeps it below the limit of the scan,
  // so it does not turn up among the found files.
  ASSERT_TRUE(SetFileTime(list, Date(1980, 1, 1)));
  std::vector<FileEntry> found = Scan(Date(1993, 1, 1), "*.*", list);
  ASSERT_EQ(Names(found), (Strings{"FOO.ZIP", "NOLINE.ZIP", "TWICE.ZIP", "bar.zip", "my file.zip"}));
  // In the order of the found names. The counter [03] is dropped, and the continuation follows
  // after five blanks: its own four and one where the plus stood. NOLINE.ZIP has no line and gets
  // an empty text; of the two lines for TWICE.ZIP the first counts.
  const char* expected[] = {"Some tool     more", "", "First", "Lower case on disk",
                            "A name with a blank"};
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].description, expected[i]) << found[i].name;
    FileEntry single = found[i];
    // Cleared first, so that a lookup that finds nothing cannot pass with the text the scan had
    // left there.
    single.description.clear();
    LookupDescription(run, list, 0, single);
    EXPECT_EQ(single.description, found[i].description) << found[i].name;
  }
}

TEST_F(ScanAreaTest, EzycomRecordsGiveDescriptionSizeAndDate) {
  run.cfg.SetByte(cfg::kFileBaseType, kFileBaseEzycom);
  Make("TOOL.ZIP", Date(1993, 6, 1), 100);
  Make("OTHER.ZIP", Date(1993, 6, 1), 200);
  std::string rec(110, '\0');
  PutCounted(rec, 0, "TOOL.ZIP");
  PutCounted(rec, 13, "From the Ezycom base");
  Put32(rec, 64, 777);
  // Month and day count from 0 in this word, the year from 1980: 13 gives 1993, 4 gives May and 9
  // gives the 10th.
  Put16(rec, 68, (13 << 9) + (4 << 5) + 9);  // 10 May 1993
  fs::create_directories(root / "AREA1");
  // Area 17 appears in the file name with three digits, as 017.
  test::WriteBytes(root / "AREA1/FILE017.BBS", rec);
  std::vector<FileEntry> found = Scan(kNoDateLimit, "*.*", "", 17);
  ASSERT_EQ(Names(found), (Strings{"OTHER.ZIP", "TOOL.ZIP"}));
  // OTHER.ZIP has no record, so it keeps its size on disk and gets no description.
  EXPECT_EQ(found[0].size, 200);
  EXPECT_EQ(found[0].description, "");
  EXPECT_EQ(found[1].description, "From the Ezycom base");
  // The record wins over the disk, where the file has 100 bytes and a date in June. As the record
  // holds no time of day, the date below is at midnight.
  EXPECT_EQ(found[1].size, 777);
  EXPECT_EQ(found[1].date, Date(1993, 5, 10, 0, 0, 0));
}

TEST_F(ScanAreaTest, RemoteAccessScansHeaderRecords) {
  run.cfg.SetByte(cfg::kFileBaseType, kFileBaseRa);
  const uint32_t since = Date(1993, 1, 1);
  // On disk: the files; their own dates and sizes do not count for a header scan.
  for (const char* n : {"new.zip", "OLD.ZIP", "DEL.ZIP", "TWO.ZIP", "NOHDR.ZIP"})
    Make(n, Date(1992, 1, 1), 5);
  struct Hdr {
    const char* name;
    // The upload time is what the limit is compared with, while fileDate is what the scan reports.
    // NEW.ZIP shows the difference: uploaded in February 1993, it is listed with its date of
    // December 1992. The text field is an offset into the text file.
    uint32_t size, upload, fileDate, text;
    uint8_t attr;
  } hdrs[] = {
      {"NEW.ZIP", 1000, Date(1993, 2, 1), Date(1992, 12, 24), 0, 0},
      {"OLD.ZIP", 2000, Date(1992, 6, 1), Date(1992, 6, 1), 9, 0},    // uploaded before since
      {"GONE.ZIP", 3000, Date(1993, 2, 1), Date(1993, 2, 1), 9, 0},   // not on disk
      {"DEL.ZIP", 4000, Date(1993, 2, 1), Date(1993, 2, 1), 9, 1},    // deleted
      {"TWO.ZIP", 5001, Date(1993, 2, 1), Date(1993, 2, 1), 9, 0},
      {"TWO.ZIP", 5002, Date(1993, 2, 2), Date(1993, 2, 2), 9, 0},
  };
  std::string h, x;
  for (const Hdr& r : hdrs) {
    std::string rec(194, '\0'), idx(41, '\0');
    PutCounted(rec, 0, r.name);
    Put32(rec, 13, r.size);
    Put32(rec, 57, r.upload);
    Put32(rec, 61, r.fileDate);
    rec[71] = static_cast<char>(r.attr);
    Put32(rec, 170, r.text);
    // The index record repeats name, upload time and text offset of its header record, and both
    // files are written in the same order.
    PutCounted(idx, 0, r.name);
    Put32(idx, 13, r.upload);
    Put32(idx, 37, r.text);
    h += rec;
    x += idx;
  }
  for (const char* d : {"HDR", "IDX", "TXT"}) fs::create_directories(root / d);
  test::WriteBytes(root / "HDR/FDB21.HDR", h);
  test::WriteBytes(root / "IDX/FDB21.IDX", x);
  // "New tool" and its zero byte take 9 bytes, so "Other" starts at offset 9, the value used in
  // the table. The zeros are added as characters because a string literal would end at them.
  test::WriteBytes(root / "TXT/FDB21.TXT", std::string("New tool") + '\0' + "Other" + '\0');

  std::vector<FileEntry> found = Scan(since, "*.*", "", 21);
  // NOHDR.ZIP is on disk but has no header, so it is missing here. NEW.ZIP is spelled as in its
  // header, though the file on disk is new.zip.
  ASSERT_EQ(Names(found), (Strings{"NEW.ZIP", "TWO.ZIP", "TWO.ZIP"}));
  EXPECT_EQ(found[0].size, 1000);
  EXPECT_EQ(found[0].date, Date(1992, 12, 24));
  EXPECT_EQ(found[0].description, "New tool");
  EXPECT_EQ(found[1].size, 5002);  // of equal names, the one added last comes first
  EXPECT_EQ(found[2].size, 5001);
  EXPECT_EQ(found[1].description, "Other");

  EXPECT_EQ(Names(Scan(since, "N*.*", "", 21)), Strings{"NEW.ZIP"});
  // Listing the directory instead: its own dates decide.
  EXPECT_TRUE(Scan(since, "*.*", "", 21, true).empty());
  // All five files on disk are dated 1992 and pass this limit, even DEL.ZIP and NOHDR.ZIP, which
  // the header scan leaves out.
  EXPECT_EQ(Scan(Date(1991, 1, 1), "*.*", "", 21, true).size(), 5u);
  // Area 0 has no header file to scan.
  EXPECT_TRUE(Scan(since, "*.*", "", 0).empty());
}

}  // namespace
}  // namespace olvex
