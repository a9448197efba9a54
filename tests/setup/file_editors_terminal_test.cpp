// Network -> Magic Names and Network -> File Areas in the real olvexcfg (tmux): the lists,
// the record screens, node lists, sort, move, import from the BBS and the global node change;
// the databases written are read back by the processor's loaders.
#include <gtest/gtest.h>

#include <filesystem>

#include "bbs_area_bytes.h"
#include "config/clock.h"
#include "databases/databases.h"
#include "editor_fixture.h"
#include "support/config_builder.h"

namespace olvex::test {
namespace {

// Each test here writes its databases with the fixture, starts the real program, opens an editor
// from the menu and sends it keys. Before most keys that depend on a new screen it waits for text
// from that screen, because the program runs on its own and a key sent too early would reach the
// wrong window. Expected screens are built by ListScreen, Line and WithRecord and compared whole
// where the layout matters. After saving, the tests load the databases again, so they check what
// was stored as well as what was shown.
const std::string kListKeys = "Ins=New | Del=Delete | Enter=Edit | F1=Sort | F2=Move | F3=Import | F4=Global";
const std::string kNetworkHelp = "Definitions of net items";

struct Row {
  int row;
  std::string label, value;
};

// Adds two named groups to the base configuration and keeps the builders of records and expected
// screens. SetUp writes no database, so a test calls the Write functions it needs before
// StartWith.
class FileEditorsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one has to stop itself.
    if (IsSkipped()) return;
    builder.Basics().GroupName('A', "Nodelists").GroupName('B', "Binaries");
  }

  // Nodes with nothing but their addresses.
  void WriteNodesAt(std::initializer_list<NetAddress> addresses) {
    std::vector<NodeRecord> nodes;
    for (const NetAddress& a : addresses) {
      NodeRecord n;
      n.SetAddress(a);
      nodes.push_back(n);
    }
    WriteNodes(nodes);
  }
  // A record that is valid on all days: 127 sets the seven day bits, with Sunday as bit 0. Fields
  // not set here stay at their defaults, which the tests rely on when they expect an empty
  // description.
  static MagicRecord Magic(const std::string& name, char group, std::vector<NetAddress> nodes = {}) {
    MagicRecord m;
    m.SetMagicName(name);
    m.SetGroup(group);
    m.SetOnDays(127);
    m.SetFlowStart(static_cast<int32_t>(DaysSince1970()));
    m.nodes = std::move(nodes);
    return m;
  }
  // Destination and options are left unset, so a test that turns an option on starts from a record
  // without it.
  static TicAreaRecord Area(const std::string& tag, char group, std::vector<AreaNodeEntry> nodes = {}) {
    TicAreaRecord a;
    a.SetAreatag(tag);
    a.SetGroup(group);
    a.SetFlowStart(static_cast<int32_t>(DaysSince1970()));
    a.nodes = std::move(nodes);
    return a;
  }
  // The day number of the clock the tests give olvexcfg.
  static int64_t DaysSince1970() { return ClockFromLocal({2026, 6, 15, 1, 12, 0, 0}).seconds / 86400; }

  // The list window of an editor: its title, the count above it and one line per record.
  static TextScreen ListScreen(const std::string& title, int count, const std::vector<std::string>& lines,
                               const std::string& status = kListKeys) {
    // The window goes on top of the start screen, so the order of the calls counts: the box first,
    // then the count over its title line, then the lines from row 4 down. The lines need not be
    // records; the import test passes BBS areas.
    TextScreen s = StartScreen(status);
    s.Box(10, 3, 70, 20, title);
    std::string n = std::to_string(count);
    // Right-aligned in four columns, so 2 becomes three spaces and "2". The count must have at
    // most four digits, or the subtraction wraps around.
    s.Put(64, 3, std::string(4 - n.size(), ' ') + n);
    for (size_t i = 0; i < lines.size(); ++i) s.Put(11, 4 + static_cast<int>(i), lines[i]);
    return s;
  }
  // Group, space and name fill 23 characters and the description follows, at column 34 of the
  // screen. The padding stays when the description is empty, so waiting for such a line also
  // proves that nothing follows the name within those columns. A name over 21 characters would be
  // cut.
  static std::string Line(char group, const std::string& name, const std::string& description) {
    std::string line = std::string(1, group) + " " + name;
    line.resize(23, ' ');
    return line + description;
  }
  // A record screen over a list screen: labels filled to 12 and ":" at column 4, values at 18.
  static TextScreen& WithRecord(TextScreen& s, const std::vector<Row>& rows) {
    // Draws into the screen passed in and returns the same one, so the caller's variable changes
    // too. Rows are given by number because the record screens leave gaps, such as row 20 before
    // Nodes.
    s.Box(2, 4, 78, 24);
    for (const Row& r : rows) {
      std::string label = r.label;
      label.resize(12, ' ');
      s.Put(4, r.row, label + ":").Put(18, r.row, r.value);
    }
    return s;
  }
};

TEST_F(FileEditorsTest, NewMagicFileWithEveryFieldIsWrittenToTheDatabase) {
  builder.FileBaseType(1);
  // The node chooser offers what is in the node database, so the four nodes must exist before the
  // program starts.
  WriteNodesAt({{2, 280, 1, 0}, {2, 280, 5, 0}, {2, 281, 3, 0}, {2, 281, 3, 1}});
  StartWith();
  OpenEntry(4, 2);
  ExpectScreen(ListScreen("Magics    ", 0, {}));

  const std::string dest = tmp / "Nodelist";
  // IC and DC are tmux's names for the Insert and Delete keys. Insert opens an empty record on its
  // first field, and Enter starts typing in it.
  tmux->SendKeys({"IC", "Enter"});
  // Typed in lower case on purpose: the name and the file mask are expected back in capitals,
  // while the description and the path keep their case.
  tmux->SendText("nodelist");
  tmux->SendKeys({"Enter", "Down", "Enter"});
  tmux->SendText("nodelist.*");
  tmux->SendKeys({"Enter", "Down", "Enter"});
  tmux->SendText("Weekly nodelist");
  tmux->SendKeys({"Enter", "Down", "Enter"});
  tmux->SendText(dest);
  tmux->SendKeys({"Enter"});
  // The directory does not exist yet, which is what brings up this question. Answering it creates
  // the directory and fills in List File with FILES.BBS under it.
  ASSERT_TRUE(tmux->WaitForText("not found, create (Y/n)?"));
  tmux->SendKeys({"y"});
  ASSERT_TRUE(tmux->WaitForText("FILES.BBS"));
  EXPECT_TRUE(std::filesystem::is_directory(dest));
  // The cursor also stops on lines that say N/A: from Destination the three steps are List File,
  // Area Number and Group.
  tmux->SendKeys({"Down", "Down", "Down", "Enter"});  // Group
  ASSERT_TRUE(tmux->WaitForText("Group Descriptions"));
  tmux->SendKeys({"a"});
  // The cursor starts on Sunday, so one Space clears bit 0 and 127 becomes 126.
  tmux->SendKeys({"Down", "Enter"});  // On Days: Sunday untagged
  ASSERT_TRUE(tmux->WaitForText("Space to Toggle"));
  tmux->SendKeys({"Space", "Enter", "Down", "Enter", "DC"});  // Keep Latest
  tmux->SendText("3");
  tmux->SendKeys({"Enter", "Down", "Space"});          // Auto Forward
  tmux->SendKeys({"Down", "Down", "Down", "Down", "Space"});  // Listfile: nothing with FILES.BBS
  // Two steps from Listfile, over Commands, although Nodes is three rows lower: the cursor moves
  // by field and not by screen row.
  tmux->SendKeys({"Down", "Down", "Enter"});           // Nodes
  ASSERT_TRUE(tmux->WaitForText("Ins=Add nodes | Del=Delete | Esc=Leave"));
  tmux->SendKeys({"IC"});
  ASSERT_TRUE(tmux->WaitForText("[ Nodes ]"));
  // Tags the four nodes in the order of the list. There is no Down after the last one, because
  // Enter then takes what is tagged.
  tmux->SendKeys({"Space", "Down", "Space", "Down", "Space", "Down", "Space", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("2:281/3.1"));
  ASSERT_TRUE(Escape("Nodes to send file to"));

  // The list behind the record still counts 0, since the new record joins it when its screen is
  // left. The status line is the help of the field under the cursor, here Nodes.
  TextScreen record = ListScreen("Magics    ", 0, {}, "Nodes to send file to");
  // In the Nodes line an address leaves out what it shares with the one before: 2:280/1, then 5
  // for 2:280/5, 281/3 for 2:281/3 and .1 for 2:281/3.1.
  ExpectScreen(WithRecord(record, {{5, "MagicName", "NODELIST"},
                                   {6, "FileMask", "NODELIST.*"},
                                   {7, "Description", "Weekly nodelist"},
                                   {8, "Destination", dest + "/"},
                                   {9, "List File", dest + "/FILES.BBS"},
                                   {10, "Area Number", "N/A"},
                                   {11, "Group", "A - Nodelists"},
                                   {12, "On Days", "Mon Tue Wed Thu Fri Sat"},
                                   {13, "Keep Latest", "  3"},
                                   {14, "Auto Forward", "Yes"},
                                   {15, "AliasList", "No"},
                                   {16, "No Delete", "No"},
                                   {17, "Allow Repack", "No"},
                                   {18, "Listfile", "N/A"},
                                   {19, "Commands", ""},
                                   {21, "Nodes", "2:280/1 5 281/3 .1"}}));
  ASSERT_TRUE(Escape(Line('A', "NODELIST", "Weekly nodelist")));
  ExpectScreen(ListScreen("Magics    ", 1, {Line('A', "NODELIST", "Weekly nodelist")}));
  ASSERT_TRUE(SaveAndLeave("Magic file definitions"));

  const MagicDatabase db = LoadedMagics();
  ASSERT_EQ(db.records.size(), 1u);
  const MagicRecord& m = db.records[0];
  EXPECT_EQ(m.MagicName(), "NODELIST");
  EXPECT_EQ(m.FileMask(), "NODELIST.*");
  EXPECT_EQ(m.Destination(), dest + "/");
  EXPECT_EQ(m.ListFile(), dest + "/FILES.BBS");
  EXPECT_EQ(m.Group(), 'A');
  EXPECT_EQ(m.OnDays(), 126);
  EXPECT_EQ(m.KeepLatest(), 3);
  // Auto Forward alone. A Listfile bit here would mean that Space had worked on a line that shows
  // N/A.
  EXPECT_EQ(m.Options(), 1);
  EXPECT_EQ(m.nodes, (std::vector<NetAddress>{{2, 280, 1, 0}, {2, 280, 5, 0}, {2, 281, 3, 0}, {2, 281, 3, 1}}));
}

// A magic file with Listfile set shows its list file with any file base; the Listfile
// line itself means nothing (N/A, Space does nothing) with a FILES.BBS base.
class MagicListfileTest : public FileEditorsTest, public ::testing::WithParamInterface<int> {};

TEST_P(MagicListfileTest, ListFileLineFollowsTheOption) {
  const int type = GetParam();
  builder.FileBaseType(static_cast<uint8_t>(type));
  MagicRecord m = Magic("NODEDIFF", 'A');
  m.SetListFile("C:\\FILES\\NL\\FILES.BBS");
  // Stored for both file bases, but shown with type 2 and hidden behind N/A with type 1.
  m.SetAreaNumber(12);
  m.SetOption(kMagicListfile, true);
  WriteMagics({m});
  StartWith();
  OpenEntry(4, 2);
  ASSERT_TRUE(tmux->WaitForText(Line('A', "NODEDIFF", "")));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("List File   : C:\\FILES\\NL\\FILES.BBS"));
  EXPECT_TRUE(tmux->WaitForText(type == 2 ? "Area Number :    12" : "Area Number : N/A"));
  EXPECT_TRUE(tmux->WaitForText(type == 2 ? "Listfile    : Yes" : "Listfile    : N/A"));
  // Listfile is thirteen fields below MagicName, where the cursor starts.
  for (int i = 0; i < 13; ++i) tmux->SendKeys({"Down"});
  tmux->SendKeys({"Space"});
  if (type == 2) {
    ASSERT_TRUE(tmux->WaitForText("Listfile    : No"));
    EXPECT_TRUE(tmux->WaitForText("List File   : N/A"));  // without the option nothing is written there
  }
  ASSERT_TRUE(Escape(kListKeys));
  // With type 1 the Space changed nothing, so Escape goes straight to the menu. With type 2 the
  // option was toggled and the editor asks first.
  ASSERT_TRUE(Escape(type == 2 ? "Save changes (Y,n)" : "Magic file definitions"));
  if (type == 2) {
    tmux->SendKeys({"y"});
    ASSERT_TRUE(tmux->WaitForText("Magic file definitions"));
  }
  // Type 2 saved the option as off; type 1 still has it on from the record written at the start.
  EXPECT_EQ(LoadedMagics().records[0].Option(kMagicListfile), type != 2);
}

INSTANTIATE_TEST_SUITE_P(FileBaseTypes, MagicListfileTest, ::testing::Values(1, 2),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

TEST_F(FileEditorsTest, DaySelectionAllGivesEveryDayAndNothingGivesNone) {
  MagicRecord m = Magic("WEEKLY", 'A');
  // Bit 1 is Monday, so one day is tagged when the chooser opens.
  m.SetOnDays(0b0000010);
  WriteMagics({m, Magic("OTHER", 'A')});
  StartWith();
  OpenEntry(4, 2);
  ASSERT_TRUE(tmux->WaitForText(Line('A', "WEEKLY", "")));
  // Monday tagged, "All" tagged too: every day.
  tmux->SendKeys({"Enter", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("■Mon"));
  // End jumps to "All", the last line. Tagging it overrides the single days, so Monday alone
  // becomes 127.
  tmux->SendKeys({"End", "Space", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("On Days     : Sun Mon Tue Wed Thu Fri Sat"));
  ASSERT_TRUE(Escape(kListKeys));
  // The second one: every day untagged, nothing left.
  tmux->SendKeys({"Down", "Enter", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Enter"});
  // Nine Ups lead here because the cursor wraps: the first goes from MagicName to Nodes, the
  // sixteenth and last field, and eight more climb to On Days, the eighth.
  ASSERT_TRUE(tmux->WaitForText("■Sat"));
  // Starts on Sunday and ends on "All", which stays untagged, so the Enter that follows confirms
  // an empty selection.
  for (int d = 0; d < 7; ++d) tmux->SendKeys({"Space", "Down"});
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("On Days     :  "));
  ASSERT_TRUE(Escape(kListKeys));
  ASSERT_TRUE(SaveAndLeave("Magic file definitions"));
  const MagicDatabase db = LoadedMagics();
  ASSERT_EQ(db.records.size(), 2u);
  EXPECT_EQ(db.records[0].OnDays(), 127);
  EXPECT_EQ(db.records[1].OnDays(), 0);
}

TEST_F(FileEditorsTest, SortMoveAndDeleteChangeTheOrderThatIsWritten) {
  // The same name in two groups shows which key of the sort comes first: by name alone the two
  // ALPHA records would end up side by side.
  WriteMagics({Magic("ZETA", 'A'), Magic("BETA", 'B'), Magic("ALPHA", 'B'), Magic("ALPHA", 'A')});
  StartWith();
  OpenEntry(4, 2);
  const std::string zeta = Line('A', "ZETA", ""), beta = Line('B', "BETA", ""), alphaB = Line('B', "ALPHA", ""),
                    alphaA = Line('A', "ALPHA", "");
  ExpectScreen(ListScreen("Magics    ", 4, {zeta, beta, alphaB, alphaA}));
  tmux->SendKeys({"F1"});  // by group and name
  ExpectScreen(ListScreen("Magics    ", 4, {alphaA, zeta, alphaB, beta}));
  // F2 on the first record: Up changes nothing, Down twice carries it to the third place.
  tmux->SendKeys({"F2"});
  ExpectScreen(ListScreen("Magics    ", 4, {alphaA, zeta, alphaB, beta}, "Move to desired position and press ENTER"));
  // The record changes places with its neighbour at each step: ALPHA of group A passes ZETA, then
  // ALPHA of group B, and Enter leaves it third.
  tmux->SendKeys({"Up", "Down", "Down", "Enter"});
  ExpectScreen(ListScreen("Magics    ", 4, {zeta, alphaB, alphaA, beta}));
  // The cursor stays on the record that was moved, so Delete applies to ALPHA of group A.
  tmux->SendKeys({"DC"});
  ASSERT_TRUE(tmux->WaitForText("Delete This Entry (y/N)?"));
  EXPECT_TRUE(tmux->WaitForText("MagicName   : ALPHA"));
  tmux->SendKeys({"y"});
  ExpectScreen(ListScreen("Magics    ", 3, {zeta, alphaB, beta}));
  ASSERT_TRUE(SaveAndLeave("Magic file definitions"));
  const MagicDatabase db = LoadedMagics();
  ASSERT_EQ(db.records.size(), 3u);
  EXPECT_EQ(db.records[0].MagicName(), "ZETA");
  // Both ALPHA records have the same name, so the group is what proves that the right one was
  // deleted.
  EXPECT_EQ(db.records[1].Group(), 'B');
  EXPECT_EQ(db.records[1].MagicName(), "ALPHA");
  EXPECT_EQ(db.records[2].MagicName(), "BETA");
}

TEST_F(FileEditorsTest, ImportCopiesOneBbsAreaIntoTheRecordAndReadsTheBbsOnce) {
  builder.FileBaseType(3);
  std::filesystem::create_directories(tmp / "ra");
  // The middle area has no name and no path. It is left out of the chooser but still takes a
  // number, so Utilities is area 3.
  WriteBytes(tmp / "ra/FILES.RA", Ra2("Nodelists", "C:\\RA\\NL\\") + Ra2("", "") + Ra2("Utilities", "C:\\RA\\UT\\"));
  // One record with a description and one without, to show that an import fills an empty
  // description and leaves an existing one alone.
  MagicRecord described = Magic("NODELIST", 'A');
  described.SetDescription("Keeps its own");
  WriteMagics({described, Magic("UTILS", 'A')});
  StartWith({{"RA", tmp / "ra"}});
  OpenEntry(4, 2);
  ASSERT_TRUE(tmux->WaitForText(Line('A', "NODELIST", "Keeps its own")));
  tmux->SendKeys({"F3"});
  ASSERT_TRUE(tmux->WaitForText("Import BBS-info for this Entry (Y/n)?"));
  EXPECT_TRUE(tmux->WaitForText("MagicName   : NODELIST"));
  tmux->SendKeys({"n"});  // nothing happens
  ExpectScreen(ListScreen("Magics    ", 2, {Line('A', "NODELIST", "Keeps its own"), Line('A', "UTILS", "")}));
  // Enter takes the default answer, the capital Y of the question.
  tmux->SendKeys({"F3", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Choose area to import BBS-info from"));
  // The chooser uses the same window as the record list, with its own count: 2, although the file
  // holds three entries.
  ExpectScreen(ListScreen("Magics    ", 2, {" C:\\RA\\NL\\,Nodelists", " C:\\RA\\UT\\,Utilities"},
                          "Choose area to import BBS-info from"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText(kListKeys));
  // Read once per visit: a changed FILES.RA is not seen until the editor is opened again.
  WriteBytes(tmp / "ra/FILES.RA", Ra2("Changed", "C:\\CHANGED\\"));
  tmux->SendKeys({"Down", "F3", "y"});
  ASSERT_TRUE(tmux->WaitForText(" C:\\RA\\UT\\,Utilities"));
  // Space picks an area just as Enter did for the first record. Utilities can still be chosen
  // although the file on disk now holds another area alone.
  tmux->SendKeys({"Down", "Space"});
  ExpectScreen(ListScreen("Magics    ", 2, {Line('A', "NODELIST", "Keeps its own"), Line('A', "UTILS", "Utilities")}));
  ASSERT_TRUE(SaveAndLeave("Magic file definitions"));

  const MagicDatabase db = LoadedMagics();
  ASSERT_EQ(db.records.size(), 2u);
  EXPECT_EQ(db.records[0].Destination(), "C:\\RA\\NL\\");
  EXPECT_EQ(db.records[0].AreaNumber(), 1);
  EXPECT_EQ(db.records[0].ListFile(), "");
  EXPECT_EQ(db.records[0].Description(), "Keeps its own");
  EXPECT_EQ(db.records[1].Destination(), "C:\\RA\\UT\\");
  // The area's place in FILES.RA and not its place in the chooser, where it was second.
  EXPECT_EQ(db.records[1].AreaNumber(), 3);
  EXPECT_EQ(db.records[1].Description(), "Utilities");
}

TEST_F(FileEditorsTest, GlobalChangeOfMagicFilesByGroup) {
  WriteNodesAt({{2, 280, 1, 0}, {2, 280, 5, 0}, {2, 281, 3, 0}});
  // INA and INB start with the same node in different groups, so a change that ignored the group
  // would show up in the wrong record.
  WriteMagics({Magic("INA", 'A', {{2, 280, 1, 0}}), Magic("INB", 'B', {{2, 280, 1, 0}}),
               Magic("ALSOA", 'A', {{2, 280, 5, 0}})});
  StartWith();
  OpenEntry(4, 2);
  ASSERT_TRUE(tmux->WaitForText(Line('A', "INA", "")));
  // The menu of the global change comes back after each operation. Waiting for it keeps the next
  // function key from landing in a chooser that is still open.
  const std::string global = "F1=Replace | Ins=Insert system | Del=Delete system | Esc=Leave";
  // Replace 2:280/1 with 2:281/3 in group A.
  tmux->SendKeys({"F4"});
  ASSERT_TRUE(tmux->WaitForText(global));
  tmux->SendKeys({"F1"});
  ASSERT_TRUE(tmux->WaitForText("Replace which node"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Replace 2:280/1 with which node"));
  // The chooser lists the three nodes in address order, so two steps down is 2:281/3.
  tmux->SendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Press letter to toggle"));
  // The letter tags the group and Enter applies the change to the records in it.
  tmux->SendKeys({"a", "Enter"});
  ASSERT_TRUE(tmux->WaitForText(global));
  // Add 2:280/5 to group A: ALSOA has it already.
  tmux->SendKeys({"IC"});
  ASSERT_TRUE(tmux->WaitForText("Add which node"));
  tmux->SendKeys({"Down", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Press letter to toggle"));
  tmux->SendKeys({"a", "Enter"});
  ASSERT_TRUE(tmux->WaitForText(global));
  // Delete 2:280/1 from group B.
  tmux->SendKeys({"DC"});
  ASSERT_TRUE(tmux->WaitForText("Delete which node"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Press letter to toggle"));
  tmux->SendKeys({"b", "Enter"});
  ASSERT_TRUE(tmux->WaitForText(global));
  // A GroupChooser left with Esc touches nothing.
  tmux->SendKeys({"IC", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Press letter to toggle"));
  tmux->SendKeys({"a", "b"});
  // The node picked was 2:280/1 and both groups were tagged. Had this been applied, the three
  // records would all list that node, which the checks below rule out.
  ASSERT_TRUE(Escape(global));
  ASSERT_TRUE(Escape(kListKeys));
  ASSERT_TRUE(SaveAndLeave("Magic file definitions"));
  const MagicDatabase db = LoadedMagics();
  ASSERT_EQ(db.records.size(), 3u);
  // INA went from 2:280/1 to 2:281/3 by the replacement and then gained 2:280/5.
  EXPECT_EQ(db.records[0].nodes, (std::vector<NetAddress>{{2, 280, 5, 0}, {2, 281, 3, 0}}));  // sorted at load
  EXPECT_TRUE(db.records[1].nodes.empty());
  EXPECT_EQ(db.records[2].nodes, (std::vector<NetAddress>{{2, 280, 5, 0}}));
}

TEST_F(FileEditorsTest, PassthroughAndUseReplaceDecideWhatAnAreaOffers) {
  builder.FileBaseType(3);
  // Group 254 marks an area as pending. It is no letter, so the list shows a block in its place.
  TicAreaRecord pending = Area("NEWAREA", static_cast<char>(254));
  WriteAreas({Area("NODEDIFF", 'A'), pending});
  StartWith();
  OpenEntry(4, 3);
  TextScreen list = ListScreen("Areas     ", 2, {Line('A', "NODEDIFF", ""), Line(' ', "NEWAREA", "")});
  list.Put(11, 5, "■");  // group 254: created by TIC processing
  TextScreen message = StartScreen("");
  // The notice comes before the list and has to be dismissed with a key, so it is drawn over the
  // bare start screen.
  ExpectScreen(WithMessage(message, "New Areas were added to the database..."));
  tmux->SendKeys({"Enter"});
  ExpectScreen(list);
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Areatag     : NODEDIFF"));
  // Exact Match depends on Use Replace: while that is off, the line says N/A and Space on it has
  // no effect. Turning Use Replace on makes it a normal field that starts at No.
  EXPECT_TRUE(tmux->WaitForText("Exact Match : N/A"));
  tmux->SendKeys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Space"});  // Exact Match: nothing
  tmux->SendKeys({"Up", "Space"});                                                   // Use Replace
  ASSERT_TRUE(tmux->WaitForText("Use Replace : Yes"));
  EXPECT_TRUE(tmux->WaitForText("Exact Match : No"));
  tmux->SendKeys({"Down", "Space"});
  ASSERT_TRUE(tmux->WaitForText("Exact Match : Yes"));
  // PassThrough on: the fields that no longer apply say N/A, Destination cannot be edited.
  tmux->SendKeys({"Down", "Down", "Down", "Space"});
  ASSERT_TRUE(tmux->WaitForText("Destination :  ** PASSTHROUGH ** "));
  for (const char* line : {"ListFilename: N/A", "Area Number : N/A", "Use Replace : N/A", "Exact Match : N/A",
                           "Auto Hatch  : N/A", "Allow Repack: N/A", "Listfile    : N/A", "PassThrough : Yes"})
    EXPECT_TRUE(tmux->WaitForText(line)) << line;
  // From PassThrough, the eleventh field, eight steps up reach Destination, the third.
  for (int i = 0; i < 8; ++i) tmux->SendKeys({"Up"});
  tmux->SendKeys({"Enter"});  // Destination: nothing to type
  EXPECT_TRUE(tmux->WaitForText("Where to move received files to"));
  ASSERT_TRUE(Escape(kListKeys));
  ASSERT_TRUE(SaveAndLeave("Tick area definitions"));
  const AreaDatabase db = LoadedAreas();
  ASSERT_EQ(db.records.size(), 2u);
  // PassThrough hides these options on the screen but does not clear them, so they are stored as
  // they were set.
  EXPECT_TRUE(db.records[0].Option(kAreaUseReplace));
  EXPECT_TRUE(db.records[0].Option(kAreaExactMatch));
  EXPECT_TRUE(db.records[0].Option(kAreaPassthrough));
  // The PASSTHROUGH text is for display alone and must not get into the stored path.
  EXPECT_EQ(db.records[0].Destination(), "");
  EXPECT_TRUE(db.hasPendingArea);
}

TEST_F(FileEditorsTest, AreaNodeListKeepsMarksAndGivesANewNodeReceive) {
  WriteNodesAt({{2, 280, 1, 0}, {2, 280, 5, 0}, {2, 281, 3, 0}});
  WriteAreas({Area("NODEDIFF", 'A', {{{2, 280, 1, 0}, kAccessSend}, {{2, 281, 3, 0}, kAccessReceive | kAccessSend}})});
  StartWith();
  OpenEntry(4, 3);
  ASSERT_TRUE(tmux->WaitForText(Line('A', "NODEDIFF", "")));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Nodes       : 2:280/1(S) 281/3(RS)"));
  // Nodes is the fifteenth field of an area record, one fewer than in a magic record.
  for (int i = 0; i < 14; ++i) tmux->SendKeys({"Down"});
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("2:281/3(RS)"));
  // Tag 2:280/5 as well: it comes at the end with Receive; the others keep their marks.
  tmux->SendKeys({"IC"});
  ASSERT_TRUE(tmux->WaitForText("[ Nodes ]"));
  // The nodes already in the area come up tagged. One more is added here, and Enter merges the
  // selection without rebuilding the entries that were there.
  tmux->SendKeys({"Down", "Space", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("2:280/5(R)"));
  // The marks of 2:281/3: Send off.
  tmux->SendKeys({"Down", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Node    : 2:281/3"));
  EXPECT_TRUE(tmux->WaitForText("Process Files Received from Node"));
  tmux->SendKeys({"Down"});
  ASSERT_TRUE(tmux->WaitForText("Send Received Files to Node"));
  tmux->SendKeys({"Space"});
  ASSERT_TRUE(tmux->WaitForText("Send    : No"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("2:281/3(R)"));
  // Del removes the first at once.
  tmux->SendKeys({"Home", "DC"});
  // Unlike deleting a whole record, taking a node off the list asks no question, so the next key
  // can follow at once.
  ASSERT_TRUE(tmux->WaitForText("Ins=Add nodes | Del=Delete | Enter=Edit access | Esc=Leave"));
  // On the screen the new node stands last, in the order of adding. The loader sorts by address,
  // so the check after saving expects 2:280/5 first.
  ASSERT_TRUE(Escape("Nodes       : 2:281/3(R) 280/5(R)"));
  ASSERT_TRUE(Escape(kListKeys));
  ASSERT_TRUE(SaveAndLeave("Tick area definitions"));
  const AreaDatabase db = LoadedAreas();
  ASSERT_EQ(db.records.size(), 1u);
  EXPECT_EQ(db.records[0].nodes, (std::vector<AreaNodeEntry>{{{2, 280, 5, 0}, kAccessReceive},
                                                            {{2, 281, 3, 0}, kAccessReceive}}));
}

TEST_F(FileEditorsTest, GlobalChangeOfAreasCountsTheNodesChanged) {
  WriteNodesAt({{2, 280, 1, 0}, {2, 280, 5, 0}});
  WriteAreas({Area("ONE", 'A', {{{2, 280, 5, 0}, kAccessReceive}}), Area("TWO", 'A'), Area("THREE", 'B')});
  StartWith();
  OpenEntry(4, 3);
  ASSERT_TRUE(tmux->WaitForText(Line('A', "ONE", "")));
  tmux->SendKeys({"F4", "IC"});
  ASSERT_TRUE(tmux->WaitForText("Add which node"));
  tmux->SendKeys({"Down", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Press letter to toggle"));
  tmux->SendKeys({"a", "Enter"});
  // The message counts nodes really added and not records visited: group A holds ONE and TWO, and
  // TWO alone was without the node.
  ASSERT_TRUE(tmux->WaitForText("1 nodes added"));  // ONE lists it already
  tmux->SendKeys({"F1", "Down", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Replace 2:280/5 with which node"));
  tmux->SendKeys({"Enter", "a", "b", "Enter"});
  // ONE and TWO both list 2:280/5 by now. THREE is in a tagged group too but has no nodes, so it
  // does not count.
  ASSERT_TRUE(tmux->WaitForText("2 nodes replaces"));
  tmux->SendKeys({"DC", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Press letter to toggle"));
  tmux->SendKeys({"b", "Enter"});
  // Group B holds THREE alone, which never had the node, so a deletion that finds nothing reports
  // 0.
  ASSERT_TRUE(tmux->WaitForText("0 nodes removed"));
  ASSERT_TRUE(Escape(kListKeys));
  ASSERT_TRUE(SaveAndLeave("Tick area definitions"));
  const AreaDatabase db = LoadedAreas();
  ASSERT_EQ(db.records.size(), 3u);
  // A replacement changes the address and keeps the marks, so Receive carries over from 2:280/5 to
  // 2:280/1.
  EXPECT_EQ(db.records[0].nodes, (std::vector<AreaNodeEntry>{{{2, 280, 1, 0}, kAccessReceive}}));
  // A node added by the global change gets Send, whereas one added in the node list of an area
  // gets Receive.
  EXPECT_EQ(db.records[1].nodes, (std::vector<AreaNodeEntry>{{{2, 280, 1, 0}, kAccessSend}}));
  EXPECT_TRUE(db.records[2].nodes.empty());
}

TEST_F(FileEditorsTest, LeavingAsksOnlyAfterAChangeAndNWritesNothing) {
  WriteAreas({Area("NODEDIFF", 'A')});
  // Taken before the program starts, to compare the whole file byte for byte at the end.
  const std::string before = ReadBytes(tmp / "cfg/OLVEX.ARE");
  StartWith();
  OpenEntry(4, 3);
  ASSERT_TRUE(tmux->WaitForText(Line('A', "NODEDIFF", "")));
  ASSERT_TRUE(Escape("Tick area definitions"));  // unchanged: no question
  // The menu still has its cursor on the entry, so Enter alone opens the editor again.
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText(Line('A', "NODEDIFF", "")));
  tmux->SendKeys({"IC", "Enter"});
  tmux->SendText("newtag");
  tmux->SendKeys({"Enter"});
  // A new area has no group yet, which the list shows as a space. The tag was typed in lower case
  // and is stored in capitals.
  ASSERT_TRUE(Escape(Line(' ', "NEWTAG", "")));
  ASSERT_TRUE(Escape("Save changes (Y,n)"));
  // Escape at the question cancels the leaving and not the change: the new area is still in the
  // list, and the next attempt to leave asks again.
  tmux->SendKeys({"Escape"});  // back to the list
  ExpectScreen(ListScreen("Areas     ", 2, {Line('A', "NODEDIFF", ""), Line(' ', "NEWTAG", "")}));
  ASSERT_TRUE(Escape("Save changes (Y,n)"));
  tmux->SendKeys({"n"});
  ASSERT_TRUE(tmux->WaitForText("Tick area definitions"));
  EXPECT_EQ(ReadBytes(tmp / "cfg/OLVEX.ARE"), before);
}

}  // namespace
}  // namespace olvex::test
