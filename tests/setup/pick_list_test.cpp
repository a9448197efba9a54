// PickList: pages, wrapping, tag and choose modes, the position stack.
#include "setup/pick_list.h"

#include "kit_fixture.h"

namespace olvex::test {
namespace {

using PickListTest = KitTest;

PickList List(int lines, int rows) {
  // Both corners belong to the rectangle: with rows = 5 it covers screen rows 5 to 9 and columns
  // 11 to 30.
  PickList list(Rect{11, 5, 30, 4 + rows});
  for (int i = 1; i <= lines; ++i) list.Add("Line " + std::to_string(i), i);
  return list;
}

// Runs the list with the keys and Enter; returns the current line's text.
std::string After(Screen& screen, PickList& list, std::initializer_list<int> keys) {
  // The keys are queued first and then read by Run, which the final Enter ends. The list keeps its
  // position between calls, so a further call goes on from the line where the last one stopped.
  for (int k : keys) screen.PushKey(k);
  screen.PushKey(kKeyEnter);
  EXPECT_EQ(list.Run(screen), kKeyEnter);
  return list.CurrentLine() ? list.CurrentLine()->text : "";
}

TEST_F(PickListTest, OnePageWrapsFromTheLastLineToTheFirst) {
  PickList list = List(5, 5);
  EXPECT_EQ(After(screen, list, {kKeyDown, kKeyDown, kKeyDown, kKeyDown}), "Line 5");
  EXPECT_EQ(After(screen, list, {kKeyDown}), "Line 1");
  EXPECT_EQ(list.FirstShown(), 0);
  EXPECT_EQ(Text(11, 5, 6), "Line 1");
  EXPECT_EQ(screen.AttrAt(11, 5), screen.colors.highlight);
  EXPECT_EQ(screen.AttrAt(11, 9), screen.colors.normal);
}

TEST_F(PickListTest, PagesMoveByOneAtTheEdgesAndWrap) {
  PickList list = List(20, 5);
  EXPECT_EQ(After(screen, list, {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown}), "Line 6");
  EXPECT_EQ(list.FirstShown(), 1);  // the page moved down by one
  EXPECT_EQ(list.RowOnPage(), 4);
  EXPECT_EQ(After(screen, list, {kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp}), "Line 1");
  EXPECT_EQ(list.FirstShown(), 0);
  EXPECT_EQ(After(screen, list, {kKeyUp}), "Line 20");  // wraps, shown as the last row
  EXPECT_EQ(list.FirstShown(), 15);
  EXPECT_EQ(list.RowOnPage(), 4);
  EXPECT_EQ(After(screen, list, {kKeyDown}), "Line 1");
  EXPECT_EQ(list.FirstShown(), 0);
}

TEST_F(PickListTest, HomeEndAndWholePages) {
  PickList list = List(12, 5);
  EXPECT_EQ(After(screen, list, {kKeyEnd}), "Line 12");
  EXPECT_EQ(list.FirstShown(), 7);
  EXPECT_EQ(After(screen, list, {kKeyHome}), "Line 1");
  EXPECT_EQ(After(screen, list, {kKeyDown, kKeyPgDn}), "Line 7");
  EXPECT_EQ(list.FirstShown(), 5);
  EXPECT_EQ(After(screen, list, {kKeyPgDn}), "Line 12");
  // A full step would start the page at 10 and leave rows empty, so the start is held at 12 - 5 =
  // 7.
  EXPECT_EQ(list.FirstShown(), 7);  // the last page is a whole page
  EXPECT_EQ(After(screen, list, {kKeyPgUp}), "Line 7");
  EXPECT_EQ(After(screen, list, {kKeyPgUp, kKeyPgUp}), "Line 1");
}

TEST_F(PickListTest, LinesAreCutOrFilledAndRowsBelowBlanked) {
  // The x everywhere shows which cells the list touches: it must fill columns 11 to 18 and leave
  // 10 and 19 alone.
  screen.FillRect(Rect{1, 1, 80, 25}, 'x', screen.colors.normal);
  PickList list(Rect{11, 5, 18, 9});
  list.Add("A long line of text");
  list.Add("Short");
  // Without waiting for a key Run only draws the list and returns, so no key is queued here.
  list.waitForKey = false;
  list.Run(screen);
  EXPECT_EQ(Text(10, 5, 10), "xA long lx");
  EXPECT_EQ(Text(10, 6, 10), "xShort   x");
  EXPECT_EQ(Text(10, 9, 10), "x        x");
}

TEST_F(PickListTest, TagModeTogglesAndGoesOn) {
  PickList list = List(3, 5);
  list.tagMode = true;
  EXPECT_EQ(After(screen, list, {kKeySpace, kKeyDown, kKeyDown, kKeySpace, kKeyUp, kKeyUp, kKeySpace}), "Line 1");
  std::vector<bool> tags;
  for (const PickLine& l : list.Lines()) tags.push_back(l.tagged);
  EXPECT_EQ(tags, (std::vector<bool>{false, false, true}));
  // The mark takes the first column and moves the text one to the right. The hex escape ends at
  // the L only because L is no hex digit; a text starting with A to F would be read as part of it.
  EXPECT_EQ(Text(11, 7, 7), "\xFELine 3");
  EXPECT_EQ(Text(11, 5, 7), " Line 1");
}

TEST_F(PickListTest, ChooseModeEndsOnSpace) {
  PickList list = List(3, 5);
  list.chooseMode = true;
  // No Enter is queued: Space itself tags the line and ends Run.
  Keys({kKeyDown, kKeySpace});
  EXPECT_EQ(list.Run(screen), kKeySpace);
  EXPECT_EQ(list.Current(), 1);
  EXPECT_TRUE(list.Lines()[1].tagged);
  EXPECT_EQ(list.LastKey(), kKeySpace);
}

TEST_F(PickListTest, SpaceInABrowseListChangesNothing) {
  PickList list = List(3, 5);
  EXPECT_EQ(After(screen, list, {kKeySpace, kKeyDown}), "Line 2");
  EXPECT_FALSE(list.Lines()[0].tagged);
}

TEST_F(PickListTest, PoppedPositionIsTheSamePageAndLine) {
  PickList list = List(30, 5);
  EXPECT_EQ(After(screen, list, {kKeyPgDn, kKeyPgDn, kKeyDown}), "Line 12");
  list.PushPosition();
  EXPECT_EQ(After(screen, list, {kKeyEnd}), "Line 30");
  list.PopPosition();
  // No keys but the Enter of After, so the line comes from the popped position alone: index 11 on
  // the page starting at 10.
  EXPECT_EQ(After(screen, list, {}), "Line 12");
  EXPECT_EQ(list.FirstShown(), 10);
}

TEST_F(PickListTest, EmptyListHasNoCurrentLine) {
  PickList list(Rect{11, 5, 30, 9});
  // The first three keys find nothing to act on and Run goes on; Ins is handed back to the caller
  // even from an empty list.
  Keys({kKeyDown, kKeyEnd, kKeySpace, kKeyIns});
  EXPECT_EQ(list.Run(screen), kKeyIns);
  EXPECT_EQ(list.Current(), -1);
  EXPECT_EQ(list.CurrentLine(), nullptr);
}

TEST_F(PickListTest, ARebuiltListKeepsItsPosition) {
  PickList list = List(10, 5);
  EXPECT_EQ(After(screen, list, {kKeyEnd}), "Line 10");
  list.Clear();
  for (int i = 1; i <= 9; ++i) list.Add("Line " + std::to_string(i));  // the last was deleted
  // Clear leaves the position at index 9, which no longer exists among nine lines, so it is drawn
  // back to the last one, index 8.
  EXPECT_EQ(After(screen, list, {}), "Line 9");
}

TEST_F(PickListTest, ClickSelectsAndASecondClickChooses) {
  PickList list = List(10, 5);
  screen.PushMouse(15, 7);
  screen.PushMouse(40, 7);  // outside: nothing
  screen.PushMouse(15, 7);
  EXPECT_EQ(list.Run(screen), kKeyEnter);
  // The rectangle starts at row 5, so a click on row 7 means index 2. The click outside it does
  // not keep the next one from counting as the second.
  EXPECT_EQ(list.Current(), 2);
}

}  // namespace
}  // namespace olvex::test
