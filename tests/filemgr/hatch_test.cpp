// Hatching: the H function with a hatch-information file (lower case, SM, twice, the
// numbered errors of missing information) and the auto-hatch scan of TIC processing.
#include <gtest/gtest.h>

#include <filesystem>

#include "filemgr/hatch.h"
#include "filemgr/tic_in.h"
#include "config/output.h"
#include "tic_in_fixture.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

// Sets up one area and one file ready to hatch, so that a test only has to supply the hatch text
// and look at what was moved, entered and logged.
class HatchTest : public TicInTest {
 protected:
  void SetUp() override {
    TicInTest::SetUp();
    run.cfg.SetByte(cfg::kFileBaseType, 1);
    // The list file is set on the area before WriteDatabases, which puts the area on disk for the
    // run to read.
    AddTestArea().SetListFile(Dest() + "FILES.BBS");
    WriteDatabases();
    WriteBytes(Files() + "NEWFILE.ZIP", "a new file of the sysop's");
  }
  // Writes the text to tmp/work, the current directory, so the bare name hatch.inf is found there,
  // then runs the H function on it.
  void Hatch(const std::string& text) {
    WriteBytes(tmp / "work/hatch.inf", text);
    run.opts.hatchFile = "hatch.inf";
    HatchNewFile(run);
  }
  // The area and file are named in lower case although the area is TESTAREA and the file
  // NEWFILE.ZIP, so a hatch works only if the names are folded to upper case.
  std::string HatchInfo(const std::string& area = "testarea") const {
    return "area " + area + "\nfile " + Files() + "newfile.zip\ndesc The sysop's new file\norigin 2:280/1\n";
  }
};

TEST_F(HatchTest, ALowerCaseHatchFileMovesTheFileEntersItAndKeepsItsKey) {
  Hatch(HatchInfo());
  EXPECT_FALSE(fs::exists(Files() + "NEWFILE.ZIP"));
  EXPECT_EQ(ReadBytes(Dest() + "NEWFILE.ZIP"), "a new file of the sysop's");
  EXPECT_EQ(ReadBytes(Dest() + "FILES.BBS"), "NEWFILE.ZIP  [00] The sysop's new file\r\n");
  // The key is formed with the area name in upper case, not as typed in the hatch file.
  EXPECT_EQ(ReadDupeKeys(Cfg("OLVEX.DUP")),
            std::vector<uint32_t>{AreaKey("a new file of the sysop's", "TESTAREA")});
  EXPECT_TRUE(Contains(Log(), "Hatching new file")) << Log();
  EXPECT_TRUE(Contains(screen.str(), "\xFE Processing hatch information...\n\xFE Processing file...\n"))
      << screen.str();
}

TEST_F(HatchTest, WithSmTheFileStaysAndIsNotEntered) {
  run.opts.runSet.Add(kMemNoMove);
  Hatch(HatchInfo());
  EXPECT_TRUE(fs::exists(Files() + "NEWFILE.ZIP"));
  EXPECT_FALSE(fs::exists(Dest() + "NEWFILE.ZIP"));
  EXPECT_FALSE(fs::exists(Dest() + "FILES.BBS"));
  // The key is kept even though the file was neither moved nor entered, so a second hatch would be
  // seen as a duplicate.
  EXPECT_EQ(ReadDupeKeys(Cfg("OLVEX.DUP")).size(), 1u);
}

TEST_F(HatchTest, TheSameFileTwiceIsADuplicateInTheSameAreaOnly) {
  // With the move switched off the source stays in place; otherwise the second hatch would find no
  // file and never reach the duplicate check.
  run.opts.runSet.Add(kMemNoMove);
  Hatch(HatchInfo());
  Hatch(HatchInfo());
  EXPECT_TRUE(Contains(Log(), Files() + "NEWFILE.ZIP is duplicate")) << Log();
  EXPECT_EQ(ReadDupeKeys(Cfg("OLVEX.DUP")).size(), 1u);

  // The same contents in another area give another key, since the area name is part of it, so this
  // hatch goes through and its key is added behind the first.
  AddArea("OTHER", "", {{kDownlink, kAccessSend}});
  WriteDatabases();
  Hatch(HatchInfo("other"));
  EXPECT_EQ(ReadDupeKeys(Cfg("OLVEX.DUP")),
            (std::vector<uint32_t>{AreaKey("a new file of the sysop's", "TESTAREA"),
                                   AreaKey("a new file of the sysop's", "OTHER")}));
}

TEST_F(HatchTest, MissingFileOrAreaSendsNothing) {
  // Complete information that names a missing file or an unknown area is only logged. The run goes
  // on, unlike with the incomplete information tested further down.
  Hatch("area testarea\nfile " + Files() + "gone.zip\ndesc x\norigin 2:280/1\n");
  EXPECT_TRUE(Contains(Log(), Files() + "GONE.ZIP not found")) << Log();
  Hatch(HatchInfo("nosuch"));
  EXPECT_TRUE(Contains(Log(), "NOSUCH Not found")) << Log();
  EXPECT_TRUE(fs::exists(Files() + "NEWFILE.ZIP"));
  EXPECT_TRUE(ReadDupeKeys(Cfg("OLVEX.DUP")).empty());
}

TEST_F(HatchTest, AFileNamedAsATicZicOrMailIsNotHatched) {
  // The names stand for a TIC, a ZIC archive, a mail packet and a weekday mail bundle. The files
  // exist, so it is the name alone that gets them refused.
  for (const char* name : {"X.TIC", "OX1.ZIC", "0A1B2C3D.PKT", "0000FFF0.WE1"}) {
    SCOPED_TRACE(name);
    WriteBytes(Files() + name, "control or mail");
    Hatch("area testarea\nfile " + Files() + name + "\ndesc x\norigin 2:280/1\n");
    EXPECT_TRUE(fs::exists(Files() + name));
    EXPECT_FALSE(fs::exists(Dest() + name));
    EXPECT_TRUE(Contains(Log(), "Refused file name \"" + std::string(name) + "\" in hatch.inf")) << Log();
  }
  EXPECT_TRUE(ReadDupeKeys(Cfg("OLVEX.DUP")).empty());
}

// The codes tell the causes apart: 34 when no hatch file is given, 9 when the named one does not
// exist, 32 when its contents are incomplete.
TEST_F(HatchTest, MissingHatchInformationEndsTheRun) {
  run.opts.hatchFile.clear();
  EXPECT_EQ(RunEndCode([&] { HatchNewFile(run); }), 34);
  run.opts.hatchFile = "no-such.inf";
  EXPECT_EQ(RunEndCode([&] { HatchNewFile(run); }), 9);
  // Each text has one fault: no area, no file, no description, and last an origin without its
  // zone.
  for (const char* text : {"file x\ndesc d\norigin 2:280/1\n", "area a\ndesc d\norigin 2:280/1\n",
                                  "area a\nfile x\norigin 2:280/1\n", "area a\nfile x\ndesc d\norigin 280/1\n"}) {
    WriteBytes(tmp / "work/hatch.inf", text);
    run.opts.hatchFile = "hatch.inf";
    EXPECT_EQ(RunEndCode([&] { HatchNewFile(run); }), 32) << text;
  }
}

// No time zone is applied: 1 January 1993 is day 8401 since 1970, and 8401 * 86400 = 725846400.
TEST(HatchDate, FileDateInSecondsTakesTheTimeAsItIs) {
  // 1 January 1993 00:00:00 and 15 March 2024 12:00:00 (a leap year before March).
  EXPECT_EQ(FileDateSeconds(PackDosTime({1993, 1, 1, 5, 0, 0, 0})), "725846400");
  // Day 19797 with 29 February counted, plus 12 hours: 19797 * 86400 + 43200 = 1710504000.
  EXPECT_EQ(FileDateSeconds(PackDosTime({2024, 3, 15, 5, 12, 0, 0})), "1710504000");
}

// ---- auto-hatch --------------------------------------------------------------------------

TEST_F(TicInTest, AutoHatchKeepsTheKeysOfNewFilesButNotOfTheListFileOrOlderFiles) {
  TicAreaRecord& a = AddTestArea({kAreaAutoHatch});
  a.SetListFile(Dest() + "FILES.BBS");
  // The last scan lies between the two files: OLD.ZIP is set to two days ago, before it, and
  // NEW.ZIP keeps the time of its writing, after it.
  a.SetLastScan(DaysAgo(1));
  WriteBytes(Dest() + "OLD.ZIP", "older");
  ASSERT_TRUE(SetFileTime(Dest() + "OLD.ZIP", DaysAgo(2)));
  WriteBytes(Dest() + "NEW.ZIP", "newer");
  // FILES.BBS is as new as NEW.ZIP, so its time would let it through; it is left out because it is
  // the area's list file.
  WriteBytes(Dest() + "FILES.BBS", "NEW.ZIP      [00] Just in\r\n");
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_EQ(ReadDupeKeys(Cfg("OLVEX.DUP")), std::vector<uint32_t>{AreaKey("newer", "TESTAREA")});

  // The scan time moved on: nothing is hatched again.
  ProcessTicFiles(run);
  EXPECT_EQ(ReadDupeKeys(Cfg("OLVEX.DUP")).size(), 1u);
}

}  // namespace
}  // namespace olvex::test
