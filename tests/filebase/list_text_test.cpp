// The indexed FILES.BBS list of a batch: every insert and removal gives the bytes that the
// plain list rules give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filebase/list_text.h"

namespace olvex {
namespace {

// A list line as the "%1 %3" format makes it: the name in its 12 columns, a blank, the text.
std::string Line(const std::string& name, const std::string& text = "d") {
  std::string n = name;
  // Pads but does not cut: A.ZIP gets seven blanks, while VERYLONGNAME.ZIP keeps its 16 characters
  // and pushes the text to the right.
  if (n.size() < kListNameField) n.resize(kListNameField, ' ');
  return n + " " + text;
}

// One change: an insert of name with its line, or (line empty) the removal of name.
struct Op {
  // The empty line is the mark of a removal, so an insert of an empty line cannot be expressed
  // here.
  std::string name, line;
};
Op Ins(const std::string& name, const std::string& text = "new") { return {name, Line(name, text)}; }
Op Del(const std::string& name) { return {name, ""}; }

// The list after the changes, by the plain rules and by the indexed list; the answers of
// each change must agree too.
struct Both {
  // The serialized text of each list, kept apart so that a test can hold each against the expected
  // bytes.
  std::string plain, indexed;
};
// Runs the same changes through both lists in step. The answers are compared after each change,
// the bytes by the caller after the last one.
Both Apply(const std::string& before, const std::vector<Op>& ops) {
  ListText plain = ParseList(before);
  IndexedList indexed(before, 0);
  for (const Op& op : ops) {
    const bool a = op.line.empty() ? RemoveFromList(plain, op.name) : InsertIntoList(plain, op.name, op.line);
    const bool b = op.line.empty() ? indexed.Remove(op.name) : indexed.Insert(op.name, op.line);
    // EXPECT and not ASSERT: a fatal assertion returns without a value and would not compile in a
    // function that returns one.
    EXPECT_EQ(a, b) << (op.line.empty() ? "remove " : "insert ") << op.name;
  }
  return {SerializeList(plain), indexed.Serialize()};
}

// In these cases the key of a name is what stands before its first digit or dot, and its group is
// the first run of lines whose names begin with that key, ignoring case. A new line goes behind
// that run, together with the "+" lines of its last file. Example: A1.ZIP has the key A, which
// AB1.ZIP and AB2.ZIP also begin with, so it goes after them. AB3.ZIP has the key AB and must then
// go in front of A1.ZIP, which ends the run for AB.
TEST(IndexedListTest, GivesTheBytesOfThePlainRules) {
  struct Case {
    const char* what;
    std::string before;
    std::vector<Op> ops;
    // Written out by hand instead of taken from the plain list, so that a mistake shared by both
    // lists shows up too.
    std::string after;
  } cases[] = {
      {"files of a group in the middle go after it, in their order",
       "Area header\r\nNODELIST.123 Week 123\r\n+ more of it\r\nNODEDIFF.A12 Diff\r\nZZZ.ZIP      Last\r\n",
       {Ins("NODELIST.124"), Ins("nodelist.125"), Ins("NODE.ZIP")},
       "Area header\r\nNODELIST.123 Week 123\r\n+ more of it\r\nNODELIST.124 new\r\nnodelist.125 new\r\n"
       "NODEDIFF.A12 Diff\r\nNODE.ZIP     new\r\nZZZ.ZIP      Last\r\n"},
      {"a name already in its group in another case is not listed twice",
       "foo1.zip     One\r\nFOO2.ZIP     Two\r\nBAR.ZIP      Bar\r\n",
       {Ins("FOO1.ZIP"), Ins("Foo2.Zip"), Ins("FOO3.ZIP"), Ins("foo3.zip")},
       "foo1.zip     One\r\nFOO2.ZIP     Two\r\nFOO3.ZIP     new\r\nBAR.ZIP      Bar\r\n"},
      {"only the first run of a group counts: a name listed further on is listed again",
       "FOO1.ZIP     One\r\nBAR.ZIP      Bar\r\nFOO2.ZIP     Two\r\n",
       {Ins("FOO2.ZIP"), Ins("FOO4.ZIP")},
       "FOO1.ZIP     One\r\nFOO2.ZIP     new\r\nFOO4.ZIP     new\r\nBAR.ZIP      Bar\r\nFOO2.ZIP     Two\r\n"},
      {"comments and empty lines end a group; a new group goes to the end",
       "FOO1.ZIP     One\r\n\r\n-------- comment\r\n   indented\r\n",
       {Ins("FOO2.ZIP"), Ins("NEW.ZIP")},
       "FOO1.ZIP     One\r\nFOO2.ZIP     new\r\n\r\n-------- comment\r\n   indented\r\nNEW.ZIP      new\r\n"},
      {"a removal splits nothing and a later insert finds the rest of the group",
       "A1.ZIP       a\r\nA2.ZIP       a\r\n+ cont\r\nA3.ZIP       a\r\nB.ZIP        b\r\n",
       {Del("a2.zip"), Ins("A4.ZIP"), Del("A1.ZIP"), Del("A3.ZIP"), Del("A4.ZIP"), Ins("A5.ZIP")},
       "B.ZIP        b\r\nA5.ZIP       new\r\n"},
      {"removing what stood between two runs joins them into one group",
       "C1.ZIP       c\r\nX.ZIP        x\r\nC2.ZIP       c\r\nC3.ZIP       c\r\nY.ZIP        y\r\n",
       {Ins("C9.ZIP"), Del("X.ZIP"), Ins("C8.ZIP"), Ins("C2.ZIP")},
       "C1.ZIP       c\r\nC9.ZIP       new\r\nC2.ZIP       c\r\nC3.ZIP       c\r\nC8.ZIP       new\r\nY.ZIP        y\r\n"},
      {"an insert between the lines of a group splits it for another key",
       "AB1.ZIP      x\r\nAB2.ZIP      x\r\nZ.ZIP        z\r\n",
       {Ins("A1.ZIP"), Ins("AB3.ZIP"), Ins("A2.ZIP"), Ins("ABX.ZIP")},
       "AB1.ZIP      x\r\nAB2.ZIP      x\r\nAB3.ZIP      new\r\nA1.ZIP       new\r\nA2.ZIP       new\r\nZ.ZIP        z\r\n"
       "ABX.ZIP      new\r\n"},
      {"an earlier line of the group comes in: the group starts there",
       "Q.ZIP        q\r\nK1.ZIP       k\r\nKA.ZIP       k\r\n",
       {Ins("K2.ZIP"), Ins("Q1.ZIP"), Ins("K.ZIP")},
       "Q.ZIP        q\r\nQ1.ZIP       new\r\nK1.ZIP       k\r\nKA.ZIP       k\r\nK2.ZIP       new\r\nK.ZIP        new\r\n"},
      {"a name that begins with a digit has the empty key: its group is the whole list",
       "+ before any file\r\nA.ZIP        a\r\n+ a's\r\n",
       {Ins("1ST.ZIP"), Ins("2ND.ZIP"), Ins("a.zip"), Ins("1st.zip")},
       "+ before any file\r\nA.ZIP        a\r\n+ a's\r\n1ST.ZIP      new\r\n2ND.ZIP      new\r\n"},
      {"long names and names with a blank",
       "VERYLONGNAME.ZIP Long\r\nVERYLONG.TXT x\r\nMY FILE.ZIP  Blank\r\nMY.ZIP       My\r\n",
       {Ins("verylongname.zip"), Ins("VERYLONGNAME2.ZIP"), Ins("my file.zip"), Ins("MY FILE2.ZIP"), Del("MY FILE.ZIP")},
       "VERYLONGNAME.ZIP Long\r\nVERYLONGNAME2.ZIP new\r\nVERYLONG.TXT x\r\nMY FILE2.ZIP new\r\nMY.ZIP       My\r\n"},
      {"line ends of the list, a last line without one, end-of-file marks",
       "A.ZIP        a\nB.ZIP        b\x1A\x1A",
       {Ins("A2.ZIP"), Ins("B2.ZIP")},
       "A.ZIP        a\nA2.ZIP       new\nB.ZIP        b\nB2.ZIP       new\n\x1A\x1A"},
      {"a new line that begins with \"+\" continues the line above it",
       "P1.ZIP       p\r\nR.ZIP        r\r\n",
       {{"P2.ZIP", "+P2.ZIP as a continuation"}, Ins("P3.ZIP"), Del("P1.ZIP"), Ins("P4.ZIP")},
       "P3.ZIP       new\r\nP4.ZIP       new\r\nR.ZIP        r\r\n"},
      {"a removal takes every line of the name", "D.ZIP        1\r\n+ one\r\nE.ZIP        e\r\nd.zip        2\r\n",
       {Del("D.ZIP"), Del("D.ZIP"), Ins("D.ZIP")}, "E.ZIP        e\r\nD.ZIP        new\r\n"},
      {"an empty list", "", {Ins("A.ZIP"), Ins("A1.ZIP"), Del("A.ZIP")}, "A1.ZIP       new\r\n"},
  };
  for (const Case& c : cases) {
    const Both got = Apply(c.before, c.ops);
    // Both results are checked on their own, so a failure tells which of the two lists departs
    // from the rules.
    EXPECT_EQ(got.plain, c.after) << c.what;
    EXPECT_EQ(got.indexed, c.after) << c.what;
  }
}

// Random changes of names that share and cross group keys, against the plain rules after
// every change.
TEST(IndexedListTest, AgreesWithThePlainRulesThroughRandomChanges) {
  // Chosen to collide: AB and ab differ in case alone, A is the beginning of AB and ABC, "1" and
  // "" can lead to the empty key, LONGERTHAN12 already fills the 12 columns, and names on "+" look
  // like continuation lines.
  const std::vector<std::string> stems = {"A", "AB", "ab", "ABC", "B", "NODE", "NODELIST", "nodelist",
                                          "1", "", "MY FILE", "LONGERTHAN12", "+"};
  const std::vector<std::string> tails = {".ZIP", "1.ZIP", "2.Z", ".123", "X", ""};
  // A fixed seed, so that a build repeats the same changes on every run and the round and step of
  // a failure can be reached again.
  std::mt19937 random(31);
  auto pick = [&](const std::vector<std::string>& v) { return v[random() % v.size()]; };
  auto name = [&] {
    std::string n = pick(stems) + pick(tails);
    // An empty stem can meet an empty tail. The replacement keeps empty names out of the test.
    return n.empty() ? std::string("E.ZIP") : n;
  };
  for (int round = 0; round < 20; ++round) {
    std::string before;
    // From 0 to 29 lines, so a round may also begin with an empty list.
    const int lines = static_cast<int>(random() % 30);
    for (int i = 0; i < lines; ++i) {
      // One line in six is a continuation, which can also be the very first line with no file
      // above it, and one in six is a comment or an empty line. The other four are files.
      switch (random() % 6) {
        case 0: before += "+ continued\r\n"; break;
        case 1: before += (random() % 2 ? "" : "--- a comment ---") + std::string("\r\n"); break;
        default: before += Line(name(), "old") + "\r\n"; break;
      }
    }
    ListText plain = ParseList(before);
    IndexedList indexed(before, static_cast<size_t>(round % 4));  // indexed from the first change on, or later
    // Both lists live through the whole round, so an index that goes wrong at one step has the
    // following ones to show it.
    for (int step = 0; step < 300; ++step) {
      const std::string n = name();
      bool a, b;
      // About one change in three is a removal. Inserts prevail, so the lists have room to grow
      // and groups to fill.
      if (random() % 3 == 0) {
        a = RemoveFromList(plain, n);
        b = indexed.Remove(n);
      } else {
        // Mostly the file's own line; also a "+" line, and a line that begins with another
        // name (a list format that does not begin with the name).
        const unsigned kind = random() % 10;
        // Kind 0 gives the "+" line, 1 and 2 a line under another name, 3 to 9 the usual one. The
        // step number as text makes lines of the same name distinguishable, so it shows which of
        // them was removed or kept.
        const std::string line = kind == 0 ? "+" + n : Line(kind < 3 ? name() : n, std::to_string(step));
        a = InsertIntoList(plain, n, line);
        b = indexed.Insert(n, line);
      }
      // Fatal, because after the first difference the two lists are no longer comparable and the
      // remaining steps would just repeat the failure.
      ASSERT_EQ(a, b) << "round " << round << " step " << step << " name " << n;
      ASSERT_EQ(indexed.Serialize(), SerializeList(plain)) << "round " << round << " step " << step << " name " << n;
    }
  }
}

// Many files into the middle of one group: positions are taken between others until there is
// no room and the list is numbered anew, and the order stays right throughout.
TEST(IndexedListTest, ManyInsertsAtOnePlaceKeepTheirOrder) {
  // Two lines with different keys: the new names have the key G and must all go in between, behind
  // the last G and before H.ZIP.
  const std::string before = "G0.ZIP       first\r\nH.ZIP        after\r\n";
  IndexedList indexed(before, 0);
  std::string expected = "G0.ZIP       first\r\n";
  // Each name goes directly behind the one before it, always in front of H.ZIP. The expected text
  // can therefore be built by appending, without running the plain list.
  for (int i = 1; i <= 70000; ++i) {
    const std::string n = "G" + std::to_string(i) + ".ZIP";
    ASSERT_TRUE(indexed.Insert(n, Line(n)));
    expected += Line(n) + "\r\n";
  }
  // One of the earliest names and the latest one are addressed after all the inserts: names must
  // still lead to their lines, and the small letters of g70000.zip must still count as the same
  // name.
  ASSERT_TRUE(indexed.Remove("G2.ZIP"));
  EXPECT_FALSE(indexed.Insert("g70000.zip", Line("g70000.zip")));
  expected += "H.ZIP        after\r\n";
  // The line is searched with its padding and line end. The 2 added to the length covers the CR
  // and LF, so no empty line stays behind.
  expected.erase(expected.find(Line("G2.ZIP") + "\r\n"), Line("G2.ZIP").size() + 2);
  EXPECT_EQ(indexed.Serialize(), expected);
}

}  // namespace
}  // namespace olvex
