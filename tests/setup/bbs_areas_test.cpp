// The BBS's area files, laid out byte by byte: FILES.RA of RemoteAccess 1.x and 2.00,
// FILES.EZY with FILEPATH.EZY of Ezycom.
#include "setup/bbs_areas.h"

#include <gtest/gtest.h>

#include "config/config_file.h"
#include "bbs_area_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

// What a BBS area must hold: every byte zero but those named.
FileAreaRecord Expected(const std::string& path, const std::string& name, const std::string& listFile,
                        int16_t number) {
  FileAreaRecord a;
  a.SetPath(path);
  a.SetDescription(name);
  a.SetListFile(listFile);
  // Flags 3 and a blank group are expected of every area, whichever BBS it comes from, so a reader
  // that leaves either out fails the raw comparison in ExpectAreas.
  a.SetFlags(3);
  a.SetGroup(' ');
  a.SetAreaNumber(number);
  return a;
}

// The size must match before the loop may index both lists. The comparisons field by field come
// first because they name what differs; the comparison of the raw records then catches what no
// accessor shows.
void ExpectAreas(const std::vector<FileAreaRecord>& got, const std::vector<FileAreaRecord>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Path(), want[i].Path()) << i;
    EXPECT_EQ(got[i].Description(), want[i].Description()) << i;
    EXPECT_EQ(got[i].ListFile(), want[i].ListFile()) << i;
    EXPECT_EQ(got[i].AreaNumber(), want[i].AreaNumber()) << i;
    // BbsRecord fills the source with 0xAA, so a reader that copies past the end of a counted text
    // leaves bytes here that the zeroed expected record lacks.
    EXPECT_TRUE(got[i].raw == want[i].raw) << "area " << i << " holds bytes it should not";
  }
}

// The second record has a path but no name, so it gives no area, yet it uses up number 2:
// Utilities is 3, Nodelists 4 and Games 5.
TEST(BbsAreas, RemoteAccess2SkipsEmptyNamesButCountsTheirPlaces) {
  const std::string file = Ra2("Uploads", "C:\\RA\\FILES\\UPLOAD\\") + Ra2("", "C:\\RA\\UNUSED\\") +
                           Ra2("Utilities", "C:\\RA\\FILES\\UTIL\\") + Ra2("Nodelists", "D:\\NL\\") +
                           Ra2("Games", "C:\\GAMES\\");
  // The second argument selects the record layout: 3 goes with the records of 168 bytes, 1 with
  // those of 126. It must fit the bytes, since the parser steps through the file by record size.
  ExpectAreas(ParseRaFileAreas(AsBytes(file), 3),
              {Expected("C:\\RA\\FILES\\UPLOAD\\", "Uploads", "", 1),
               Expected("C:\\RA\\FILES\\UTIL\\", "Utilities", "", 3), Expected("D:\\NL\\", "Nodelists", "", 4),
               Expected("C:\\GAMES\\", "Games", "", 5)});
}

TEST(BbsAreas, RemoteAccess1GivesEachAreaItsFilesBbsAndNoNumber) {
  const std::string file = Ra1("Uploads", "C:\\FILES\\UP\\") + Ra1("", "") + Ra1("Unix", "/srv/bbs/files");
  // A path without its separator gets the one of its own form before FILES.BBS.
  ExpectAreas(ParseRaFileAreas(AsBytes(file), 1),
              {Expected("C:\\FILES\\UP\\", "Uploads", "C:\\FILES\\UP\\FILES.BBS", 0),
               Expected("/srv/bbs/files", "Unix", "/srv/bbs/files/FILES.BBS", 0)});
  // Type 0 has no layout, so the same bytes that gave two areas as type 1 give none.
  EXPECT_TRUE(ParseRaFileAreas(AsBytes(file), 0).empty());
}

// Three of the four names have a path, so Beyond is dropped. The empty second name is skipped
// together with its path; otherwise Utilities would be paired with the path of the record before
// it.
TEST(BbsAreas, EzycomReadsBothFilesInStepAndStopsAtTheShorter) {
  const std::string names = EzyName("Uploads") + EzyName("") + EzyName("Utilities") + EzyName("Beyond");
  const std::string paths = EzyPath("C:\\EZY\\UP\\") + EzyPath("C:\\EZY\\GONE\\") + EzyPath("C:\\EZY\\UTIL\\");
  ExpectAreas(ParseEzycomFileAreas(AsBytes(names), AsBytes(paths)),
              {Expected("C:\\EZY\\UP\\", "Uploads", "", 1), Expected("C:\\EZY\\UTIL\\", "Utilities", "", 3)});
  // The other way round: names end first.
  EXPECT_EQ(ParseEzycomFileAreas(AsBytes(names.substr(0, 54)), AsBytes(paths)).size(), 1u);
}

TEST(BbsAreas, TextsAreCutAndRecordsCutShortAreNoAreas) {
  // A path of 80 characters is cut to 57; a length byte that claims more than the record
  // holds reads no further than its end.
  std::string longPath = "C:\\" + std::string(77, 'P');
  // The length byte now claims 255 characters, which also makes the name count as not empty. The
  // record of 54 bytes has only 53 after that byte, all of them filler, and those 53 are the
  // description expected below.
  std::string last = EzyName("");
  last[0] = '\xFF';
  // The second record ends after 100 of its 168 bytes. Its name would still be readable, but only
  // whole records count, so one area is left.
  const std::string ra = Ra2("Long", longPath) + Ra2("Cut short", "C:\\X\\").substr(0, 100);
  const auto areas = ParseRaFileAreas(AsBytes(ra), 3);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].Path(), longPath.substr(0, 57));

  const auto ezy = ParseEzycomFileAreas(AsBytes(last), AsBytes(EzyPath("C:\\E\\")));
  ASSERT_EQ(ezy.size(), 1u);
  EXPECT_EQ(ezy[0].Description(), std::string(53, '\xAA'));
  EXPECT_TRUE(ParseRaFileAreas({}, 3).empty());
}

// The list outlives the single calls of GetBbsAreaList, so a test can see whether a second call
// reads the files again or answers from what the first one stored.
class BbsAreaListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultConfiguration(run.cfg);
    // RemoteAccess and Ezycom get a directory each, so a test can tell which environment variable
    // was followed.
    std::filesystem::create_directories(tmp / "ra");
    std::filesystem::create_directories(tmp / "ezy");
  }
  TempDir tmp;
  ComposeRun run;
  BbsAreaList list;
};

TEST_F(BbsAreaListTest, ReadsTheFilesOfTheEnvironmentVariableOncePerVisit) {
  run.cfg.SetByte(cfg::kFileBaseType, 3);
  WriteBytes(tmp / "ra/files.ra", Ra2("Uploads", "C:\\UP\\"));  // any case of the name
  ScopedEnv ra("RA", tmp / "ra");                                // no separator at its end
  ASSERT_EQ(GetBbsAreaList(run, list).size(), 1u);
  // The file grows from one record to two behind the back of the filled list. The count stays 1
  // until Reset, and only the read after it finds the second area.
  WriteBytes(tmp / "ra/files.ra", Ra2("Uploads", "C:\\UP\\") + Ra2("More", "C:\\MORE\\"));
  EXPECT_EQ(GetBbsAreaList(run, list).size(), 1u);  // not read again
  list.Reset();
  EXPECT_EQ(GetBbsAreaList(run, list).size(), 2u);
}

TEST_F(BbsAreaListTest, EzycomFilesComeFromEzy) {
  // Type 2 must lead to EZY alone. RA is set as well and points to a valid FILES.RA, so following
  // the wrong variable would show up as the area Wrong.
  run.cfg.SetByte(cfg::kFileBaseType, 2);
  WriteBytes(tmp / "ezy/FILES.EZY", EzyName("Uploads"));
  WriteBytes(tmp / "ezy/FILEPATH.EZY", EzyPath("C:\\UP\\"));
  WriteBytes(tmp / "ra/FILES.RA", Ra2("Wrong", "C:\\WRONG\\"));
  ScopedEnv ezy("EZY", tmp / "ezy/");
  ScopedEnv ra("RA", tmp / "ra/");
  const auto& areas = GetBbsAreaList(run, list);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].Description(), "Uploads");
  EXPECT_EQ(areas[0].AreaNumber(), 1);
}

TEST_F(BbsAreaListTest, WithoutTheVariableTheCurrentDirectoryIsRead) {
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  WriteBytes(tmp / "FILES.RA", Ra1("Here", "C:\\HERE\\"));
  ScopedEnv ra("RA", std::nullopt);
  // FILES.RA lies directly in the temporary directory, so it is found only if an unset RA means
  // the current directory.
  ScopedCwd cwd(tmp.path());
  ASSERT_EQ(GetBbsAreaList(run, list).size(), 1u);
  // Looking into the list itself shows that the call fills the caller's object. The FILES.BBS name
  // shows that type 1 was parsed with the 1.x layout.
  EXPECT_EQ(list.areas[0].ListFile(), "C:\\HERE\\FILES.BBS");
}

TEST_F(BbsAreaListTest, MissingFilesGiveNoAreasAndTypeZeroReadsNothing) {
  ScopedEnv ra("RA", tmp / "ra");
  ScopedEnv ezy("EZY", tmp / "ezy");
  WriteBytes(tmp / "ezy/FILES.EZY", EzyName("No paths"));  // FILEPATH.EZY is missing
  run.cfg.SetByte(cfg::kFileBaseType, 2);
  EXPECT_TRUE(GetBbsAreaList(run, list).empty());
  // A failed read counts as a read too: the missing file is not looked for again until Reset.
  EXPECT_TRUE(list.read);

  // The mark left by the missing file has to go first, or the check below could not show that type
  // 0 leaves it unset.
  list.Reset();
  run.cfg.SetByte(cfg::kFileBaseType, 0);
  WriteBytes(tmp / "ra/FILES.RA", Ra1("Uploads", "C:\\UP\\"));
  EXPECT_TRUE(GetBbsAreaList(run, list).empty());
  EXPECT_FALSE(list.read);  // asked again at the next F3
  // No Reset is needed here: type 0 did not mark the list as read, so the new type takes effect at
  // the next call.
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  EXPECT_EQ(GetBbsAreaList(run, list).size(), 1u);
}

}  // namespace
}  // namespace olvex::test
