// The setup program's start-up without a terminal: command line, configuration directory,
// finding and loading the configuration, the change test and the menu table.
#include "setup/setup_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "config/config_file.h"
#include "platform/dostime.h"
#include "setup/menu_bar.h"
#include "support/config_builder.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

// One row of the table: the words typed and what the parser must make of them. The error comes
// last and is empty by default, so only the refused rows spell it out.
struct CommandLineCase {
  std::vector<std::string> args;
  std::string name;
  bool monochrome, monochromeMode, hatchOnly;
  std::string error = "";
};

// GoogleTest finds this by argument-dependent lookup and names the failing row by its words. The
// quotes keep words apart that contain spaces; a row without words prints nothing.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << "'" << a << "' ";
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Parses) {
  const CommandLineCase& c = GetParam();
  const SetupOptions o = ParseSetupCommandLine(c.args);
  EXPECT_EQ(o.error, c.error);
  // A refused command line is held to its message only. The name and the three flags in such a row
  // are fillers, not expectations.
  if (!c.error.empty()) return;
  EXPECT_EQ(o.configFileName, c.name);
  EXPECT_EQ(o.monochrome, c.monochrome);
  EXPECT_EQ(o.monochromeMode, c.monochromeMode);
  EXPECT_EQ(o.hatchOnly, c.hatchOnly);
  // No row asks for a job such as --export, so the mode has to stay the screen's.
  EXPECT_EQ(o.mode, SetupMode::kScreen);
}

// Position matters as well as spelling: after another word the two forms of M swap, so "mycfg /m"
// sets both flags and "mycfg -m" the colours only. Of several names the last wins: "my.cfg x -h"
// gives x.Cfg. A name without an extension gets ".Cfg"; the dot in "setup.d/olvex" belongs to the
// directory and does not count as one.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTest,
    ::testing::Values(
        CommandLineCase{{}, "Olvex.Cfg", false, false, false},
        CommandLineCase{{"-H"}, "Olvex.Cfg", false, false, true},
        CommandLineCase{{"/h"}, "Olvex.Cfg", false, false, true},
        CommandLineCase{{"my.cfg", "x", "-h"}, "x.Cfg", false, false, true},
        CommandLineCase{{"a", "b", "c", "-h"}, "c.Cfg", false, false, true},  // every word counts
        // -M first: monochrome text mode and colours; /M first: the colours only.
        CommandLineCase{{"-M"}, "Olvex.Cfg", true, true, false},
        CommandLineCase{{"-m"}, "Olvex.Cfg", true, true, false},
        CommandLineCase{{"/M"}, "Olvex.Cfg", true, false, false},
        CommandLineCase{{"mycfg", "/m"}, "mycfg.Cfg", true, true, false},
        CommandLineCase{{"mycfg", "-m"}, "mycfg.Cfg", true, false, false},
        // A Linux path is a name, though it begins with "/"; so is a word such as "/help".
        CommandLineCase{{"/home/bbs/olvex/Olvex.Cfg"}, "/home/bbs/olvex/Olvex.Cfg", false, false, false},
        CommandLineCase{{"/hatch"}, "/hatch.Cfg", false, false, false},
        CommandLineCase{{"/m", "/srv/olvex/olvex"}, "/srv/olvex/olvex.Cfg", true, false, false},
        // The extension rule looks at the file name only.
        CommandLineCase{{"setup.d/olvex"}, "setup.d/olvex.Cfg", false, false, false},
        CommandLineCase{{"C:\\FD\\OLVEX.CFG"}, "C:\\FD\\OLVEX.CFG", false, false, false},
        CommandLineCase{{"olvex.conf"}, "olvex.conf", false, false, false},
        // Words beginning with "-" that are no option are refused.
        CommandLineCase{{"-help"}, "", false, false, false, "unknown option -help"},
        CommandLineCase{{"-x", "-"}, "", false, false, false, "unknown option -x"},
        CommandLineCase{{"Olvex.Cfg", "--verbose"}, "", false, false, false, "unknown option --verbose"}));

TEST(CommandLineTest, JobsWithoutAScreen) {
  SetupOptions o = ParseSetupCommandLine({"/srv/olvex/Olvex.Cfg", "--export", "-"});
  EXPECT_EQ(o.mode, SetupMode::kExport);
  EXPECT_EQ(o.file, "-");
  EXPECT_EQ(o.configFileName, "/srv/olvex/Olvex.Cfg");
  // The file may follow "=" in the same word or, as with --export above, stand as the next word.
  o = ParseSetupCommandLine({"--import=setup.txt", "--force"});
  EXPECT_EQ(o.mode, SetupMode::kImport);
  EXPECT_EQ(o.file, "setup.txt");
  EXPECT_TRUE(o.force);
  EXPECT_EQ(ParseSetupCommandLine({"--create-base"}).mode, SetupMode::kCreateBase);
  EXPECT_EQ(ParseSetupCommandLine({"--export"}).error, "--export needs a file name (- for standard output)");
  // Long options match as whole words, so a longer word that merely starts with "--export" is
  // refused, not taken for it.
  EXPECT_EQ(ParseSetupCommandLine({"--exports", "x"}).error, "unknown option --exports");
  EXPECT_EQ(ParseSetupCommandLine({"--force"}).error, "--force goes with --import");
  // The message names the option that came second, the one that clashed with a job already chosen.
  EXPECT_EQ(ParseSetupCommandLine({"--export", "a", "--import", "b"}).error,
            "--import cannot be combined with the other option given");
}

TEST(CommandLineTest, HelpAndVersion) {
  EXPECT_EQ(ParseSetupCommandLine({"--help"}).mode, SetupMode::kHelp);
  EXPECT_EQ(ParseSetupCommandLine({"my", "--version"}).mode, SetupMode::kVersion);
  EXPECT_EQ(ParseSetupCommandLine({"--help", "--version"}).error,
            "--version cannot be combined with the other option given");
}

// The result is joined directly to a file name, so a missing separator is added in the style of
// the path, a backslash for "C:\OLVEX", and an existing one is not doubled. Nothing before the
// comma stays empty: a lone separator would turn a relative name into one at the root.
TEST(SetupConfigDirectoryTest, UpToTheCommaWithASeparator) {
  EXPECT_EQ(SetupConfigDirectory(""), "");
  EXPECT_EQ(SetupConfigDirectory("/srv/olvex"), "/srv/olvex/");
  EXPECT_EQ(SetupConfigDirectory("/srv/olvex/,2"), "/srv/olvex/");
  EXPECT_EQ(SetupConfigDirectory("C:\\OLVEX,-1"), "C:\\OLVEX\\");
  EXPECT_EQ(SetupConfigDirectory(",1"), "");
}

// Gives each test two empty directories, "work" as the current one and "cfg" as the configuration
// directory. Where a test puts its file, and what run holds afterwards, shows which place was
// searched.
class FindConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp / "work");
    std::filesystem::create_directories(tmp / "cfg");
    // The directory must exist before it can become the current one, hence a pointer filled here
    // and not a plain member. Being declared after tmp, it is destroyed before tmp.
    cwd_ = std::make_unique<ScopedCwd>(tmp / "work");
    DefaultConfiguration(run.cfg);
    // A fixed clock makes the age of a newfile timestamp the same on every run; with the real
    // date, yesterday's stamp would grow old and the loader would start to repair it.
    run.sysclock = SystemClock::Fixed(kNow);
    run.screen = &out;
    run.configDir = tmp / "cfg/";
  }
  // Loading leaves the lock held. GoogleTest calls this after a failed assertion too, so the lock
  // is given back either way.
  void TearDown() override { ReleaseLock(run); }

  // A configuration that the loader takes as it is (nothing to repair).
  ConfigBuilder Clean(const std::string& dir) {
    ConfigBuilder b(dir);
    // A stamp one day before the fixed clock is left alone by the loader, while one from a month
    // before is moved.
    b.Basics().NewfileTimestamp(PackDosTime(kYesterday));
    return b;
  }
  // The session works on the fixture's own run, so tests read the result in run.cfg, and their
  // edits there are seen by ConfigChanged.
  SetupSession Session(const std::vector<std::string>& args) {
    return SetupSession{run, screen, ParseSetupCommandLine(args)};
  }

  const LocalTime kNow{2026, 6, 15, 1, 12, 0, 0};
  const LocalTime kYesterday{2026, 6, 14, 0, 12, 0, 0};
  TempDir tmp;
  std::unique_ptr<ScopedCwd> cwd_;
  std::ostringstream out;
  ComposeRun run;
  Screen screen;  // not started
};

TEST_F(FindConfigurationTest, WithoutAFileTheDefaultsCountAsAChange) {
  SetupSession s = Session({});
  FindAndLoadConfiguration(s);
  // Without a file there is no loaded state to compare with. The check stays 0, and the untouched
  // defaults count as unsaved.
  EXPECT_EQ(s.checkAtLoad, 0u);
  EXPECT_TRUE(ConfigChanged(s));
  EXPECT_TRUE(run.lockHeld);
  EXPECT_TRUE(std::filesystem::exists(tmp / "cfg/Olvex.Lck"));
  EXPECT_EQ(run.configFileName, "Olvex.Cfg");  // the first save creates it here
  EXPECT_EQ(run.cfg.ManagerName(1), "OLVEXMGR");
  EXPECT_EQ(run.cfg.ManagerName(3), "FILEFIX");
  EXPECT_EQ(run.cfg.DayName(6), "Saturday");  // the record's defaults
}

// Both directories hold a mine.Cfg, so finding one proves nothing; the board name tells which of
// them was loaded.
TEST_F(FindConfigurationTest, NameInTheCurrentDirectoryComesFirst) {
  Clean(tmp / "work").BoardName("Here").Write("mine.Cfg");
  Clean(tmp / "cfg").BoardName("There").Write("mine.Cfg");
  SetupSession s = Session({"mine"});
  FindAndLoadConfiguration(s);
  EXPECT_EQ(run.cfg.BoardName(), "Here");
  // A file that was found is kept with its full path, whereas a missing one leaves the bare name.
  EXPECT_EQ(run.configFileName, tmp / "work/mine.Cfg");
  EXPECT_FALSE(ConfigChanged(s));
}

TEST_F(FindConfigurationTest, OtherwiseTheConfigurationDirectory) {
  Clean(tmp / "cfg").BoardName("There").Write("Olvex.Cfg");
  SetupSession s = Session({});
  FindAndLoadConfiguration(s);
  EXPECT_EQ(run.cfg.BoardName(), "There");
  EXPECT_EQ(run.configFileName, tmp / "cfg/Olvex.Cfg");
  EXPECT_TRUE(run.lockHeld);
  EXPECT_FALSE(ConfigChanged(s));
  // Kept so that the second edit starts from the loaded state again. Without the restore, the
  // changed command line alone would make the last check pass.
  Configuration loaded = run.cfg;
  run.cfg.SetCommandLine(3, "-TIC");
  EXPECT_TRUE(ConfigChanged(s));
  run.cfg = loaded;
  // Even an empty record added to a list is a change; the test has to cover the lists as well as
  // the fixed fields.
  run.cfg.skipFiles.emplace_back();
  EXPECT_TRUE(ConfigChanged(s));
}

TEST_F(FindConfigurationTest, RepairsOfTheLoadAreNoChangeAnEditIs) {
  // Manager name 1 in other case: the loader clears the names and sets the three defaults;
  // the newfile timestamp of a month ago is moved. The file differs from what is edited,
  // but nothing was edited.
  Clean(tmp / "cfg")
      .ManagerName(1, "OlvexMgr")
      .ManagerName(4, "RAID")
      .NewfileTimestamp(PackDosTime({2026, 5, 1, 5, 12, 0, 0}))
      .Write("Olvex.Cfg");
  SetupSession s = Session({});
  FindAndLoadConfiguration(s);
  // Shows that the repair took place: "RAID" was in the file and went when the names were cleared.
  EXPECT_EQ(run.cfg.ManagerName(4), "");
  // Guards the point of the test: a comparison with the bytes on disk would report a change here.
  // The next check holds only if the reference is taken after the repairs.
  EXPECT_NE(EncodeConfiguration(run.cfg), ReadBytes(tmp / "cfg/Olvex.Cfg"));
  EXPECT_FALSE(ConfigChanged(s));
  run.cfg.SetOriginLine(2, "Edited");
  EXPECT_TRUE(ConfigChanged(s));
}

// The table is one flat list: a leading backslash marks a title, the strings after it are that
// menu's entries, and two backslashes end it. Entries are padded to the longest of their menu, so
// "Exit" gets ten spaces to match the 14 characters of "Save config as".
TEST(MenuTableTest, TitlesEntriesFilledToOneWidthAndTheEnd) {
  const std::vector<std::string> table = MenuTable();
  // An ASSERT, because the lines below index up to 4 and would read past the end of a shorter
  // table.
  ASSERT_GE(table.size(), 5u);
  EXPECT_EQ(table[0], "\\Dos ");
  EXPECT_EQ(table[1], "Save config as");
  EXPECT_EQ(table[2], "Shell to DOS  ");
  EXPECT_EQ(table[3], "Exit          ");
  EXPECT_EQ(table[4], "\\Main ");
  EXPECT_EQ(table.back(), "\\\\");
  MenuBar bar(table);
  ASSERT_EQ(bar.MenuCount(), 6);
  // Entries per menu, from left to right. MenuBar counts menus and entries from 1, the array from
  // 0, hence m - 1.
  const int entries[] = {3, 5, 5, 4, 5, 5};
  for (int m = 1; m <= 6; ++m) EXPECT_EQ(bar.EntryCount(m), entries[m - 1]) << m;
  EXPECT_EQ(bar.Title(5), "Miscellaneous ");
  // 0 means no hotkey: a letter goes to the first title or entry that claims it, and a later one
  // goes without.
  EXPECT_EQ(bar.TitleHotkey(5), 0);  // M belongs to Main
  EXPECT_EQ(bar.EntryHotkey(2, 3), 0);  // S belongs to System Names
  EXPECT_EQ(bar.Entry(6, 5), "All of above ");
}

}  // namespace
}  // namespace olvex::test
