// BBS log files: the line reader, the marker search and the pattern language.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/output.h"
#include "mail/bbslog.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

std::vector<std::string> AllLines(LogReader& log) {
  std::vector<std::string> lines;
  for (std::string line; log.ReadLine(line);) lines.push_back(line);
  return lines;
}

TEST(LogReader, LineEndsOfEveryKindAndALastLineWithoutOne) {
  std::vector<char> buffer(1024);
  LogReader log(buffer);
  const std::string text = "one\r\ntwo\nthree\rfour\r\r\n\nfive\x1A six";
  log.OpenText(text);
  EXPECT_EQ(AllLines(log),
            (std::vector<std::string>{"one", "two", "three", "four", "", "", "five\x1A six"}));
  std::string line = "stale";
  EXPECT_FALSE(log.ReadLine(line));
  EXPECT_EQ(line, "");
}

TEST(LogReader, LongLinesAreCutAndLineEndsAcrossReadsKeepTheirPairs) {
  std::vector<char> buffer(1024);
  LogReader log(buffer);
  // A CR as the last byte of one read and its LF as the first of the next; a line longer
  // than the buffer.
  std::string text = std::string(1023, 'a') + "\r\nnext\n" + std::string(3000, 'b') + "\nlast";
  log.OpenText(text);
  EXPECT_EQ(AllLines(log), (std::vector<std::string>{std::string(255, 'a'), "next",
                                                     std::string(255, 'b'), "last"}));
}

TEST(LogReader, ReadsAFile) {
  test::TempDir tmp;
  test::WriteBytes(tmp / "RA.LOG", "+ 09:00:00  first\r\n+ 09:00:01  second\r\n");
  std::vector<char> buffer(4096);
  LogReader log(buffer);
  EXPECT_FALSE(log.Open(tmp / "MISSING.LOG"));
  ASSERT_TRUE(log.Open(tmp / "RA.LOG"));
  EXPECT_EQ(AllLines(log), (std::vector<std::string>{"+ 09:00:00  first", "+ 09:00:01  second"}));
}

// The lines behind position p, read with a fresh start at p.
std::vector<std::string> LinesFrom(LogReader& log, const LogPosition& p) {
  EXPECT_TRUE(log.Seek(p));
  return AllLines(log);
}

TEST(LogReader, CountsMarkerLinesAndGoesOnBehindTheLast) {
  std::vector<char> buffer(1024);
  LogReader log(buffer);
  const struct {
    std::string text;
    int count;
    std::vector<std::string> behind;
  } cases[] = {
      {"a\r\nb\r\n", 0, {"a", "b"}},  // no marker: from the start
      {"a\r\n+ 1  OLVEX Welcome\r\nb\r\nOLVEX Welcome OLVEX Welcome\r\nc\r\n", 2, {"c"}},
      {"a\nOLVEX Welcome", 1, {}},     // the marker is the last line, without a line end
      {"OLVEX Welcome\r", 1, {}},
      {"OLVEX Welcome\r\n", 1, {}},
      {"OLVEX Welcom\ne\r\nx\n", 0, {"OLVEX Welcom", "e", "x"}},  // cut by a line end
      {"olvex welcome\nx\n", 0, {"olvex welcome", "x"}},          // case counts
      // Within the first 255 characters of its line, or not at all.
      {std::string(242, '.') + "OLVEX Welcome\nx", 1, {"x"}},
      {std::string(243, '.') + "OLVEX Welcome\nx", 0, {std::string(243, '.') + "OLVEX Welcom", "x"}},
      // A marker that straddles two reads of the buffer.
      {std::string(1015, '.') + "\nOLVEX Welcome\nafter\n", 1, {"after"}},
      // A marker line whose CR ends one read and whose LF begins the next.
      {std::string(1009, '.') + "\nOLVEX Welcome\r\nafter\n", 1, {"after"}},
      // A marker line that runs on through several reads.
      {"OLVEX Welcome" + std::string(5000, '.') + "\nafter\n", 1, {"after"}},
  };
  for (const auto& c : cases) {
    log.OpenText(c.text);
    LogPosition after;
    EXPECT_EQ(log.CountLinesContaining("OLVEX Welcome", after), c.count) << c.text.substr(0, 40);
    std::string line;
    EXPECT_FALSE(log.ReadLine(line)) << "the count leaves the reader at the end";
    EXPECT_EQ(LinesFrom(log, after), c.behind) << c.text.substr(0, 40);
  }
}

TEST(LogReader, MarkerSearchAgreesWithReadingLineByLine) {
  // Random logs made of a few pieces, read with a small buffer so that lines, line ends and
  // markers fall on every boundary; the count and the lines behind the last marker must be
  // what reading line by line gives. The markers are searched by their rarest character: a
  // capital inside, the last character, the first of a text without capitals.
  std::mt19937 random(20);
  std::vector<char> buffer(1024);
  LogReader log(buffer);
  for (const std::string marker : {"OLVEX Thanks", "mark Z", "a:a"}) {
    const std::vector<std::string> pieces = {marker, marker.substr(0, 3), marker.substr(3),
                                             "\r", "\n", "\r\n", "x", "a", "  ",
                                             std::string(120, '-')};
    for (int round = 0; round < 300; ++round) {
      std::string text;
      const int n = static_cast<int>(random() % 400);
      for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];

      log.OpenText(text);
      const std::vector<std::string> lines = AllLines(log);
      int want = 0;
      size_t lastMarker = 0;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(marker) != std::string::npos) {
          ++want;
          lastMarker = i + 1;
        }
      }
      const std::vector<std::string> behind(lines.begin() + static_cast<long>(lastMarker),
                                            lines.end());
      LogPosition after;
      ASSERT_EQ(log.CountLinesContaining(marker, after), want) << marker << ", round " << round;
      ASSERT_EQ(LinesFrom(log, after), behind) << marker << ", round " << round;
    }
  }
}

TEST(PatternKey, TextBetweenTheFirstTwoQuotes) {
  std::string key;
  ASSERT_TRUE(PatternKey("!12*' on-line at'", key));
  EXPECT_EQ(key, " on-line at");
  ASSERT_TRUE(PatternKey("!12'Upload\"@#;!19@'('$')'", key));
  EXPECT_EQ(key, "Upload\"@#;!19@");
  ASSERT_TRUE(PatternKey("''", key));
  EXPECT_EQ(key, "");
  EXPECT_FALSE(PatternKey("!12 on-line", key));
  EXPECT_FALSE(PatternKey("!12'User off-line", key));
}

class PatternTest : public ::testing::Test {
 protected:
  ConfigRun run;
  std::ostringstream screen;
  std::vector<char> buffer = std::vector<char>(1024);
  LogReader log{buffer};
  std::string following;  // the lines of the log behind the matched line

  void SetUp() override { run.screen = &screen; }
  LogReader& Log() {
    log.OpenText(following);
    return log;
  }
};

TEST_F(PatternTest, MatchLine) {
  const struct {
    const char* pattern;
    std::string line;
    std::string following;
    bool match;
  } cases[] = {
      {"!12'User off-line'", "+ 09:10:00  User off-line", "", true},
      {"!12'User off-line'", "+ 09:10:00  User off-line after 5 minutes", "", true},
      {"!12'User off-line'", "+ 09:10:00  user off-line", "", false},  // case counts
      {"!12'User off-line'", "+ 09:10:00  User off", "", false},       // the line ends first
      {"!99''", "short", "", true},                  // "!" removes what there is
      {"'A'~'B'", "AX", "", true},                   // "~" ends the pattern where it stands
      {"'abc", "abc~", "", false},                   // the literal took the end marker
      {"@'off'", "  word   off line", "", false},    // "@" trims, then drops one word and a blank
      {"@' off'", "  word off line", "", false},
      {"@'off'", "  word off line", "", true},
      {"@@", "oneword", "", true},                   // no blank: the whole rest goes
      {"'A';'B'", "A", "Bee\r\nsee", true},          // ";" reads the next line of the log
      {"'A';'B'", "A", "", false},                   // at the end of the log: an empty line
      {"'A';", "A", "", true},
      {"'A'*", "A", "", false},                      // elements of the other matchers fail
      {"'A'#", "A b", "", false},
      {"'A'$", "A1", "", false},
      {"'A'x", "A", "", false},                      // any other character fails
  };
  for (const auto& c : cases) {
    following = c.following;
    EXPECT_EQ(MatchLine(run, c.line, c.pattern, Log()), c.match) << c.pattern << " on " << c.line;
  }
}

TEST_F(PatternTest, SemicolonMovesTheReadingPosition) {
  following = "second\r\nthird\r\n";
  LogReader& l = Log();
  EXPECT_TRUE(MatchLine(run, "first", "'first';'sec'", l));
  std::string line;
  ASSERT_TRUE(l.ReadLine(line));
  EXPECT_EQ(line, "third");
}

TEST_F(PatternTest, MatchUserName) {
  const struct {
    const char* pattern;
    std::string line;
    std::string following;
    std::string user;
  } cases[] = {
      {"!12*' on-line at'", "+ 09:00:01  John Doe on-line at 14400 baud", "", "John Doe"},
      {"!12*' on-line at'", "+ 09:00:01 ", "", ""},                    // 11 characters
      {"!12*' on-line at'", "+ 09:00:01  John Doe logged in", "", ""},  // no literal: no name
      {"!12*' on-line at'", "+ 09:00:01  John Doe on-line AT", "", ""},  // then the literal fails
      {"!12*' on-line at'", "+ 09:00:01   on-line at 2400", "", ""},    // an empty name
      {"!12*", "+ 09:00:01  John Doe", "", "John Doe"},                 // "*~": the rest
      {"!12*;'at '$", "+ 09:00:01  John Doe", "at 2400", ""},           // "$" is the upload's
      {"!12*;'at '", "+ 09:00:01  John Doe", "at 2400", "John Doe"},    // "*;": the rest, then ";"
      {"*!12*' on'", "+ 09:00:01  Joe on-line", "", "+ 09:00:01  Joe"},  // "*!nn" drops "!nn"
      {"*@*' on'", "+ 09:00:01  Joe on-line", "", "+ 09:00:01  Joe"},    // "*@" drops "@"
      {"@*' on'", "+ 09:00:01  Joe on-line", "", "09:00:01  Joe"},
      {"!12*x", "+ 09:00:01  Joe", "", ""},    // "*" before another character: fails at it
      {"!12'Joe'*' on'", "+ 09:00:01  Joe Doe on-line", "", " Doe"},
  };
  for (const auto& c : cases) {
    following = c.following;
    EXPECT_EQ(MatchUserName(run, c.line, c.pattern, Log()), c.user) << c.pattern << " on " << c.line;
  }
}

TEST_F(PatternTest, MatchUpload) {
  const std::string blanks(13, ' ');
  const struct {
    std::string pattern;
    std::string line;
    std::string following;
    bool match;
    std::string name;
    int32_t size;
  } cases[] = {
      {"!05'UL '#$", "12345UL C:\\IN\\FOO.ZIP 1234", "", true, "FOO.ZIP" + blanks, 1234},
      // "#" took the blank behind the word already.
      {"!05'UL '#' '$", "12345UL C:\\IN\\FOO.ZIP 1234", "", false, "FOO.ZIP" + blanks, 0},
      // The default upload pattern: a double quote does not end a literal, so "(" fails.
      {"!12'Upload\"@#;!19@'('$')'", "+ 12:00:00  Upload\"@#;!19@(1234)", "", false,
       blanks, 0},
      {"!12'Upload '#;!12'Size '$", "+ 12:00:00  Upload /srv/in/tool.tar.gz",
       "+ 12:00:00  Size 98765 bytes", true, "tool.tar.gz" + std::string(9, ' '), 98765},
      {"'UL '#$", "UL THIS-IS-A-VERY-LONG-NAME.ZIP 5", "", true, "THIS-IS-A-VERY-LONG-", 5},
      {"'UL '#$", "UL FOO.ZIP bytes", "", true, "FOO.ZIP" + blanks, 0},   // no digits: size 0
      {"'UL '#$", "UL FOO.ZIP 99999999999", "", true, "FOO.ZIP" + blanks, 0},  // not 32-bit
      {"'UL '##$", "UL DIR\\A.ZIP B.ZIP 7", "", true, "B.ZIPA.ZIP" + std::string(10, ' '), 7},
      {"'UL '#*", "UL FOO.ZIP", "", false, "FOO.ZIP" + blanks, 0},
  };
  for (const auto& c : cases) {
    following = c.following;
    FileEntry entry{"old", "", 77, 0, 0};
    EXPECT_EQ(MatchUpload(run, c.line, c.pattern, Log(), entry), c.match) << c.pattern;
    EXPECT_EQ(entry.name, c.name) << c.pattern;
    EXPECT_EQ(entry.size, c.size) << c.pattern;
  }
}

TEST_F(PatternTest, BangWithoutTwoDigitsEndsTheRunWithError36) {
  for (const char* pattern : {"!1x'User off-line'", "'User'!1", "!"}) {
    screen.str("");
    int code = -1;
    try {
      MatchLine(run, "User off-line", pattern, Log());
    } catch (const RunEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 36) << pattern;
    EXPECT_NE(screen.str().find("Invalid on-line string definition in configuration file."),
              std::string::npos);
  }
  // Behind "*" the "!" and its two characters are dropped unread; a failing element ends the
  // match before a bad "!" further on.
  EXPECT_EQ(MatchUserName(run, "Joe on", "*!1x*' on'", Log()), "Joe");
  EXPECT_FALSE(MatchLine(run, "User", "'X'!1x", Log()));
}

}  // namespace
}  // namespace olvex
