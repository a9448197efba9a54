// What a sysop meets first in the real olvexcfg (tmux): the help lines name the keys of
// the Nodes list and of tagging nodes, a second session asks nothing when nothing was
// edited, a terminal that cannot address the cursor is refused, a large one shows the
// screen in its middle, and the first digit typed replaces a number.
#include <gtest/gtest.h>

#include "databases/databases.h"
#include "editor_fixture.h"

namespace olvex::test {
namespace {

using SysopScreensTest = EditorTest;

NodeRecord ANode(const NetAddress& a) {
  NodeRecord n;
  n.SetAddress(a);
  n.SetSysopName("Bob Node");
  return n;
}

TEST_F(SysopScreensTest, TheNodesListAndTaggingSayTheirKeys) {
  Config();
  WriteNodes({ANode({2, 280, 5, 0}), ANode({2, 280, 6, 0})});
  TicAreaRecord area;
  area.SetAreatag("NODEDIFF");
  WriteAreas({area});
  StartWith();
  Choose(4, 1);  // Network, Nodes
  EXPECT_TRUE(tmux->WaitForText("Ins=New | Del=Delete | Enter=Edit | F1=Sort | Esc=Leave"));
  ASSERT_TRUE(Escape("Downlink and uplink nodes"));
  Choose(4, 3);  // Network, File Areas: the area's nodes, then Ins to tag
  ASSERT_TRUE(tmux->WaitForText("NODEDIFF"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Areatag"));
  for (int i = 0; i < 14; ++i) {  // down to the Nodes field
    if (tmux->WaitForText("Connected nodes", 100)) break;
    tmux->SendKeys({"Down"});
  }
  tmux->SendKeys({"Enter"});
  EXPECT_TRUE(tmux->WaitForText("Ins=Add nodes | Del=Delete | Enter=Edit access | Esc=Leave"));
  tmux->SendKeys({"IC"});
  EXPECT_TRUE(tmux->WaitForText("Space=Tag | Enter=Take the tagged nodes | Esc=Cancel"));
  tmux->SendKeys({"Space", "Enter"});
  EXPECT_TRUE(tmux->WaitForText("2:280/5(R)"));
}

TEST_F(SysopScreensTest, ASecondSessionWithoutEditsAsksNothing) {
  // The loader repairs this file (a timestamp a month old, the manager names), so its
  // bytes differ from what is edited; leaving at once asks nothing and writes nothing.
  Config().NewfileTimestamp(PackDosTime({2026, 5, 1, 5, 12, 0, 0})).ManagerName(1, "OlvexMgr");
  StartWith();
  const std::string before = ReadBytes(tmp / "cfg/Olvex.Cfg");
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(tmp / "cfg/Olvex.Cfg"), before);
}

TEST_F(SysopScreensTest, AFirstDigitReplacesTheNumber) {
  Config().DupeDays(30);
  StartWith();
  Choose(2, 4);  // Main, Switches
  ASSERT_TRUE(tmux->WaitForText("Days to keep dupes"));
  tmux->SendKeys({"Up"});  // from the first field to the last
  ASSERT_TRUE(tmux->WaitForText("Number of days to keep information about duplicate files"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("30\u2591"));  // typing: the value, then the light shade
  tmux->SendText("7");
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(Escape("Finetuning options"));
  ASSERT_TRUE(LeaveSaving("Information about your BBS"));
  EXPECT_EQ(LoadWritten().Byte(cfg::kDupeDays), 7);
}

TEST_F(SysopScreensTest, ATerminalWithoutCursorAddressingIsRefused) {
  Config();
  builder.Write("Olvex.Cfg");
  TmuxSession::Options options;
  options.env = {{"TERM", "dumb"}};
  Start({}, options);
  EXPECT_EQ(tmux->WaitForExit(), 1);
  EXPECT_TRUE(tmux->WaitForText("OlvexCfg cannot use this terminal: TERM=dumb cannot move the cursor"));
  EXPECT_FALSE(std::filesystem::exists(Lock()));
}

TEST_F(SysopScreensTest, ALargerTerminalShowsTheScreenInItsMiddle) {
  Config();
  builder.Write("Olvex.Cfg");
  TmuxSession::Options options;
  options.columns = 132;
  options.rows = 43;
  Start({}, options);
  // 80x25 in 132x43: 26 columns and 9 rows around it.
  const std::vector<std::string> want = StartScreen().Rows();
  std::vector<std::string> seen;
  tmux->Poll(5000, [&] {
    seen = tmux->Capture();
    if (seen.size() < 34) return false;
    for (int row = 0; row < 25; ++row)
      if (TrimmedRight(seen[static_cast<size_t>(row + 9)]) != TrimmedRight(std::string(26, ' ') + want[static_cast<size_t>(row)]))
        return false;
    return TrimmedRight(seen[8]).empty();
  });
  ASSERT_GE(seen.size(), 34u);
  EXPECT_EQ(TrimmedRight(seen[9]), TrimmedRight(std::string(26, ' ') + want[0]));
  EXPECT_EQ(TrimmedRight(seen[21]), TrimmedRight(std::string(26, ' ') + want[12]));  // the banner
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
}

TEST_F(SysopScreensTest, SavingAConfigurationWithoutItsBaseOffersAnEmptyOne) {
  Config().MessageBaseType(1);
  StartWith();
  Choose(1, 1);  // Dos, Save config as: the name as it is
  ASSERT_TRUE(tmux->WaitForText("New Name:"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("The Hudson message base is missing; create an empty one (Y/n)?"));
  EXPECT_TRUE(tmux->WaitForText("Message base path: " + (tmp / "msgbase/")));
  tmux->SendKeys({"y"});
  ASSERT_TRUE(tmux->WaitForText("Empty Hudson message base created: 5 files"));
  tmux->SendKeys({"Enter"});
  EXPECT_EQ(ReadBytes(tmp / "msgbase/MSGINFO.BBS"), std::string(406, '\0'));
  for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
    EXPECT_EQ(ReadBytes(tmp / ("msgbase/" + std::string(f))), "") << f;
  // With the base there, the next save asks nothing more.
  Choose(1, 1);
  ASSERT_TRUE(tmux->WaitForText("New Name:"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Save configuration with a different name"));
  EXPECT_FALSE(tmux->WaitForText("message base is missing", 300));
}

}  // namespace
}  // namespace olvex::test
