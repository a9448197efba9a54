// The Export menu in the real olvexcfg (tmux): the name asked on the status line, the file
// written in the current directory, the overwrite question, Esc, a file that cannot be made.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/clock.h"
#include "export_fixture.h"
#include "olvexcfg_fixture.h"

namespace olvex::test {
namespace {

const std::string kExportHelp = "Export configuration to ASCII file(s)";

class ExportTerminalTest : public OlvexcfgTest {
 protected:
  // olvexcfg in tmp/work, with drive C: at tmp/c.
  void StartInWork() {
    std::filesystem::create_directories(tmp / "work");
    TmuxSession::Options options;
    options.cwd = tmp / "work";
    options.env.emplace("OLVEX_DRIVES", "C=" + tmp / "c");
    Start({}, options);
    ExpectScreen(StartScreen());
  }
  // Opens Export entry `entry` (1 Main .. 5 All of above) and waits for the name.
  void OpenExport(int entry) {
    OpenEntry(6, entry);
    ASSERT_TRUE(tmux->WaitForText("Export file: Olvex.Exp"));
  }
  // Types a name in place of "Olvex.Exp" and ends the input with Enter.
  void TypeName(const std::string& name) {
    for (int i = 0; i < 9; ++i) tmux->SendKeys({"DC"});
    tmux->SendText(name);
    tmux->SendKeys({"Enter"});
  }
  // The menu is back, the Export menu open on the entry used.
  void ExpectMenuBack(int entry) { ExpectScreen(WithMenu(kMenus[5], kHelps[entry - 1])); }
  std::string Exported(const std::string& name = "Olvex.Exp") const { return ReadBytes(tmp / ("work/" + name)); }

  const std::vector<std::string> kHelps = {"Main items", "Local items", "Network items", "Miscellaneous items",
                                           "All items"};
};

// Without a configuration file the defaults are exported: an empty address table still
// gives the main address line, with the zero address.
TEST_F(ExportTerminalTest, MainOfTheDefaultsGoesToOlvexExpInTheCurrentDirectory) {
  StartInWork();
  OpenExport(1);
  tmux->SendKeys({"Enter"});
  ExpectMenuBack(1);
  ExpectSameLines(ExportLines(Exported(), true), ExpectedLines("export_main_defaults.txt"));
}

TEST_F(ExportTerminalTest, AllOfAboveWritesTheLoadedConfigurationAndItsDatabases) {
  for (const std::string& d : kExportDriveDirs) std::filesystem::create_directories(tmp / ("c/" + d));
  WriteExportConfiguration(tmp / "cfg", ClockFromLocal(LocalTime{2026, 6, 15, 1, 12, 0, 0}).seconds / 86400);
  StartInWork();
  OpenExport(5);
  TypeName("all.txt");
  ExpectMenuBack(5);
  ExpectSameLines(ExportLines(Exported("all.txt"), true), ExpectedLines("export_all.txt"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "work/Olvex.Exp"));
}

// "N" keeps the file; Enter, like "Y", overwrites it.
TEST_F(ExportTerminalTest, AnExistingFileIsOverwrittenOnlyAfterTheQuestion) {
  std::filesystem::create_directories(tmp / "work");
  WriteBytes(tmp / "work/Olvex.Exp", "old\r\n");
  StartInWork();
  OpenExport(4);
  tmux->SendKeys({"Enter"});
  TextScreen asked = StartScreen("Export file: Olvex.Exp");
  ExpectScreen(WithMessage(asked, "\"Olvex.Exp\" exists; overwrite (Y/n)?"));
  tmux->SendKeys({"x", "n"});  // keys other than Enter, Y and N are not an answer
  ExpectMenuBack(4);
  EXPECT_EQ(Exported(), "old\r\n");

  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Export file: Olvex.Exp"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("overwrite (Y/n)?"));
  tmux->SendKeys({"Enter"});
  ExpectMenuBack(4);
  EXPECT_TRUE(Exported().starts_with(";Origin Lines\r\n;\r\n"));
}

TEST_F(ExportTerminalTest, EscAtTheNameWritesNothing) {
  StartInWork();
  OpenExport(2);
  ASSERT_TRUE(Escape("Local items"));
  ExpectMenuBack(2);
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "work"));
}

TEST_F(ExportTerminalTest, AFileThatCannotBeCreatedIsReported) {
  StartInWork();
  OpenExport(3);
  TypeName("missing/net.txt");
  TextScreen failed = StartScreen("Working...");
  ExpectScreen(WithMessage(failed, "Could not create file."));
  tmux->SendKeys({"Enter"});
  ExpectMenuBack(3);
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "work"));
}

}  // namespace
}  // namespace olvex::test
