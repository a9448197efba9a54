// The pull-down menu bar: hotkeys, moving, choosing, the state kept between runs.
#include "setup/menu_bar.h"

#include "kit_fixture.h"

namespace olvex::test {
namespace {

const std::vector<std::string> kTable = {
    "\\File ", "Open   ", "Save   ", "Shell  ", "\\Edit ", "Find  ", "Fix   ", "Again ",
    "\\Format ", "Line", "\\\\", "\\Ignored ", "Never",
};

TEST(MenuBarTableTest, TitlesEntriesAndHotkeys) {
  MenuBar bar(kTable);
  ASSERT_EQ(bar.MenuCount(), 3);  // nothing after "\\"
  EXPECT_EQ(bar.Title(2), "Edit ");
  EXPECT_EQ(bar.EntryCount(1), 3);
  EXPECT_EQ(bar.Entry(1, 2), "Save   ");
  // The first capital letter; when two share it the first one has it.
  EXPECT_EQ(bar.TitleHotkey(1), 'F');
  EXPECT_EQ(bar.TitleHotkey(2), 'E');
  EXPECT_EQ(bar.TitleHotkey(3), 0);
  EXPECT_EQ(bar.EntryHotkey(1, 2), 'S');
  EXPECT_EQ(bar.EntryHotkey(1, 3), 0);
  EXPECT_EQ(bar.EntryHotkey(2, 2), 0);
  EXPECT_EQ(bar.EntryHotkey(2, 3), 'A');
  EXPECT_EQ(bar.TitleColumn(1), 1);
  EXPECT_EQ(bar.TitleColumn(2), 7);
  EXPECT_EQ(bar.TitleColumn(3), 13);
}

using MenuBarTest = KitTest;

TEST_F(MenuBarTest, EscOnTheBarEndsWithMenuZero) {
  MenuBar bar(kTable);
  Keys({kKeyRight, kKeyEsc});
  EXPECT_EQ(bar.Run(screen).menu, 0);
  EXPECT_EQ(TrimmedRow(1), " File  Edit  Format");
  EXPECT_EQ(screen.AttrAt(7, 1), screen.colors.highlight);  // Edit stays highlighted
  EXPECT_EQ(screen.AttrAt(2, 1), screen.colors.hotkey);     // the F of File
}

TEST_F(MenuBarTest, ChoosingAndComingBackToTheSameEntry) {
  MenuBar bar(kTable);
  std::vector<std::pair<int, int>> highlights;
  bar.onHighlight = [&](int m, int e) { highlights.push_back({m, e}); };
  Keys({kKeyDown, kKeyDown, kKeyEnter});
  MenuBar::Choice c = bar.Run(screen);
  EXPECT_EQ(c.menu, 1);
  EXPECT_EQ(c.entry, 2);
  EXPECT_EQ(screen.WindowCount(), 0);  // the menu is closed while the action runs
  EXPECT_EQ(highlights, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}}));
  // The next run opens the same menu with the entry just used highlighted.
  std::string row4;
  Attr attr = 0;
  Watch([&](int n) {
    if (n != 1) return;
    row4 = Text(1, 4, 12);
    attr = screen.AttrAt(3, 4);
  });
  Keys({kKeyEsc, kKeyEsc});
  EXPECT_EQ(bar.Run(screen).menu, 0);
  EXPECT_EQ(row4, "\xB3 Save    \xB3 ");
  EXPECT_EQ(attr, screen.colors.highlight);
}

TEST_F(MenuBarTest, MovingWrapsInTheMenuAndBetweenMenus) {
  MenuBar bar(kTable);
  Keys({kKeyEnter, kKeyUp, kKeyEnter});
  EXPECT_EQ(bar.Run(screen).entry, 3);
  Keys({kKeyLeft, kKeyEnter});  // from File to Format, its first entry
  MenuBar::Choice c = bar.Run(screen);
  EXPECT_EQ(c.menu, 3);
  EXPECT_EQ(c.entry, 1);
  Keys({kKeyRight, kKeyEnd, kKeyEnter});
  c = bar.Run(screen);
  EXPECT_EQ(c.menu, 1);
  EXPECT_EQ(c.entry, 3);
  Keys({kKeyEsc, kKeyEnd, kKeyHome, kKeyRight, kKeyDown, kKeyHome, kKeyEnter});
  c = bar.Run(screen);
  EXPECT_EQ(c.menu, 2);
  EXPECT_EQ(c.entry, 1);
}

TEST_F(MenuBarTest, HotkeysOpenMenusAndChooseEntries) {
  MenuBar bar(kTable);
  Keys({'e', 'a'});
  MenuBar::Choice c = bar.Run(screen);
  EXPECT_EQ(c.menu, 2);
  EXPECT_EQ(c.entry, 3);
  Keys({kKeyEsc, 'f', 'x', 'S'});
  c = bar.Run(screen);
  EXPECT_EQ(c.menu, 1);
  EXPECT_EQ(c.entry, 2);
}

TEST_F(MenuBarTest, MousePointsAndClicks) {
  MenuBar bar(kTable);
  screen.PushMouse(9, 1);   // on "Edit": its menu opens
  screen.PushMouse(10, 4);  // its second entry
  MenuBar::Choice c = bar.Run(screen);
  EXPECT_EQ(c.menu, 2);
  EXPECT_EQ(c.entry, 2);
  screen.PushMouse(40, 20);  // elsewhere: the menu closes
  Keys({kKeyEsc});
  EXPECT_EQ(bar.Run(screen).menu, 0);
  EXPECT_EQ(screen.WindowCount(), 0);
}

}  // namespace
}  // namespace olvex::test
