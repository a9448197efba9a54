// Node lists of magic files and file areas on a headless screen: the short address list,
// the marks, the node chooser, the file-area node-list editor in hatch mode.
#include "setup/node_lists.h"

#include "kit_fixture.h"
#include "setup/file_editors.h"

namespace olvex::test {
namespace {

NodeDatabase Nodes(std::initializer_list<NetAddress> addresses) {
  NodeDatabase db;
  for (const NetAddress& a : addresses) {
    NodeRecord n;
    n.SetAddress(a);
    db.records.push_back(n);
  }
  return db;
}

TEST(ShortAddressParts, AFileAreaListCarriesTheAccessMarks) {
  EXPECT_EQ(ShortAddressParts(std::vector<AreaNodeEntry>{{{2, 280, 1, 0}, kAccessReceive | kAccessSend},
                                                         {{2, 280, 2, 0}, kAccessSend},
                                                         {{2, 281, 3, 1}, 0}}),
            (std::vector<std::string>{"2:280/1(RS)", "2(S)", "281/3.1"}));
}

TEST(DaysText, NamesTheDaysSetInTwentyEightColumns) {
  EXPECT_EQ(DaysText(127), "Sun Mon Tue Wed Thu Fri Sat ");
  EXPECT_EQ(DaysText(0b1000010), "Mon Sat                     ");
  EXPECT_EQ(DaysText(0), std::string(28, ' '));
}

using NodeListTest = KitTest;

TEST_F(NodeListTest, ShortListWrapsAtColumnSixtyAndSaysWhenMoreRemain) {
  std::vector<NetAddress> many;
  for (int16_t n = 1; n <= 40; ++n) many.push_back({2, static_cast<int16_t>(200 + n), 1000, 0});
  DrawShortAddresses(screen, ShortAddressParts(many), 20, 22);
  EXPECT_EQ(Text(18, 20, 44), "2:201/1000 202/1000 203/1000 204/1000       ");
  EXPECT_EQ(Text(18, 21, 10), "205/1000 2");
  EXPECT_EQ(Text(18, 23, 8), "more....");
  // A shorter list afterwards leaves nothing of the longer one.
  DrawShortAddresses(screen, {}, 20, 22);
  EXPECT_EQ(Text(18, 20, 53), "None" + std::string(49, ' '));
  EXPECT_EQ(Text(18, 23, 53), std::string(53, ' '));
}

TEST_F(NodeListTest, NodeChooserAnswersTheCurrentNodeWhateverKeyEndsIt) {
  const NodeDatabase nodes = Nodes({{2, 280, 1, 0}, {2, 280, 5, 0}});
  Keys({kKeyDown, kKeyEsc});
  EXPECT_EQ(NodeChooser(screen, nodes), (NetAddress{2, 280, 5, 0}));
  Keys({kKeyEnter});
  EXPECT_EQ(NodeChooser(screen, NodeDatabase{}).zone, 0);  // nothing to choose
}

TEST_F(NodeListTest, HatchModeGivesNewNodesSendAndKeepsTheMarksOfOthers) {
  const NodeDatabase nodes = Nodes({{2, 280, 1, 0}, {2, 280, 5, 0}, {2, 281, 3, 0}});
  TicAreaRecord area;
  area.nodes = {{{2, 280, 1, 0}, kAccessReceive}, {{2, 280, 5, 0}, kAccessReceive | kAccessSend},
                {{9, 9, 9, 0}, kAccessReceive}};  // not in the node database: it stays
  // Enter does nothing in hatch mode; Ins: untag 2:280/5, tag 2:281/3, Enter; Esc.
  Keys({kKeyEnter, kKeyIns, kKeyDown, kKeySpace, kKeyDown, kKeySpace, kKeyEnter, kKeyEsc});
  EditAreaNodes(screen, nodes, area, true);
  EXPECT_EQ(area.nodes, (std::vector<AreaNodeEntry>{{{2, 280, 1, 0}, kAccessReceive},
                                                   {{9, 9, 9, 0}, kAccessReceive},
                                                   {{2, 281, 3, 0}, kAccessSend}}));
}

}  // namespace
}  // namespace olvex::test
