// The TIC reader: keywords as whole first words in any letter case, values trimmed and cut,
// the last value of a keyword winning, every line end, a TIC as HTick writes it, and the
// check of names that came from another system.
#include <gtest/gtest.h>

#include "filemgr/tic.h"
#include "filemgr_fixture.h"

namespace olvex::test {
namespace {

// Feeds TIC text to the parser and checks the resulting TicInfo field by field. Most tests go
// through Parse, which starts from a fresh TicInfo, so a field whose keyword is absent shows its
// default. The test for clearing leftovers calls ParseTic on a filled struct instead, and the
// fixture test reads real files through ReadTic. The last test checks IsSafeTicName alone, with a
// table of names and expected answers.
TicInfo Parse(const std::string& text) {
  TicInfo tic;
  // The parser takes bytes and a length, not a terminated string; the cast changes only how the
  // characters are viewed.
  ParseTic({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, tic);
  return tic;
}

TEST(TicReader, ReadsATicAsHTickWritesIt) {
  const TicInfo tic = Parse(
      "Created by HTick\r\n"
      "File hello.txt\r\n"
      "Area TESTAREA\r\n"
      "Areadesc Test file area\r\n"
      "Desc A test file\r\n"
      "From 2:280/2\r\n"
      "To 2:280/1\r\n"
      "Origin 2:280/2\r\n"
      "Size 17\r\n"
      "Crc 409109CB\r\n"
      "Path 2:280/2 1797808985 Sun Dec 20 23:23:05 2026 UTC htick/lnx 1.9 2023-01-05\r\n"
      "Seenby 2:280/1\r\n"
      "Seenby 2:280/2\r\n"
      "Pw SECRET\r\n");
  EXPECT_EQ(tic.area, "TESTAREA");  // "Areadesc" is a keyword of its own, not "Area"
  // File names come out in upper case, while the description on the next line keeps its case.
  EXPECT_EQ(tic.file, "HELLO.TXT");
  EXPECT_EQ(tic.desc, "A test file");
  EXPECT_EQ(tic.from, (NetAddress{2, 280, 2, 0}));
  EXPECT_EQ(tic.origin, (NetAddress{2, 280, 2, 0}));
  // The text has no Source line, so the address stays all zero; Replaces, Release and Date stay
  // empty for the same reason.
  EXPECT_EQ(tic.source, NetAddress{});
  EXPECT_EQ(tic.size, 17);
  EXPECT_EQ(tic.crc, "409109CB");
  EXPECT_EQ(tic.pw, "SECRET");
  EXPECT_EQ(tic.replaces, "");
  EXPECT_EQ(tic.release, "");
  EXPECT_EQ(tic.date, "");
}

TEST(TicReader, KeywordsAreWholeFirstWordsInAnyCase) {
  const TicInfo tic = Parse(
      "area lower\n"
      "AREADESC replaces nothing\n"
      "Areas NOTTHISONE\n"
      "REPLACES old.zip\n"
      "release 1.2 beta\n"
      "rEpLaCeS   newer.zip   \n"   // the last value wins, blanks trimmed
      "Filename NOT.THIS\n"
      "file\tTabbed.ZIP\n"
      "PWD nope\n"
      "pw s3cr3t\n"
      "crc 00abcdef\n"
      "Date 1797808985\n"
      "SIZE 12x\n"                  // not a number: 0
      "Source 1:2/3.4\n"
      "  Desc not a keyword: the line starts with a blank\n");
  EXPECT_EQ(tic.area, "LOWER");
  EXPECT_EQ(tic.replaces, "newer.zip");  // kept as written
  EXPECT_EQ(tic.release, "1.2 beta");
  EXPECT_EQ(tic.file, "TABBED.ZIP");
  // Area, file, password and CRC are folded to upper case; the Replaces and Release values above
  // are not.
  EXPECT_EQ(tic.pw, "S3CR3T");
  EXPECT_EQ(tic.crc, "00ABCDEF");
  EXPECT_EQ(tic.date, "1797808985");
  EXPECT_EQ(tic.size, 0);
  EXPECT_EQ(tic.source, (NetAddress{1, 2, 3, 4}));
  EXPECT_EQ(tic.desc, "");
}

TEST(TicReader, EveryLineEndAndAMissingLastLineEnd) {
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    // The doubled line end puts an empty line before Desc, which must be skipped without ending
    // the read.
    const TicInfo tic = Parse("Area A" + eol + "File B" + eol + "" + eol + "Desc C");
    EXPECT_EQ(tic.area, "A");
    EXPECT_EQ(tic.file, "B");
    EXPECT_EQ(tic.desc, "C");
  }
}

TEST(TicReader, ValuesAreCutToTheirFieldsAndLinesTo255Characters) {
  const TicInfo tic = Parse("Area " + std::string(30, 'a') + "\nPw " + std::string(25, 'p') +
                            "\nDesc " + std::string(300, 'd') + "\nFile " + std::string(200, 'f') +
                            "\nCrc " + std::string(40, '1') + "\n");
  EXPECT_EQ(tic.area, std::string(20, 'A'));
  EXPECT_EQ(tic.pw, std::string(20, 'P'));
  // "Desc " takes 5 of the 255 characters, which leaves 250 of the 300 for the value.
  EXPECT_EQ(tic.desc, std::string(250, 'd'));  // the line is read up to 255 characters
  // This line has only 205 characters, so the cut to 128 comes from the field and not from the
  // line limit.
  EXPECT_EQ(tic.file, std::string(128, 'F'));
  EXPECT_EQ(tic.crc, std::string(28, '1'));
}

TEST(TicReader, AddressesMayCarryADomainAndLackParts) {
  const TicInfo tic = Parse("From 2:280/2.1@fidonet\nOrigin 280/5\nSource garbage\n");
  EXPECT_EQ(tic.from, (NetAddress{2, 280, 2, 1}));
  // "280/5" gives net 280 and node 5; zone and point stay 0.
  EXPECT_EQ(tic.origin, (NetAddress{0, 280, 5, 0}));  // missing parts from the zero address
  EXPECT_EQ(tic.source, (NetAddress{}));
}

TEST(TicReader, ClearsWhatAnEarlierReadLeft) {
  TicInfo tic;
  tic.area = "OLD";
  // The text below has no Size or Area line, so these values can vanish only if the parser resets
  // the struct first.
  tic.size = 5;
  const std::string text = "File x\n";
  ParseTic({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, tic);
  EXPECT_EQ(tic.area, "");
  EXPECT_EQ(tic.size, 0);
  EXPECT_EQ(tic.file, "X");
}

class TicFileTest : public FileManagerTest {};

TEST_F(TicFileTest, ReadsAFileAndAnswersFalseForOneThatCannotBeOpened) {
  WriteBytes(tmp / "work/abc.tic", "Area NODEDIFF\r\nFile nodediff.a12\r\n");
  TicInfo tic;
  tic.area = "LEFT";
  EXPECT_TRUE(ReadTic(tmp / "work/abc.tic", tic));
  EXPECT_EQ(tic.area, "NODEDIFF");
  EXPECT_EQ(tic.file, "NODEDIFF.A12");
  EXPECT_FALSE(ReadTic(tmp / "work/missing.tic", tic));
  // A failed open also clears the struct, so the area of the previous read does not linger.
  EXPECT_EQ(tic.area, "");
}

TEST(TicNames, OnlyPlainNamesWithoutDotDotOrControlCharactersAreSafe) {
  // The name with a NUL inside needs its explicit length of 5; built from the bare literal, the
  // string would stop at "nul" and the control character would never be tested.
  const std::pair<std::string, bool> cases[] = {
      {"HELLO.TXT", true},       {"hello world.zip", true}, {"a.b.c", true},
      {"", false},               {".", false},              {"..", false},
      {"../etc/passwd", false},  {"sub/file", false},       {"sub\\file", false},
      {"C:FILE.ZIP", false},     {"x..y", false},           {"bell\a.zip", false},
      {"tab\t.zip", false},      {"del\x7f", false},        {std::string("nul\0x", 5), false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(IsSafeTicName(name), safe) << name;
}

}  // namespace
}  // namespace olvex::test
