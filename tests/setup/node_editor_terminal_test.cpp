// The node database editor in the real olvexcfg (tmux): the list, the record screen, adding,
// changing and deleting nodes, and the three databases on disk as the processor loads them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/text.h"
#include "databases/databases.h"
#include "editor_fixture.h"

namespace olvex::test {
namespace {

// The default status line of ListScreen. Tests pass an empty one instead when a record screen or a
// question puts its own text on row 25.
const std::string kListKeys = "Ins=New | Del=Delete | Enter=Edit | F1=Sort | Esc=Leave";

// Each node made here has Notify switched on, as a node added in the editor has. Expected records
// therefore say Yes for Notify, and expected flags include that bit. Every character of groups
// switches on one group.
NodeRecord Node(const NetAddress& a, const std::string& sysop, const std::string& groups = "") {
  NodeRecord n;
  n.SetAddress(a);
  n.SetSysopName(sysop);
  n.SetFlag(kNodeNotify, true);
  GroupSet g;
  for (char c : groups) g.Set(c, true);
  n.SetGroups(g);
  return n;
}

// The databases are files of their own beside the configuration, so a test leaves twice:
// LeaveNodes answers the editor's question about saving, then LeaveUnchanged or LeaveAndSave ends
// the program, depending on whether the configuration itself was edited. After that the files are
// loaded again and compared.
class NodeEditorTest : public EditorTest {
 protected:
  // Writes the three databases with the processor's writers.
  void WriteDatabases(std::vector<NodeRecord> nodes, std::vector<MagicRecord> magics = {},
                      std::vector<TicAreaRecord> areas = {}) {
    WriteNodes(std::move(nodes));
    WriteMagics(std::move(magics));
    WriteAreas(std::move(areas));
  }
  // Two nodes, a magic file and two areas that list them.
  void WriteSample() {
    // Node 2:280/5 is in the magic file and in both areas, 2:280/9 only in the magic file and
    // FIDONEWS. A change to one node can thus be told from a change to the other in each list.
    MagicRecord m;
    m.SetMagicName("NODEDIFF");
    m.SetGroup('A');
    m.nodes = {{2, 280, 5, 0}, {2, 280, 9, 0}};
    TicAreaRecord news, sds;
    news.SetAreatag("FIDONEWS");
    news.SetGroup('A');
    // The two nodes have different access bits, so a replaced address that lost or swapped its
    // rights would be noticed.
    news.nodes = {{{2, 280, 5, 0}, kAccessReceive | kAccessSend}, {{2, 280, 9, 0}, kAccessReceive}};
    sds.SetAreatag("SDS");
    sds.SetGroup('B');
    sds.nodes = {{{2, 280, 5, 0}, kAccessSend}};
    WriteDatabases({Node({2, 280, 5, 0}, "Jane Doe", "AB"), Node({2, 280, 9, 0}, "Bob Smith", "A")}, {m},
                   {news, sds});
  }

  NodeDatabase LoadedNodes() {
    // The qualified name is needed: this method hides the one of the base class and would
    // otherwise call itself without end.
    NodeDatabase db = EditorTest::LoadedNodes();
    EXPECT_FALSE(NodeDatabaseChanged(db));  // written in the current layout
    return db;
  }
  // The bytes of all three databases in one string. Comparing it before and after a session shows
  // whether any of the files was altered.
  std::string Files() {
    return ReadBytes(tmp / "cfg/OLVEX.NDE") + "|" + ReadBytes(tmp / "cfg/OLVEX.FLS") + "|" +
           ReadBytes(tmp / "cfg/OLVEX.ARE");
  }

  // The list window with its count, the list lines from row 4 and the keys it takes.
  TextScreen ListScreen(const std::vector<std::string>& lines, const std::string& status = kListKeys) {
    TextScreen s = StartScreen(status);
    // The count is right-aligned in four columns from column 69, so 40 nodes appear there as "
    // 40".
    s.Box(6, 3, 75, 20, "Nodes     ").Put(69, 3, IntToText(static_cast<int64_t>(lines.size()), 4));
    for (size_t i = 0; i < lines.size(); ++i) s.Put(7, 4 + static_cast<int>(i), lines[i]);
    return s;
  }
  static std::string ListLine(const std::string& address, const std::string& sysop, const std::string& groups) {
    // The parts fill 20 + 20 + 28 = 68 columns, from 7 to 74, just inside the borders at 6 and 75.
    // Groups are right-aligned in the last 28. They must not be longer than that, since the
    // subtraction is unsigned and would wrap to a huge count.
    return Padded(address, 20) + Padded(sysop, 20) + std::string(28 - groups.size(), ' ') + groups;
  }
  // The record display over the list: every label with its value.
  static TextScreen& Record(TextScreen& s, const std::vector<std::string>& values) {
    // The order of the labels is the order of the rows, and values must hold one entry for each of
    // the 13, because it is indexed without a check.
    static const char* const labels[] = {"Address", "SysopName",   "Groups",       "Password",  "Use Aka",
                                         "OldFashioned", "Forward", "Notify",      "Uplink",    "Remote Maint",
                                         "ZIC files",    "Managername", "Status"};
    s.Box(2, 4, 78, 20);
    // A value starts at column 19: 4 for the label, 13 characters and ": ". Rows run from 5 for
    // Address to 17 for Status. The tests rely on this, for example with column 19 and row 9 for
    // Use Aka, and count their Down keys by it.
    for (int i = 0; i < 13; ++i) s.Put(4, 5 + i, Padded(labels[i], 13) + ": " + values[static_cast<size_t>(i)]);
    return s;
  }
  // The Network menu that comes back after the editor.
  void ExpectMenu() { ExpectAt(21, 4, "Magic Names"); }
  // Esc on the list, the question, and an answer.
  void LeaveNodes(const std::string& answer) {
    // The answer is a tmux key name, so Enter and Escape can be given as well as a letter.
    tmux->SendKeys({"Escape"});
    ExpectRow(25, "Changes have been made, press Y to make them permanent");
    ExpectText("Save changes (Y,n)");
    tmux->SendKeys({answer});
  }
};

TEST_F(NodeEditorTest, ANewNodeWithEveryFieldIsWritten) {
  ConfigBuilder& b = Config();
  // A second address gives the Use Aka chooser something to choose besides 2:280/1, the address
  // that a new node shows by default.
  b.Address(2, {1, 100, 1, 0});
  StartWith();
  Choose(4, 1);
  ExpectScreen(ListScreen({}));  // no database yet: an empty list

  tmux->SendKeys({"IC"});  // Ins
  TextScreen s = ListScreen({}, "");
  Record(s, {"0:0/0", "", "", "", "2:280/1", "No", "No", "Yes", "No", "No", "No", "", "None"});
  s.Put(1, 25, "Address of node");
  ExpectScreen(s);
  tmux->SendKeys({"Enter"});
  tmux->SendText("2:280/5");  // without a point: point 0
  tmux->SendKeys({"Enter", "Down", "Enter"});
  tmux->SendText("Jane Doe");
  tmux->SendKeys({"Enter", "Down", "Enter"});
  ExpectText("[ Group Descriptions ]");
  ExpectRow(25, "Press letter to toggle | Enter=Take | Esc=Cancel");
  // Small letters count as capitals, and a second press of the same group takes it off again: a,
  // 5, b, A leaves 5 and B.
  tmux->SendKeys({"a", "5", "b", "A", "Enter"});  // A on and off again
  ExpectAt(19, 7, "5B ");
  tmux->SendKeys({"Down", "Enter"});
  tmux->SendText("secret");
  tmux->SendKeys({"Enter"});
  // The password was typed in small letters and is turned into capitals. The manager name further
  // down keeps its case.
  ExpectAt(19, 8, "SECRET");
  tmux->SendKeys({"Down", "Enter"});
  ExpectRow(25, "Press space to choose Address");
  ExpectAt(10, 5, " 2:280/1");
  ExpectAt(10, 6, " 1:100/1");
  // Space takes the address and closes the chooser at once: the next Down already moves on in the
  // record, to OldFashioned.
  tmux->SendKeys({"Down", "Space"});
  ExpectAt(19, 9, Padded("1:100/1", 28));
  tmux->SendKeys({"Down", "Space"});  // OldFashioned
  ExpectAt(19, 10, "Yes");
  // Five steps lead from OldFashioned on row 10 to ZIC files on row 15. The fields between them
  // keep their defaults.
  for (int i = 0; i < 5; ++i) tmux->SendKeys({"Down"});
  tmux->SendKeys({"Space"});  // ZIC files
  ExpectRow(25, Padded("Compress outbound tic files", 65) + "Space to toggle");
  ExpectAt(19, 15, "Yes");
  tmux->SendKeys({"Down", "Enter"});
  tmux->SendText("Allfix");
  tmux->SendKeys({"Enter", "Down", "Enter"});
  ExpectAt(66, 25, "Space to Toggle");
  ExpectAt(10, 5, " Crash  ");
  ExpectAt(10, 9, " Pvt    ");
  // Here Space only tags a line and the chooser stays open, so several states can be set before
  // Enter takes them. Two steps down from Crash is Hold.
  tmux->SendKeys({"Space", "Down", "Down", "Space", "Enter"});  // Crash and Hold
  ExpectAt(19, 17, Padded("Crash Hold ", 30));
  tmux->SendKeys({"Escape"});
  ExpectScreen(ListScreen({ListLine("2:280/5", "Jane Doe", "5B")}));
  LeaveNodes("y");
  ExpectMenu();
  LeaveUnchanged();

  const NodeDatabase db = LoadedNodes();
  ASSERT_EQ(db.records.size(), 1u);
  const NodeRecord& n = db.records[0];
  EXPECT_EQ(n.Address(), (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(n.SysopName(), "Jane Doe");
  EXPECT_EQ(n.Groups().Letters(), "5B");
  EXPECT_EQ(n.Password(), "SECRET");
  // The node stores the number of the address entry, 2 for 1:100/1, and not the address itself.
  EXPECT_EQ(n.UseAka(), 2);
  EXPECT_EQ(n.ManagerName(), "Allfix");
  // The whole value is compared, so a bit set by accident fails the test as much as a missing one.
  EXPECT_EQ(n.Flags(), (1u << kNodeNotify) | (1u << kNodeOldFashioned) | (1u << kNodeZic) | (1u << kNodeCrash) |
                           (1u << kNodeHold));
  EXPECT_TRUE(LoadedMagics().records.empty());
  EXPECT_TRUE(LoadedAreas().records.empty());
}

TEST_F(NodeEditorTest, AnAddressChangeIsCarriedIntoTheMagicAndAreaDatabasesOnYes) {
  Config();
  StartWith();
  // The databases are written after the program has started and are still shown, which means they
  // are read when the menu entry is chosen.
  WriteSample();
  Choose(4, 1);
  ExpectScreen(ListScreen({ListLine("2:280/5", "Jane Doe", "AB"), ListLine("2:280/9", "Bob Smith", "A")}));
  tmux->SendKeys({"Enter", "Enter"});
  // The first Enter opened the record and the second the address field. The 7 matches the length
  // of the old text, 2:280/5.
  Retype("2:280/7", 7);
  ExpectText("Replace 2:280/5 with 2:280/7 in Magic and Tic database (Y/n)");
  tmux->SendKeys({"y"});
  ExpectRow(25, "Address of node");
  tmux->SendKeys({"Escape", "Down", "Enter", "Enter"});
  // A point of 0 may be typed out. The question shows the address without it, as 2:280/3.
  Retype("2:280/3.0", 7);
  ExpectText("Replace 2:280/9 with 2:280/3 in Magic and Tic database (Y/n)");
  // The answer decides only about the other two databases. The node itself gets its new address
  // either way, as the list shows afterwards.
  tmux->SendKeys({"n"});  // the lists keep 2:280/9
  ExpectRow(25, "Address of node");
  tmux->SendKeys({"Escape"});
  // Changed addresses do not reorder the list: 2:280/7 stays above 2:280/3 until F1 sorts it.
  ExpectScreen(ListScreen({ListLine("2:280/7", "Jane Doe", "AB"), ListLine("2:280/3", "Bob Smith", "A")}));
  tmux->SendKeys({"F1"});  // sorted by address
  ExpectScreen(ListScreen({ListLine("2:280/3", "Bob Smith", "A"), ListLine("2:280/7", "Jane Doe", "AB")}));
  LeaveNodes("Y");
  ExpectMenu();
  LeaveUnchanged();

  const NodeDatabase nodes = LoadedNodes();
  ASSERT_EQ(nodes.records.size(), 2u);
  EXPECT_EQ(nodes.records[0].Address(), (NetAddress{2, 280, 3, 0}));
  EXPECT_EQ(nodes.records[1].Address(), (NetAddress{2, 280, 7, 0}));
  const MagicDatabase magics = LoadedMagics();
  ASSERT_EQ(magics.records.size(), 1u);
  // 2:280/5 became 2:280/7 in its old place. 2:280/9 is still listed although no node has that
  // address any more, which is what answering n means.
  EXPECT_EQ(magics.records[0].nodes, (std::vector<NetAddress>{{2, 280, 7, 0}, {2, 280, 9, 0}}));
  AreaDatabase areas = LoadedAreas();
  ASSERT_EQ(areas.records.size(), 2u);
  const TicAreaRecord* news = FindArea(areas, "FIDONEWS");
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->nodes, (std::vector<AreaNodeEntry>{{{2, 280, 7, 0}, kAccessReceive | kAccessSend},
                                                     {{2, 280, 9, 0}, kAccessReceive}}));
  const TicAreaRecord* sds = FindArea(areas, "SDS");
  ASSERT_NE(sds, nullptr);
  EXPECT_EQ(sds->nodes, (std::vector<AreaNodeEntry>{{{2, 280, 7, 0}, kAccessSend}}));
}

TEST_F(NodeEditorTest, DeletingRemovesTheNodeEverywhereAndNoWritesNothing) {
  Config();
  StartWith();
  WriteSample();
  const std::string before = Files();
  Choose(4, 1);
  ExpectText("Bob Smith");
  tmux->SendKeys({"DC"});  // Del
  TextScreen s = ListScreen({ListLine("2:280/5", "Jane Doe", "AB"), ListLine("2:280/9", "Bob Smith", "A")}, "");
  Record(s, {"2:280/5", "Jane Doe", "AB", "", "2:280/1", "No", "No", "Yes", "No", "No", "No", "", "None"});
  s.Put(1, 25, "Delete This Entry (y/N)?");
  ExpectScreen(s);
  tmux->SendKeys({"x"});  // anything but y keeps it
  ExpectScreen(ListScreen({ListLine("2:280/5", "Jane Doe", "AB"), ListLine("2:280/9", "Bob Smith", "A")}));
  tmux->SendKeys({"DC"});
  ExpectRow(25, "Delete This Entry (y/N)?");
  tmux->SendKeys({"y"});
  ExpectScreen(ListScreen({ListLine("2:280/9", "Bob Smith", "A")}));
  // Esc at the question goes back to the list; N leaves without writing.
  LeaveNodes("Escape");
  ExpectScreen(ListScreen({ListLine("2:280/9", "Bob Smith", "A")}));
  LeaveNodes("n");
  ExpectMenu();
  // The node deleted in this session was on the screen only. Not one byte of the three files has
  // changed.
  EXPECT_EQ(Files(), before);

  // Everything is still there; this time the deletion is saved.
  Choose(4, 1);
  ExpectScreen(ListScreen({ListLine("2:280/5", "Jane Doe", "AB"), ListLine("2:280/9", "Bob Smith", "A")}));
  // This time the other node goes, 2:280/9, which also appears in the lists of the magic file and
  // of FIDONEWS.
  tmux->SendKeys({"Down", "DC"});
  ExpectRow(25, "Delete This Entry (y/N)?");
  tmux->SendKeys({"Y"});
  ExpectScreen(ListScreen({ListLine("2:280/5", "Jane Doe", "AB")}));
  // A new node left with no address is dropped without a question.
  tmux->SendKeys({"IC"});
  ExpectRow(25, "Address of node");
  tmux->SendKeys({"Escape"});
  ExpectScreen(ListScreen({ListLine("2:280/5", "Jane Doe", "AB")}));
  // Enter alone takes the capital letter of "(Y,n)", so it saves. At the delete question the
  // default is the other way round.
  LeaveNodes("Enter");
  ExpectMenu();
  LeaveUnchanged();

  const NodeDatabase nodes = LoadedNodes();
  ASSERT_EQ(nodes.records.size(), 1u);
  EXPECT_EQ(nodes.records[0].SysopName(), "Jane Doe");
  // Deleting a node also takes it out of the magic file and the areas, without a further question.
  // SDS never listed 2:280/9 and must come through as it was.
  EXPECT_EQ(LoadedMagics().records[0].nodes, (std::vector<NetAddress>{{2, 280, 5, 0}}));
  AreaDatabase areas = LoadedAreas();
  EXPECT_EQ(FindArea(areas, "FIDONEWS")->nodes,
            (std::vector<AreaNodeEntry>{{{2, 280, 5, 0}, kAccessReceive | kAccessSend}}));
  EXPECT_EQ(FindArea(areas, "SDS")->nodes, (std::vector<AreaNodeEntry>{{{2, 280, 5, 0}, kAccessSend}}));
}

TEST_F(NodeEditorTest, AllGroupsKillAndTheAutomaticAddress) {
  ConfigBuilder& b = Config();
  b.Address(2, {1, 100, 1, 0}).Address(3, {3, 3, 3, 0});
  StartWith();
  // All 36 groups are on, more than a list line shows. The record screen below has to show every
  // one of them.
  NodeRecord n = Node({2, 280, 5, 0}, "Jane Doe", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  n.SetFlag(kNodeKill, true);
  n.SetFlag(kNodeCrash, true);
  n.SetUseAka(2);
  WriteDatabases({n});

  // Entry 3 emptied in Addresses is no longer offered.
  Choose(2, 1);
  ExpectAt(12, 5, "3:3/3");
  tmux->SendKeys({"Down", "Down", "Enter"});
  Retype("", 5);
  ExpectAt(32, 5, "  0  ");
  tmux->SendKeys({"Escape"});

  Choose(4, 1);
  // The list line shows the first 26 groups.
  ExpectScreen(ListScreen({ListLine("2:280/5", "Jane Doe", "0123456789ABCDEFGHIJKLMNOP")}));
  tmux->SendKeys({"Enter"});
  ExpectAt(19, 7, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  ExpectAt(19, 9, Padded("1:100/1", 28));
  ExpectAt(19, 17, Padded("Crash Kill ", 30));
  // Enter in the address chooser: automatic again.
  tmux->SendKeys({"Down", "Down", "Down", "Down", "Enter"});
  ExpectRow(25, "Press space to choose Address");
  ExpectAt(10, 5, " 2:280/1");
  ExpectAt(10, 6, " 1:100/1");
  // The row after the two remaining addresses is blank: the emptied entry 3 leaves no line behind.
  ExpectAt(10, 7, "       ");
  // Enter ignores the highlighted line: although Down has moved to 1:100/1, the node goes back to
  // automatic. This is stored as 0 and displayed as the main address, 2:280/1.
  tmux->SendKeys({"Down", "Enter"});
  ExpectAt(19, 9, Padded("2:280/1", 28));
  // The status chooser has no Kill line and keeps the bit.
  for (int i = 0; i < 8; ++i) tmux->SendKeys({"Down"});
  tmux->SendKeys({"Enter"});
  ExpectAt(66, 25, "Space to Toggle");
  ExpectAt(10, 5, "■Crash  ");
  // Space takes the tag off Crash. Kill has to survive the chooser although it cannot be seen
  // there, so it is the one state left on row 17.
  tmux->SendKeys({"Space", "Enter"});
  ExpectAt(19, 17, Padded("Kill ", 30));
  tmux->SendKeys({"Escape"});
  ExpectScreen(ListScreen({ListLine("2:280/5", "Jane Doe", "0123456789ABCDEFGHIJKLMNOP")}));
  LeaveNodes("y");
  LeaveAndSave();  // the configuration changed too

  const NodeDatabase nodes = LoadedNodes();
  ASSERT_EQ(nodes.records.size(), 1u);
  EXPECT_EQ(nodes.records[0].Flags(), (1u << kNodeNotify) | (1u << kNodeKill));
  EXPECT_EQ(nodes.records[0].UseAka(), 0);
  EXPECT_TRUE(LoadWritten().Address(3).empty());
}

TEST_F(NodeEditorTest, AFailedWriteKeepsEverythingInTheEditor) {
  Config();
  std::vector<NodeRecord> nodes;
  for (int16_t i = 1; i <= 40; ++i) nodes.push_back(Node({2, 280, i, 0}, "Sysop " + std::to_string(i)));
  WriteDatabases(nodes);  // 5041 bytes
  // The bytes are kept before the program starts, so that the failed save can be compared with
  // them at the end.
  const std::string before = Files();
  StartWithSmallFiles();
  Choose(4, 1);
  ExpectAt(69, 3, "  40");
  tmux->SendKeys({"DC"});
  ExpectRow(25, "Delete This Entry (y/N)?");
  tmux->SendKeys({"y"});
  ExpectAt(69, 3, "  39");
  LeaveNodes("y");
  // The slash binds tighter than the plus, so the path is joined first and the message text is put
  // in front of it.
  ExpectText("Could not write " + tmp / "cfg/OLVEX.NDE");
  tmux->SendKeys({"Enter"});
  // Back at the list with the change still made; leaving without saving is still possible.
  ExpectAt(7, 4, Padded("2:280/2", 20) + "Sysop 2");
  ExpectAt(69, 3, "  39");
  LeaveNodes("n");
  ExpectMenu();
  LeaveUnchanged();
  // The failed save has neither shortened nor replaced the old files, and the directory holds just
  // the three databases and the configuration, with no half-written file left beside them.
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(DirectoryNames(tmp / "cfg"), (std::vector<std::string>{"OLVEX.ARE", "OLVEX.FLS", "OLVEX.NDE", "Olvex.Cfg"}));
}

TEST_F(NodeEditorTest, ADatabaseThatCannotBeReadIsNotEdited) {
  Config();
  StartWith();
  WriteSample();
  std::filesystem::remove(tmp / "cfg/OLVEX.FLS");
  std::filesystem::create_directory(tmp / "cfg/OLVEX.FLS");  // reading it fails
  const std::string nodes = ReadBytes(tmp / "cfg/OLVEX.NDE");
  Choose(4, 1);
  // One unreadable database is enough to keep the editor closed, even though the nodes and areas
  // could be read: changes to a node are carried into all three.
  ExpectText("Could not read " + tmp / "cfg/OLVEX.FLS" + ": Is a directory");
  tmux->SendKeys({"Enter"});
  ExpectMenu();
  LeaveUnchanged();
  // Only the node file is compared here, since Files() would try to read the directory that has
  // taken the place of OLVEX.FLS.
  EXPECT_EQ(ReadBytes(tmp / "cfg/OLVEX.NDE"), nodes);
}

}  // namespace
}  // namespace olvex::test
