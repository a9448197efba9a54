// The real olvexcfg in a terminal (tmux, 80x25, UTF-8): the start screen, the menus, the
// ways out, the shell, and what it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "config/config_file.h"
#include "olvexcfg_fixture.h"
#include "platform/dostime.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/search_tree.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

TEST_F(OlvexcfgTest, StartScreenWithBannerAndBackground) {
  StartAndWait();
  // The lock file lies in the configuration directory tmp/cfg, although the program itself runs in
  // tmp. It must exist while the start screen is up, and the tests of the ways out check that it
  // is gone afterwards.
  EXPECT_TRUE(std::filesystem::exists(Lock()));  // held for the whole session
  EXPECT_EQ(tmux->Format("#{cursor_flag}"), "0");
}

// The parameter is an index into kMenus, so the order of that table must be the order of the
// titles on the bar.
class OlvexcfgMenuTest : public OlvexcfgTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(OlvexcfgMenuTest, OpensWithItsHelpLine) {
  const Menu& m = kMenus[GetParam()];
  StartAndWait();
  // A fresh session stands on Dos, index 0, so the index is also the number of steps: three times
  // Right for index 3 reaches Network.
  for (size_t i = 0; i < GetParam(); ++i) tmux->SendKeys({"Right"});
  ExpectScreen(StartScreen(m.titleHelp));  // the title's help while its menu is closed
  tmux->SendKeys({"Down"});
  ExpectScreen(WithMenu(m, m.firstHelp));
  tmux->SendKeys({"Escape"});  // closes the menu, stays on the bar
  ExpectScreen(StartScreen(m.titleHelp));
}

// The end of the range is exclusive: 0 to 5 cover the six menus, and a menu added to kMenus is not
// tested until the 6 is raised. The titles become test names, so they may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Menus, OlvexcfgMenuTest, ::testing::Range<size_t>(0, 6),
                         [](const auto& info) { return kMenus[info.param].title; });

TEST_F(OlvexcfgTest, MenusWrapAndHotkeysOpenThem) {
  StartAndWait();
  // Left from Dos, the first title, wraps to Export, the last one. The menus are closed here, so
  // the status line shows the title's own help.
  tmux->SendKeys({"Left"});
  ExpectScreen(StartScreen("Export configuration to ASCII file(s)"));
  tmux->SendKeys({"n"});  // hotkey of Network
  ExpectScreen(WithMenu(kMenus[3], "Downlink and uplink nodes"));
  tmux->SendKeys({"Up"});  // wraps to the last entry
  ExpectScreen(WithMenu(kMenus[3], "Hatch files"));
}

TEST_F(OlvexcfgTest, WithoutConfigurationLeavingAsksAndNLeavesWithoutWriting) {
  StartAndWait();
  tmux->SendKeys({"Escape"});
  TextScreen question = StartScreen("Changes have been made, press Y to make them permanent");
  ExpectScreen(WithMessage(question, "Save changes (Y,n)"));
  tmux->SendKeys({"n"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
  // A configuration made from nothing is written to the working directory tmp, not to tmp/cfg, so
  // this is where a file written by mistake would appear.
  EXPECT_FALSE(std::filesystem::exists(tmp / "Olvex.Cfg"));
  EXPECT_FALSE(std::filesystem::exists(Lock()));
  ExpectTerminalRestored();
}

TEST_F(OlvexcfgTest, EscAtTheQuestionReturnsToAnIntactMenu) {
  StartAndWait();
  tmux->SendKeys({"Escape"});
  // The second Esc may only be sent once the question is up, since it has to answer the question
  // and not act on the menu bar.
  ASSERT_TRUE(tmux->WaitForText("Save changes (Y,n)"));
  tmux->SendKeys({"Escape"});
  ExpectScreen(StartScreen());
  // Through Dos, Exit: the menu comes back open on Exit.
  tmux->SendKeys({"Enter", "End", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Save changes (Y,n)"));
  tmux->SendKeys({"Escape"});
  ExpectScreen(WithMenu(kMenus[0], "Quit OlvexCfg"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "Olvex.Cfg"));
}

TEST_F(OlvexcfgTest, YWritesAConfigurationThatOlvexLoads) {
  StartAndWait({"mycfg"});  // no dot: ".Cfg" is added
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(tmux->WaitForText("Save changes (Y,n)"));
  tmux->SendKeys({"y"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
  ExpectTerminalRestored();
  EXPECT_FALSE(std::filesystem::exists(Lock()));
  // The name given without a directory also lands in tmp, the directory the program was started
  // in.
  const std::string file = tmp / "mycfg.Cfg";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 6907u + 3 + 2 + 2 + 2);

  // The processor loads it: it gets past the configuration to the checks of its contents
  // (no sysop yet).
  const BinaryResult r = RunOlvexBinary(tmp.path(), {"-C=mycfg.Cfg", "-T=All", "-M=none", "-N"});
  EXPECT_TRUE(Contains(r.output, "Sysop's name not defined in configuration file.")) << r.output;
  EXPECT_EQ(r.code, 4) << r.output;

  // This second load looks at single values, which the run of the processor above cannot show. The
  // stream behind run.screen has to outlive the load, and ReleaseLock follows it as in
  // LoadWritten.
  ConfigRun run;
  DefaultConfiguration(run.cfg);
  run.configFileName = file;
  std::ostringstream out;
  run.screen = &out;
  LoadConfiguration(run);
  ReleaseLock(run);
  EXPECT_EQ(run.cfg.ManagerName(1), "OLVEXMGR");
  EXPECT_EQ(run.cfg.ManagerName(2), "OLVEXFIX");
  EXPECT_EQ(run.cfg.ManagerName(3), "FILEFIX");
  Configuration defaults;
  DefaultConfiguration(defaults);
  // The expected names and switches come from a fresh default configuration, so a change of the
  // defaults needs no change here. The manager names above and the 30 below are spelled out and do
  // need one.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(run.cfg.MonthName(m), defaults.MonthName(m));
  EXPECT_EQ(run.cfg.Switches(), defaults.Switches());
  EXPECT_EQ(run.cfg.Byte(cfg::kDupeDays), 30);
}

TEST_F(OlvexcfgTest, AConfigurationMadeFromNothingAnswersSearchRequestsWithFormattedLines) {
  StartAndWait();
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(tmux->WaitForText("Save changes (Y,n)"));
  tmux->SendKeys({"y"});
  ASSERT_EQ(tmux->WaitForExit(), 0);
  const Configuration written = LoadWritten("Olvex.Cfg");

  // A board with a message base and a file area, as a sysop sets it up; the BBS log
  // patterns and display formats stay as olvexcfg wrote them.
  SearchTree t;
  // This has to be a reference: the texts copied below must reach the configuration that the
  // search tree runs with.
  Configuration& c = t.cfg.Config();
  // Each text holds up to 60 characters and takes 61 bytes, so the loop steps from one to the
  // next. The bound is inclusive, which copies the kFilesBbsFormat text too. It relies on the
  // fields between the two offsets being texts of this size without gaps.
  for (size_t at = cfg::kOnlinePattern; at <= cfg::kFilesBbsFormat; at += 61)
    c.SetText(at, 60, written.Text(at, 60));
  t.AddRequest("GAMES");
  const BinaryResult r = t.Run();
  ASSERT_EQ(r.code, 0) << r.output;
  const std::vector<Reply> replies = t.Netmails();
  // An ASSERT, because replies[0] is read below and must exist.
  ASSERT_EQ(replies.size(), 1u);
  // "%1 %2 %3": name, size and description (of a description search, the list line).
  const std::vector<std::string> body = {
      "On Olvex Test BBS, I found the following 2 file(s)",
      "which match your searchmask: GAMES",
      "",
      "Games area",
      "DOOM.ZIP          100 DOOM.ZIP     Doom shareware, the games classic",
      "QUAKE.ZIP         100 QUAKE.ZIP    Quake GAMES demo",
      "",
      "Greetings John Sysop.",
  };
  EXPECT_EQ(replies[0].body, body);
}

TEST_F(OlvexcfgTest, UnchangedConfigurationIsLeftWithoutAQuestion) {
  ConfigBuilder b(tmp / "cfg");
  // The timestamp is fixed at the day before the clock that Start sets, 2026-06-15 12:00:00, so it
  // does not depend on the day the test is run.
  b.Basics().NewfileTimestamp(PackDosTime({2026, 6, 14, 0, 12, 0, 0}));
  b.Write("Olvex.Cfg");
  const std::string before = ReadBytes(tmp / "cfg/Olvex.Cfg");
  StartAndWait();
  // With a file loaded from tmp/cfg and nothing edited, Esc on the bar ends the program at once.
  // Without a file the same key leads to the save question.
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(tmp / "cfg/Olvex.Cfg"), before);
  EXPECT_FALSE(std::filesystem::exists(Lock()));
}

TEST_F(OlvexcfgTest, HatchOnlyRunsTheHatchDialogAndEnds) {
  // Start is used without waiting for the start screen, because that screen does not come up in
  // this mode.
  Start({"-H"});
  ASSERT_TRUE(tmux->WaitForText("Areatag of file area"));
  // The dialog runs without the menu bar.
  EXPECT_EQ(tmux->Capture()[0], "");
  ASSERT_TRUE(tmux->WaitForText("Origin address :"));
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(), 0);  // no save question
  EXPECT_FALSE(std::filesystem::exists(tmp / "Olvex.Cfg"));
  ExpectTerminalRestored();
}

TEST_F(OlvexcfgTest, MonochromeTextModeUsesNoColours) {
  Start({"-M"});
  ExpectScreen(StartScreen("Dos options", kMonoBanner));
  const std::string screen = tmux->CaptureWithAttributes();
  // The pattern finds the codes 30 to 38 and 40 to 48 at the head of an escape sequence: ESC[31m
  // would fail the test, while ESC[7m (reverse) and ESC[39m (default colour) pass.
  EXPECT_FALSE(std::regex_search(screen, std::regex("\x1b\\[(3|4)[0-8][;m]"))) << "a colour";
  EXPECT_NE(screen.find("\x1b[7m Olvex"), std::string::npos) << "the banner in reverse video";
}

TEST_F(OlvexcfgTest, MonochromeColoursInColourMode) {
  // The slash matters: -M runs without colours, /M keeps colour mode and only takes the monochrome
  // palette. Both show the same banner text, so the attributes have to tell them apart.
  Start({"/M"});
  ExpectScreen(StartScreen("Dos options", kMonoBanner));
  const std::string screen = tmux->CaptureWithAttributes();
  EXPECT_TRUE(std::regex_search(screen, std::regex("\x1b\\[30m\x1b\\[47m Olvex")))
      << "the banner black on light grey";
}

TEST_F(OlvexcfgTest, SaveConfigAsWritesUnderTheNewName) {
  StartAndWait();
  // The first Enter opens the Dos menu, the second takes its first entry, Save config as.
  tmux->SendKeys({"Enter", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("New Name: Olvex.Cfg░"));
  tmux->SendKeys({"End"});
  // The field starts with Olvex.Cfg, nine characters. End puts the cursor behind them, so nine
  // backspaces empty it before the new name is typed.
  for (int i = 0; i < 9; ++i) tmux->SendKeys({"BSpace"});
  tmux->SendText("other.conf");
  tmux->SendKeys({"Enter"});
  ExpectScreen(WithMenu(kMenus[0], "Save configuration with a different name"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "other.conf"));  // no extension added
  EXPECT_FALSE(std::filesystem::exists(tmp / "Olvex.Cfg"));
  // Esc at the name writes nothing.
  tmux->SendKeys({"Enter", "Escape"});
  ExpectScreen(WithMenu(kMenus[0], "Save configuration with a different name"));
}

TEST_F(OlvexcfgTest, AltZOpensTheShellAndComesBack) {
  TmuxSession::Options options;
  // A plain shell with a known prompt makes the text awaited below independent of the user's own
  // shell and its settings.
  options.env["SHELL"] = "/bin/sh";
  options.env["PS1"] = "shell$ ";
  Start({}, options);
  ExpectScreen(StartScreen());
  // Moving to Main first shows that the position on the bar survives the shell: the screen
  // expected afterwards carries the help of Main, not of Dos.
  tmux->SendKeys({"Right", "M-z"});
  ASSERT_TRUE(tmux->WaitForText("Enter the command \"EXIT\" to return to OlvexCfg.\nshell$"));
  EXPECT_EQ(tmux->Capture()[0], "Enter the command \"EXIT\" to return to OlvexCfg.");
  // The shell runs on the normal screen, so the program must have left the alternate one before
  // starting it.
  EXPECT_EQ(tmux->Format("#{alternate_on}"), "0");
  tmux->SendText("echo here > shell-ran; exit");
  tmux->SendKeys({"Enter"});
  ExpectScreen(StartScreen("Information about your BBS"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "shell-ran"));
}

class OlvexcfgSignalTest : public OlvexcfgTest, public ::testing::WithParamInterface<int> {};

TEST_P(OlvexcfgSignalTest, RestoresTheTerminalAndReleasesTheLock) {
  StartAndWait();
  tmux->SendKeys({"Down"});
  ExpectScreen(WithMenu(kMenus[0], "Save configuration with a different name"));
  const int pid = tmux->ProgramPid();
  // This must stop the test before kill: a pid of 0 or below would send the signal to a whole
  // group of processes, the test's own among them.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  // The shell convention for a death by signal: SIGTERM, 15, gives 143 and SIGSEGV, 11, gives 139.
  EXPECT_EQ(tmux->WaitForExit(), 128 + GetParam());
  EXPECT_FALSE(std::filesystem::exists(Lock()));
  ExpectTerminalRestored();
}

// SIGTERM, SIGHUP and SIGINT end the session the normal way; a crash (SIGSEGV) still gives
// the terminal back and frees the configuration before the process dies of it.
INSTANTIATE_TEST_SUITE_P(Signals, OlvexcfgSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGSEGV),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(OlvexcfgTest, ConfigurationErrorEndsBeforeTheScreenWithTheLockReleased) {
  ConfigBuilder b(tmp / "cfg");
  b.Basics().MessageBasePath(tmp / "missing/");
  b.Write("Olvex.Cfg");
  Start();
  EXPECT_EQ(tmux->WaitForExit(), 2);
  // The message is looked for after the exit, so it must still be readable in the terminal once
  // the program has ended.
  EXPECT_TRUE(tmux->WaitForText("Could not process path(s) in configuration."));
  EXPECT_FALSE(std::filesystem::exists(Lock()));
  ExpectTerminalRestored();
}

TEST_F(OlvexcfgTest, SmallTerminalGetsAMessageUntilItFits) {
  TmuxSession::Options options;
  options.columns = 70;
  options.rows = 20;
  Start({}, options);
  ASSERT_TRUE(tmux->WaitForText("OlvexCfg needs a terminal of 80 columns and 25 rows;\n"
                                "this one has 70 columns and 20 rows."));
  // The resize alone has to bring up the start screen; no key is sent.
  tmux->Resize(80, 25);
  ExpectScreen(StartScreen());
}

}  // namespace
}  // namespace olvex::test
