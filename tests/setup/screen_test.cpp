// The screen kit's terminal: windows that save what they cover, shadows, writes, and the
// mapping of terminal input to the kit's key codes.
#include <signal.h>

#include "config/output.h"
#include "setup/screen.h"
#include "kit_fixture.h"

namespace olvex::test {
namespace {

using ScreenTest = KitTest;

const std::string kShade(1, static_cast<char>(cp437::kMediumShade));

void DrawBackground(Screen& s) {
  s.FillRect(Rect{1, 1, 80, 25}, cp437::kMediumShade, s.colors.background);
  s.Write(5, 7, "under", MakeAttr(kYellow, kBlue));
}

TEST_F(ScreenTest, WindowHasFrameTitleAndBlankInside) {
  DrawBackground(screen);
  ASSERT_TRUE(screen.OpenWindow(Rect{3, 4, 30, 8}, "Days"));
  // The title ends four columns before the right frame (column 30).
  EXPECT_EQ(Text(3, 4, 28), "\xDA" + std::string(15, '\xC4') + "[ Days ]\xC4\xC4\xC4\xBF");
  EXPECT_EQ(Text(3, 5, 28), "\xB3" + std::string(26, ' ') + "\xB3");
  EXPECT_EQ(Text(3, 8, 28), "\xC0" + std::string(26, '\xC4') + "\xD9");
  EXPECT_EQ(screen.AttrAt(3, 4), screen.colors.frame);
  EXPECT_EQ(screen.AttrAt(10, 6), screen.colors.normal);
}

TEST_F(ScreenTest, ShadowShowsWhatIsUnderItDarkened) {
  DrawBackground(screen);
  ASSERT_TRUE(screen.OpenWindow(Rect{3, 2, 10, 6}));
  // Right of the frame, two columns from the second row down to one row below it; below the
  // frame from its third column on. The corners beside it stay as they were.
  for (int row = 3; row <= 7; ++row)
    for (int col : {11, 12}) {
      EXPECT_EQ(screen.ByteAt(col, row), cp437::kMediumShade) << col << "," << row;
      EXPECT_EQ(screen.AttrAt(col, row), screen.colors.shadow) << col << "," << row;
    }
  EXPECT_EQ(Text(5, 7, 5), "under");
  EXPECT_EQ(screen.AttrAt(5, 7), screen.colors.shadow);
  EXPECT_EQ(screen.AttrAt(4, 7), screen.colors.background);  // first two columns: no shadow
  EXPECT_EQ(screen.AttrAt(11, 2), screen.colors.background);  // beside the top row
}

TEST_F(ScreenTest, ClosingRestoresBytesAndAttributes) {
  DrawBackground(screen);
  std::vector<std::string> rows;
  std::vector<Attr> attrs;
  for (int row = 1; row <= 25; ++row) {
    rows.push_back(screen.RowText(row));
    for (int col = 1; col <= 80; ++col) attrs.push_back(screen.AttrAt(col, row));
  }
  ASSERT_TRUE(screen.OpenWindow(Rect{2, 3, 40, 12}, "One"));
  ASSERT_TRUE(screen.OpenWindow(Rect{20, 6, 78, 24}, "Two"));
  screen.Write(25, 10, "inside two", screen.colors.highlight);
  screen.CloseWindow();
  screen.CloseWindow();
  EXPECT_EQ(screen.WindowCount(), 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screen.RowText(row), rows[row - 1]) << "row " << row;
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(screen.AttrAt(col, row), attrs[(row - 1) * 80 + col - 1]) << col << "," << row;
  }
}

TEST_F(ScreenTest, AtMostTenWindowsAndTheMostRecentClosesFirst) {
  for (int i = 0; i < Screen::kMaxWindows; ++i)
    ASSERT_TRUE(screen.OpenWindow(Rect{1 + i, 1 + i, 20 + i, 5 + i}, std::to_string(i)));
  EXPECT_FALSE(screen.OpenWindow(Rect{40, 10, 60, 15}));
  EXPECT_EQ(screen.WindowCount(), 10);
  screen.CloseWindow();
  // Window 8 (columns 9..28, rows 9..13) is on top again: its title is whole.
  EXPECT_EQ(Text(20, 9, 5), "[ 8 ]");
}

TEST_F(ScreenTest, WritesGoIntoTheWindowThatHoldsThePosition) {
  DrawBackground(screen);
  ASSERT_TRUE(screen.OpenWindow(Rect{10, 5, 30, 10}));
  screen.Write(28, 7, "abcdefgh", screen.colors.normal);  // crosses the right frame
  EXPECT_EQ(Text(28, 7, 8), "abcdefgh");
  EXPECT_EQ(screen.AttrAt(31, 7), screen.colors.shadow);  // under the shadow: darkened
  EXPECT_EQ(screen.AttrAt(33, 7), screen.colors.normal);
  screen.CloseWindow();
  // The part inside the window went with it; the part outside stays on the background.
  EXPECT_EQ(Text(28, 7, 8), kShade + kShade + kShade + "defgh");
  EXPECT_EQ(screen.AttrAt(31, 7), screen.colors.normal);
}

TEST_F(ScreenTest, WritesOutsideTheScreenAreCut) {
  screen.Write(78, 25, "wxyz", screen.colors.normal);
  screen.Write(-1, 1, "abc", screen.colors.normal);
  screen.Write(1, 26, "lost", screen.colors.normal);
  EXPECT_EQ(Text(78, 25, 3), "wxy");
  EXPECT_EQ(Text(1, 1, 2), "c ");
}

TEST_F(ScreenTest, EveryByteComesBackAsWritten) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (int i = 0; i < 4; ++i) screen.Write(1, 1 + i, all.substr(64 * i, 64), screen.colors.normal);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Text(1, 1 + i, 64), all.substr(64 * i, 64));
}

// Terminal input as xterm sends it, and the kit's key code for it.
struct InputCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class ScreenInputTest : public KitTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ScreenInputTest, MapsToKitKeys) {
  StartScreen(GetParam().bytes);
  for (int expected : GetParam().keys) EXPECT_EQ(screen.ReadKey(), expected);
  // The input is used up and closed: the terminal went away.
  try {
    screen.ReadKey();
    ADD_FAILURE() << "a key after the end of the input";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.code, 128 + SIGHUP);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScreenInputTest,
    ::testing::Values(
        InputCase{"Enter", "\r", {kKeyEnter}},
        InputCase{"EscAlone", "\x1b", {kKeyEsc}},
        InputCase{"AltZ", "\x1bz", {kKeyAltZ}},
        InputCase{"AltUpperCaseA", "\x1b" "A", {AltKey('a')}},
        InputCase{"EscThenEnter", "\x1b\r", {kKeyEsc, kKeyEnter}},
        InputCase{"FunctionKeys", "\x1bOP\x1bOQ\x1bOR\x1bOS", {kKeyF1, kKeyF2, kKeyF3, kKeyF4}},
        InputCase{"Arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
        InputCase{"Editing", "\x1b[2~\x1b[3~\x7f", {kKeyIns, kKeyDel, kKeyBackspace}},
        InputCase{"Pages", "\x1b[5~\x1b[6~\x1bOH\x1bOF", {kKeyPgUp, kKeyPgDn, kKeyHome, kKeyEnd}},
        InputCase{"Letters", "aZ9 ", {'a', 'Z', '9', kKeySpace}},
        // A typed character outside ASCII is its code page 437 byte, never an extended key.
        InputCase{"Cp437Characters", "\xc3\xa9\xc3\x84", {kKeyChar + 130, kKeyChar + 142}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AltKeyTest, ScanCodesOfTheLetterKeys) {
  EXPECT_EQ(AltKey('z'), kKeyAltZ);
  EXPECT_EQ(AltKey('Q'), 16 + 128);
  EXPECT_EQ(AltKey('a'), 30 + 128);
  EXPECT_EQ(AltKey('m'), 50 + 128);
  EXPECT_EQ(AltKey('1'), kKeyNone);
}

TEST_F(ScreenTest, EveryKeyGoesThroughTheHook) {
  std::vector<int> seen;
  screen.SetKeyHook([&](int key) {
    seen.push_back(key);
    return key == kKeyAltZ ? kKeyF10 : key;
  });
  Keys({'x', kKeyAltZ});
  EXPECT_EQ(screen.ReadKey(), 'x');
  EXPECT_EQ(screen.ReadKey(), kKeyF10);
  EXPECT_EQ(seen, (std::vector<int>{'x', kKeyAltZ}));
}

TEST_F(ScreenTest, TerminationSignalEndsTheWaitForAKey) {
  raise(SIGTERM);
  try {
    screen.ReadKey();
    ADD_FAILURE() << "ReadKey returned after SIGTERM";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.code, 128 + SIGTERM);
  }
}

TEST_F(ScreenTest, WaitWithTimeLimitGivesNoKey) {
  StopScreen();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // input that stays open and silent
  FILE* in = fdopen(fds[0], "r");
  FILE* out = fopen("/dev/null", "w");
  ScreenOptions o;
  o.terminalType = "xterm";
  o.input = in;
  o.output = out;
  ASSERT_TRUE(screen.Start(o));
  EXPECT_EQ(screen.ReadKeyFor(30), kKeyNone);
  ASSERT_EQ(write(fds[1], "q", 1), 1);
  EXPECT_EQ(screen.ReadKeyFor(1000), 'q');
  screen.End();
  fclose(in);
  fclose(out);
  close(fds[1]);
}

}  // namespace
}  // namespace olvex::test
