// Line lists: cutting texts into entries, word wrapping and reading text files.
#include "msgbase/lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "config/output.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

using test::ScopedCwd;
using test::TempDir;
using test::WriteBytes;

// Only size and hard return are compared, so a test that also cares about the characters has to
// check them itself.
struct Piece {
  size_t size;
  bool hardReturn;
};

// The size check is an ASSERT because the loop indexes list by want's positions. A failed ASSERT
// leaves only this helper, so the calling test carries on after it.
void ExpectPieces(const LineList& list, const std::vector<Piece>& want) {
  ASSERT_EQ(list.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(list[i].text.size(), want[i].size) << "entry " << i;
    EXPECT_EQ(list[i].hardReturn, want[i].hardReturn) << "entry " << i;
  }
}

TEST(AppendLine, CutsIntoEntriesOfAtMostHundred) {
  struct Case {
    size_t length;
    bool hardReturn;
    std::vector<Piece> want;
  };
  // Only the last entry of a text takes the run's hardReturn, and the entries cut before it are
  // false even when the setting is true. 255 characters give 100, 100 and 55, with the flag on the
  // 55.
  const Case cases[] = {
      {0, true, {{0, true}}},  // an empty text still makes an entry
      {0, false, {{0, false}}},
      {100, true, {{100, true}}},
      {101, true, {{100, false}, {1, true}}},
      {101, false, {{100, false}, {1, false}}},
      {255, true, {{100, false}, {100, false}, {55, true}}},
  };
  for (const Case& c : cases) {
    olvex::MessageRun run;
    run.hardReturn = c.hardReturn;
    LineList list;
    std::string text;
    // The letters repeat every 26, which does not divide 100, so the entries of the long text
    // start differently ('a', 'w', 's'). Swapped or repeated entries would therefore show up in
    // joined.
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    AppendLine(run, list, text);
    SCOPED_TRACE(c.length);
    ExpectPieces(list, c.want);
    std::string joined;
    for (const auto& l : list) joined += l.text;
    EXPECT_EQ(joined, text);
  }
}

TEST(AppendLine, EveryEntryTakesTheExpandSetting) {
  olvex::MessageRun run;
  run.expand = false;
  LineList list;
  // 150 characters make two entries, and both must carry the false setting. They keep it when
  // run.expand changes afterwards.
  AppendLine(run, list, std::string(150, 'x'));
  run.expand = true;
  AppendLine(run, list, "y");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list[0].expand);
  EXPECT_FALSE(list[1].expand);
  EXPECT_TRUE(list[2].expand);
}

TEST(PrependLine, PutsTheEntriesInFront) {
  olvex::MessageRun run;
  LineList list;
  AppendLine(run, list, "body");
  // The 120 characters are cut as in AppendLine, and the pieces must stand in front in reading
  // order, 100 before 20. Inserting them one by one at the front would reverse them.
  PrependLine(run, list, std::string(120, 'k'));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].text, std::string(100, 'k'));
  EXPECT_FALSE(list[0].hardReturn);
  EXPECT_EQ(list[1].text, std::string(20, 'k'));
  EXPECT_TRUE(list[1].hardReturn);
  EXPECT_EQ(list[2].text, "body");
}

// A text of n characters 'a' with the given characters placed at 1-based positions.
std::string TextWith(size_t n, std::initializer_list<std::pair<size_t, char>> marks) {
  // Positions must lie in 1..n, since pos - 1 indexes the string without a check.
  std::string s(n, 'a');
  for (auto [pos, c] : marks) s[pos - 1] = c;
  return s;
}

TEST(AppendWrapped, BreakPositions) {
  struct Case {
    const char* what;
    std::string text;
    int indent;
    std::vector<std::string> want;
  };
  // A line breaks after the highest blank or punctuation mark at positions 55 to 70, otherwise
  // after 70. With marks at 58, 63 and 75 the first line ends at 63, and the remaining 17
  // characters hold the old position 75 at position 12. The indent goes in front of continuations
  // only, never the first line.
  const Case cases[] = {
      {"no break character: cut after 70", TextWith(71, {}), 4,
       {std::string(70, 'a'), "    a"}},
      {"break character at 54 only does not count", TextWith(71, {{54, ' '}}), 0,
       {TextWith(70, {{54, ' '}}), "a"}},
      {"blank at 55 only: cut after 55", TextWith(71, {{55, ' '}}), 2,
       {TextWith(55, {{55, ' '}}), "  " + std::string(16, 'a')}},
      {"highest break character wins", TextWith(80, {{58, ' '}, {63, ','}, {75, ' '}}), 0,
       {TextWith(63, {{58, ' '}, {63, ','}}), TextWith(17, {{12, ' '}})}},
      {"each break character", TextWith(72, {{66, ';'}}), 0,
       {TextWith(66, {{66, ';'}}), "aaaaaa"}},
      {"colon", TextWith(72, {{69, ':'}}), 0, {TextWith(69, {{69, ':'}}), "aaa"}},
      {"period at 70", TextWith(72, {{70, '.'}}), 0, {TextWith(70, {{70, '.'}}), "aa"}},
      {"seventy characters stay one line", TextWith(70, {}), 8, {std::string(70, 'a')}},
      {"empty text appends nothing", "", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    olvex::MessageRun run;
    LineList list;
    AppendWrapped(run, list, c.text, c.indent);
    ASSERT_EQ(list.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(list[i].text, c.want[i]) << "line " << i;
      EXPECT_TRUE(list[i].hardReturn);
    }
  }
}

TEST(AppendWrapped, ContinuationsStartWithTheIndentOnly) {
  // Runs of blanks at every break: continuations must not keep them.
  std::string text;
  // Words are followed by five blanks, or by a comma and two blanks when w is divisible by 3, so
  // breaks can fall after a comma as well as inside a run of blanks.
  for (int w = 0; w < 40; ++w) text += "word" + std::to_string(w) + (w % 3 ? "     " : ",  ");
  for (int indent : {0, 5, 20}) {
    olvex::MessageRun run;
    LineList list;
    AppendWrapped(run, list, text, indent);
    ASSERT_GT(list.size(), 2u);
    std::string words;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string& t = list[i].text;
      EXPECT_LE(t.size(), 70u) << "line " << i;
      if (i > 0) {
        // This guards t[indent] below and also rejects a continuation that holds nothing but its
        // indent.
        ASSERT_GT(t.size(), static_cast<size_t>(indent));
        EXPECT_EQ(t.substr(0, indent), std::string(indent, ' ')) << "line " << i;
        EXPECT_NE(t[indent], ' ') << "line " << i << " indent " << indent;
      }
      // The lines are joined with a blank and then compared word by word, so dropped blanks do not
      // matter, but a word split across two lines would show as a mismatch.
      words += t + " ";
    }
    // No character of the text is lost.
    std::istringstream a(text), b(words);
    std::string wa, wb;
    while (a >> wa) {
      ASSERT_TRUE(static_cast<bool>(b >> wb));
      EXPECT_EQ(wa, wb);
    }
    // Nothing may be left over either, which would mean that some words were written twice.
    EXPECT_FALSE(static_cast<bool>(b >> wb));
  }
}

TEST(AppendWrapped, SetsTheHardReturnSetting) {
  olvex::MessageRun run;
  // AppendWrapped sets the run's flag to true and leaves it so. A caller that wants soft ends
  // afterwards has to set it again.
  run.hardReturn = false;
  LineList list;
  AppendWrapped(run, list, "short", 0);
  EXPECT_TRUE(run.hardReturn);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].hardReturn);
}

// An all-blank string is handled apart because substr at npos would throw.
std::string TrimFront(const std::string& s) {
  const size_t p = s.find_first_not_of(' ');
  return p == std::string::npos ? std::string() : s.substr(p);
}

TEST(AppendWrapped, LargeIndentsStillEnd) {
  // Indents from 55 up would otherwise put the break inside the indent again and again.
  for (int indent : {55, 60, 69, 70, 83}) {
    SCOPED_TRACE(indent);
    olvex::MessageRun run;
    LineList list;
    // The text breaks after its blank at position 61, leaving 50 characters 'b' for the
    // continuations. An indent of 70 or 83 would leave them no room at all within 70 characters.
    AppendWrapped(run, list, std::string(60, 'a') + " " + std::string(50, 'b'), indent);
    ASSERT_LT(list.size(), 200u);
    std::string rest;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_LE(list[i].text.size(), 70u);
      // Leading blanks are stripped, so the test leaves open how much of a large indent is kept
      // and checks only that every 'b' arrives once.
      if (i > 0) rest += TrimFront(list[i].text);
    }
    EXPECT_EQ(list[0].text, std::string(60, 'a') + " ");
    EXPECT_EQ(rest, std::string(50, 'b'));
  }
}

// Each test gets its own empty work and configuration directories and a string stream as the
// screen, so messages can be read back.
class ReadTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.cfg.SetSwitch(kSwScreenOutput, true);
    run.screen = &screen;
    run.configDir = config.path() + "/";
  }
  TempDir work, config;
  olvex::MessageRun run;
  std::ostringstream screen;
};

TEST_F(ReadTextFileTest, LineEndsAndLongLines) {
  const std::string longLine(300, 'L');
  WriteBytes(work / "t.txt", "one\r\ntwo\nthree\rfour\r\n\r\n" + longLine + "\nlast");
  LineList list;
  // Set to false so that the check after the call shows the reader switching expand on.
  run.expand = false;
  ReadTextFile(run, list, work / "t.txt");
  EXPECT_TRUE(run.expand);
  std::vector<std::string> texts;
  for (const auto& l : list) texts.push_back(l.text);
  // CR LF, a lone LF and a lone CR each end one line, and the last line needs no end. A line keeps
  // its first 255 characters: the 300 become 100, 100 and 55, and the other 45 are dropped.
  const std::vector<std::string> want = {"one", "two", "three", "four", "",
                                         std::string(100, 'L'), std::string(100, 'L'),
                                         std::string(55, 'L'), "last"};
  EXPECT_EQ(texts, want);
}

TEST_F(ReadTextFileTest, KeepsTheCallersHardReturnSettingAndAppends) {
  WriteBytes(work / "t.txt", "a\r\nb\r\n");
  LineList list;
  AppendLine(run, list, "before");
  // Changed after "before" was added, so only the entries read from the file are to take the soft
  // setting.
  run.hardReturn = false;
  ReadTextFile(run, list, work / "t.txt");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].text, "before");
  EXPECT_EQ(list[2].text, "b");
  EXPECT_FALSE(list[2].hardReturn);
}

TEST_F(ReadTextFileTest, CrLfAcrossTheBufferEdgeIsOneLineEnd) {
  // The CR is the last byte of the first 51200-byte read, its LF the first of the next.
  std::string bytes(51199, 'x');
  bytes += "\r\nnext\r\n";
  WriteBytes(work / "big.txt", bytes);
  LineList list;
  ReadTextFile(run, list, work / "big.txt");
  // If the LF were taken as a line end of its own, an empty entry would follow the long line and
  // make five.
  ASSERT_EQ(list.size(), 4u);  // 255 characters in three entries, then "next"
  EXPECT_EQ(list[2].text.size(), 55u);
  EXPECT_EQ(list[3].text, "next");
}

TEST_F(ReadTextFileTest, CtrlZEndsTheText) {
  // The 0x1A byte comes after a finished line, so a single entry shows that it does not become
  // text itself.
  WriteBytes(work / "dos.txt", "text\r\n\x1a");
  LineList list;
  ReadTextFile(run, list, work / "dos.txt");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text, "text");
}

// Unlike AppendLine with an empty text, a file without bytes must not add an empty entry.
TEST_F(ReadTextFileTest, EmptyFileGivesNoLines) {
  WriteBytes(work / "empty.txt", "");
  LineList list;
  ReadTextFile(run, list, work / "empty.txt");
  EXPECT_TRUE(list.empty());
}

TEST_F(ReadTextFileTest, FallsBackToTheConfigurationDirectory) {
  WriteBytes(config / "WELCOME.TXT", "from config\r\n");
  // The current directory is the empty work directory, so the bare name can be found only through
  // run.configDir.
  ScopedCwd cwd(work.path());
  LineList list;
  ReadTextFile(run, list, "WELCOME.TXT");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text, "from config");
}

TEST_F(ReadTextFileTest, MissingEverywhereIsError9WithTheNameTriedLast) {
  ScopedCwd cwd(work.path());
  LineList list;
  try {
    ReadTextFile(run, list, "NOWHERE.TXT");
    FAIL() << "no error";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.code, 9);
  }
  // The error must leave the caller's list untouched.
  EXPECT_TRUE(list.empty());
  // The message names the path in the configuration directory, not the bare name that was passed
  // in.
  EXPECT_NE(screen.str().find("Could not open " + config.path() + "/NOWHERE.TXT."),
            std::string::npos)
      << screen.str();
  EXPECT_TRUE(run.textBuffer.empty());
}

TEST_F(ReadTextFileTest, TextBufferIsHeldOnlyWhileReading) {
  run.opts.runSet.Add(kMemDebug);
  WriteBytes(work / "t.txt", "x\n");
  LineList list;
  ReadTextFile(run, list, work / "t.txt");
  EXPECT_TRUE(run.textBuffer.empty());
  EXPECT_NE(screen.str().find("* 51200 bytes reserved for textbuffer\n"), std::string::npos)
      << screen.str();
  EXPECT_NE(screen.str().find("* TextBuffer released\n"), std::string::npos);

  // A reader holding the buffer keeps it across a nested text file read.
  EXPECT_EQ(AcquireTextBuffer(run), 51200u);
  // The marker shows whether the nested read writes into the holder's buffer: reading "x\n" into
  // it would replace the 'Q'.
  run.textBuffer[0] = 'Q';
  ReadTextFile(run, list, work / "t.txt");
  ASSERT_EQ(run.textBuffer.size(), 51200u);
  EXPECT_EQ(run.textBuffer[0], 'Q');
  // The nested read has not released the buffer, so the holder does it.
  ReleaseTextBuffer(run);
  EXPECT_TRUE(run.textBuffer.empty());
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
}  // namespace olvex
