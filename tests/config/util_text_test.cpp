// Text, number, address and CRC helpers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "config/address.h"
#include "config/files.h"
#include "config/text.h"
#include "platform/crc32.h"

namespace olvex {
namespace {

// Checks the text, number, address and CRC helpers against literal results, often from tables of
// cases. ExtractWord consumes the string it is given, so its calls build on each other, while the
// other helpers are judged by what they return. ClosestAddress and GroupText also depend on the
// configuration in a ConfigRun, which the test fills first.
TEST(ExtractWord, TakesFirstWordAfterTrimming) {
  std::string text = "  ONE TWO ";
  EXPECT_EQ(ExtractWord(text), "ONE");
  EXPECT_EQ(text, "TWO");
  EXPECT_EQ(ExtractWord(text), "TWO");
  EXPECT_EQ(text, "");
  EXPECT_EQ(ExtractWord(text), "");
}

// Three blanks separate the words, yet the second call must give "B" and not an empty word.
TEST(ExtractWord, KeepsFurtherBlanksForTheNextCall) {
  std::string text = "A   B";
  EXPECT_EQ(ExtractWord(text), "A");
  EXPECT_EQ(ExtractWord(text), "B");
  EXPECT_TRUE(text.empty());
}

TEST(TextHelpers, TrimAndCase) {
  EXPECT_EQ(TrimLeft("  a b "), "a b ");
  EXPECT_EQ(TrimRight("  a b "), "  a b");
  EXPECT_EQ(Trim("   "), "");
  // The byte 0xE4 lies outside a..z and must pass through unchanged.
  EXPECT_EQ(UpperCase("abz09\xE4_x"), "ABZ09\xE4_X");  // a..z only
  EXPECT_EQ(UnderscoresToBlanks("Joe_Sysop_"), "Joe Sysop ");
  // IntToText pads 7 with blanks to three characters, and BlanksToZeros turns these two blanks
  // into zeros.
  EXPECT_EQ(BlanksToZeros(IntToText(7, 3)), "007");
}

TEST(TextHelpers, NumbersToText) {
  EXPECT_EQ(IntToText(42, 5), "   42");
  EXPECT_EQ(IntToText(-42, 2), "-42");  // wider than asked is never cut
  EXPECT_EQ(IntToText(0, 0), "0");
  // The C library's printf would normally give 2 here, since it rounds an exact half to the even
  // digit.
  EXPECT_EQ(RealToText(2.5, 5, 0), "    3");  // half away from zero, as Str
  EXPECT_EQ(RealToText(3.14159, 6, 2), "  3.14");
  EXPECT_EQ(RealToText(-1.5, 1, 0), "-2");
}

TEST(TextToNumber, ValRules) {
  // One text is read at three widths. A value too large for 16 bits gives 0 as an int, but the
  // byte keeps its low 8 bits: -5 becomes 256 - 5 = 251, and 70000 - 273 * 256 = 112. Text that is
  // no number, or does not fit 32 bits, gives 0 everywhere.
  struct Case {
    const char* text;
    int32_t asLong;
    int16_t asInt;
    uint8_t asByte;
  } cases[] = {
      {"123", 123, 123, 123},
      {"-5", -5, -5, 251},
      {"+7", 7, 7, 7},
      {"  12", 12, 12, 12},     // leading blanks are skipped
      {"12 ", 0, 0, 0},         // trailing blanks make it no number
      {"12abc", 0, 0, 0},
      {"", 0, 0, 0},
      {"-", 0, 0, 0},
      {"x1", 0, 0, 0},
      {"70000", 70000, 0, 112},  // beyond 16 bits; the byte keeps the low 8 bits
      {"2147483647", 2147483647, 0, 255},
      {"2147483648", 0, 0, 0},
      {"-2147483648", INT32_MIN, 0, 0},
      {"99999999999999999999", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToLong(c.text), c.asLong);
    EXPECT_EQ(TextToInt(c.text), c.asInt);
    EXPECT_EQ(TextToByte(c.text), c.asByte);
  }
  EXPECT_TRUE(IsNumber("-12"));
  EXPECT_FALSE(IsNumber("1.5"));
}

TEST(Hex, FixedAndShortForms) {
  // HexText drops leading zeros but keeps one digit for zero; HexByte, HexWord and HexLong always
  // fill 2, 4 and 8 digits.
  EXPECT_EQ(HexText(0), "0");
  EXPECT_EQ(HexText(255), "FF");
  EXPECT_EQ(HexText(0x2B3C0A10), "2B3C0A10");
  EXPECT_EQ(HexText(0x00010000), "10000");
  EXPECT_EQ(HexByte(0x0A), "0A");
  EXPECT_EQ(HexWord(0xBEEF), "BEEF");
  EXPECT_EQ(HexLong(0x1F), "0000001F");
}

TEST(Extension, BothSeparatorsCount) {
  EXPECT_TRUE(HasExtension("FILE.TXT"));
  EXPECT_FALSE(HasExtension("FILE"));
  // The dot belongs to the directory DIR.X, so only the part after the last separator may be
  // searched.
  EXPECT_FALSE(HasExtension("C:\\DIR.X\\FILE"));
  EXPECT_FALSE(HasExtension("/srv/dir.x/file"));
  EXPECT_EQ(DefaultExtension("OLVEX", "CFG"), "OLVEX.CFG");
  // An extension already present stays here, whereas ForceExtension replaces it.
  EXPECT_EQ(DefaultExtension("MY.CNF", "CFG"), "MY.CNF");
  EXPECT_EQ(DefaultExtension("/etc/dir.d/olvex", "CFG"), "/etc/dir.d/olvex.CFG");
  EXPECT_EQ(ForceExtension("FILE.ZIP", "*"), "FILE.*");
  EXPECT_EQ(ForceExtension("C:\\X.Y\\FILE", "TIC"), "C:\\X.Y\\FILE.TIC");
  EXPECT_EQ(NameAfterLastSeparator("C:\\FD\\IN\\A.TIC"), "A.TIC");
  EXPECT_EQ(NameAfterLastSeparator("/srv/in/a.tic"), "a.tic");
  EXPECT_EQ(NameAfterLastSeparator("A.TIC"), "A.TIC");
}

TEST(AddBackslash, UsesTheSeparatorOfThePathsForm) {
  EXPECT_EQ(AddBackslash("C:\\FD"), "C:\\FD\\");
  // DirectoryExists differs here: it leaves a bare "C:" without a backslash.
  EXPECT_EQ(AddBackslash("C:"), "C:\\");
  EXPECT_EQ(AddBackslash("/srv/in"), "/srv/in/");
  EXPECT_EQ(AddBackslash("/srv/in/"), "/srv/in/");
  EXPECT_EQ(AddBackslash("C:\\FD\\"), "C:\\FD\\");
  // An empty path stays empty; a separator alone would turn it into the root directory.
  EXPECT_EQ(AddBackslash(""), "");
}

TEST(ParseAddress, MissingPartsComeFromTheDefault) {
  // Four different values, so a part taken from the wrong place shows up in the result.
  const NetAddress def{2, 200, 10, 4};
  // Only a part left out comes from the default. "280/1" takes zone 2 and point 4 from it, while
  // the written 0 in "2:280/1.0" stays 0.
  struct Case {
    const char* text;
    NetAddress want;
  } cases[] = {
      {"280/1", {2, 280, 1, 4}},
      {"2:280/1.0", {2, 280, 1, 0}},
      {"1:105/42.7", {1, 105, 42, 7}},
      {"3:712/0", {3, 712, 0, 4}},
      {"5", {2, 200, 5, 4}},
      {".9", {2, 200, 10, 9}},
      {"", {2, 200, 10, 4}},
      {"x:280/1", {0, 280, 1, 4}},   // a part that is not a number is 0
      {"2:abc/1", {2, 0, 1, 4}},
      {" 2:280/1 ", {2, 280, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseAddress(c.text, def), c.want);
  }
}

TEST(AddressText, PointOnlyWhenAskedAndNotZero) {
  // A point of 0 is left out even when points are asked for, as the third case shows.
  EXPECT_EQ(AddressText({2, 280, 1, 4}, true), "2:280/1.4");
  EXPECT_EQ(AddressText({2, 280, 1, 4}, false), "2:280/1");
  EXPECT_EQ(AddressText({2, 280, 1, 0}, true), "2:280/1");
  EXPECT_EQ(AddressText({-1, 0, 0, 0}, true), "-1:0/0");
  EXPECT_TRUE(AddressesDiffer({2, 280, 1, 0}, {2, 280, 1, 1}));
  EXPECT_FALSE(AddressesDiffer({2, 280, 1, 0}, {2, 280, 1, 0}));
}

TEST(ClosestAddress, BestMatchFirstWins) {
  olvex::ConfigRun run;
  run.cfg.SetAddress(1, {{2, 280, 1, 0}, 0});
  run.cfg.SetAddress(2, {{1, 105, 42, 0}, 0});
  run.cfg.SetAddress(3, {{2, 281, 5, 0}, 0});
  run.cfg.SetAddress(4, {{2, 281, 6, 0}, 0});
  run.cfg.SetAddress(5, {{2, 281, 6, 1}, 0});
  run.cfg.SetAddress(11, {{9, 9, 9, 0}, 0});  // beyond entry 10: never chosen
  // A preset number other than 0 is returned as it is: entry 7 was never filled and entry 2
  // matches exactly, yet the answer is 7.
  EXPECT_EQ(ClosestAddress(run, 7, {1, 105, 42, 0}), 7);
  EXPECT_EQ(ClosestAddress(run, 0, {1, 100, 1, 0}), 2);   // zone only
  EXPECT_EQ(ClosestAddress(run, 0, {2, 281, 9, 0}), 3);   // zone and net, first of 3 and 4
  // The points 0 and 1 both differ from 3, so entries 4 and 5 tie and the lower number wins.
  EXPECT_EQ(ClosestAddress(run, 0, {2, 281, 6, 3}), 4);   // node: the first of 4 and 5
  // Entry 11 would match exactly but is out of range, so the answer falls back to entry 1.
  EXPECT_EQ(ClosestAddress(run, 0, {9, 9, 9, 0}), 1);     // nothing scores
  // An empty entry (zone 0) is no address of ours, even for a zone-0 destination.
  EXPECT_EQ(ClosestAddress(run, 0, {0, 0, 0, 0}), 1);
}

TEST(GroupText, BlankNewAndPaddedName) {
  olvex::ConfigRun run;
  run.cfg.SetGroupName('A', "Nodelists");
  run.cfg.SetGroupName('7', std::string(30, 'x'));
  EXPECT_EQ(GroupText(run, ' '), "Undefined");
  EXPECT_EQ(GroupText(run, '\xFE'), "NEW");
  // Names are padded to 30 characters, here 9 letters and 21 blanks; the fixed words for the two
  // special letters above are not padded.
  EXPECT_EQ(GroupText(run, 'A'), "Nodelists" + std::string(21, ' '));
  EXPECT_EQ(GroupText(run, '7'), std::string(30, 'x'));
  // A group without a name gives 30 blanks, not "Undefined".
  EXPECT_EQ(GroupText(run, 'B'), std::string(30, ' '));
}

TEST(FlowText, KilobytesPerMonth) {
  // The arguments are today, the first day and the counter; the result is counter * 30 / days,
  // with at least one day.
  EXPECT_EQ(FlowText(100, 100, 10), "(  300 K)");  // since today: counter x 30
  EXPECT_EQ(FlowText(130, 100, 100), "(  100 K)");
  // Four days: 3 * 30 / 4 = 22.5.
  EXPECT_EQ(FlowText(104, 100, 3), "(   23 K)");  // 22.5 rounds up
  EXPECT_EQ(FlowText(100, 100, 0), "(No flow)");
  EXPECT_EQ(FlowText(90, 100, 5), "(  150 K)");   // a start in the future counts as 1 day
  EXPECT_EQ(FlowText(100, 100, -4), "(No flow)");
}

TEST(RecipientText, LettersInBitOrder) {
  const NetAddress a{2, 280, 1, 3};
  EXPECT_EQ(RecipientText("Joe", a, 0), "Joe,2:280/1.3;");
  // An empty name is replaced by "Sysop", and the point 0 is left out of the address.
  EXPECT_EQ(RecipientText("", {2, 280, 1, 0}, 0), "Sysop,2:280/1;");
  // bits 1 crash, 2 hold, 5 immediate, 7 (no letter), 11 K; bit 0 and 12 add nothing
  const uint16_t flags = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 5) | (1 << 7) | (1 << 11) | (1 << 12);
  EXPECT_EQ(RecipientText("Joe", a, flags), "Joe,2:280/1.3;CHI\xFEK");
  // Bits 1 to 11 are all set: five letters for bits 1 to 5, the filler 0xFE for each of bits 6 to
  // 10, and K for bit 11.
  EXPECT_EQ(RecipientText("Joe", a, 0x0FFE), "Joe,2:280/1.3;CHPDI\xFE\xFE\xFE\xFE\xFEK");
}

TEST(Crc32Update, TableUpdateWithoutFinalInversion) {
  const std::string check = "123456789";
  // The standard CRC-32 of the check string is 0xCBF43926 (start inverted, final inversion).
  EXPECT_EQ(~Crc32Update(0xFFFFFFFF, check.data(), check.size()), 0xCBF43926u);
  // A hand-rolled table update as the configuration check value uses it.
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Eight shifts per entry, low bit first, with the reflected CRC-32 polynomial.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  // A start value other than all ones shows that the register passed in is used as it is, without
  // inversion on entry or return.
  uint32_t reg = 0x12345678;
  // The unsigned type matters for bytes above 127, which a signed char would extend with ones into
  // the higher bits.
  for (unsigned char ch : check) reg = (reg >> 8) ^ table[(reg ^ ch) & 255];
  EXPECT_EQ(Crc32Update(0x12345678, check.data(), check.size()), reg);
  // Updating in pieces equals one update.
  uint32_t split = Crc32Update(0xFFFFFFFF, check.data(), 4);
  split = Crc32Update(split, check.data() + 4, check.size() - 4);
  EXPECT_EQ(split, Crc32Update(0xFFFFFFFF, check.data(), check.size()));
  // With a length of 0 the register comes back unchanged.
  EXPECT_EQ(Crc32Update(0xABCDEF01, check.data(), 0), 0xABCDEF01u);
}

TEST(SplitTextLines, EveryLineEndAndTheDosEndMark) {
  using namespace std::string_view_literals;
  // The data are views with a length because one case begins with a zero byte, where a C string
  // would end. In another the literal is split after \x1A, since a following b would be read as
  // one more hex digit.
  struct Case {
    std::string_view data;
    std::vector<std::string> lines;
  };
  // A line end closes a line and does not open another, so "b" followed by CR LF adds no empty
  // line, while two line ends in a row do give one.
  const Case cases[] = {
      {"a\r\nb\nc\rd"sv, {"a", "b", "c", "d"}},
      {"a\r\n\r\nb\r\n"sv, {"a", "", "b"}},
      {"a\n\rb"sv, {"a", "", "b"}},    // LF then CR: two line ends
      {"a\r\nb\x1A"sv, {"a", "b"}},    // Ctrl-Z at the end is dropped
      {"a\x1A" "b"sv, {"a\x1A" "b"}},   // inside, it is text
      {"\0x\n"sv, {std::string("\0x", 2)}},
      {""sv, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.data), c.lines) << c.data;
}

}  // namespace
}  // namespace olvex
