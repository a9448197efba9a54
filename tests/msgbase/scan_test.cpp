// ScanMessageBase over Hudson and Ezycom bases: names, boards, chunks, screen lines and
// damaged index files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_fixture.h"
#include "config/output.h"
#include "msgbase/msgbase.h"

namespace olvex {
namespace {

using test::BaseRun;

struct Msg {
  int board;
  std::string to;
};

// Only board and addressee vary, the two things the scans select by.
HudsonHeader Header(int board, const std::string& to) {
  HudsonHeader h;
  h.board = board;
  h.toName = to;
  h.fromName = "Someone";
  h.subject = "s";
  h.msgAttr = kMsgLocal;
  return h;
}

// Messages are written in list order, and the expected numbers depend on that. The board goes into
// both the run's options and the header, and run.opts.board keeps the last one afterwards.
void WriteAll(MessageRun& run, const std::vector<Msg>& msgs) {
  for (const Msg& m : msgs) {
    run.opts.board = static_cast<int16_t>(m.board);
    WriteToMessageBase(run, Header(m.board, m.to), {{"text", true, true}});
  }
}

using Matches = std::vector<std::pair<int, int>>;
// The first value of a pair is the board on which the match was found, the second the record
// number.
Matches Pairs(const std::vector<AddressMatch>& r) {
  Matches out;
  for (const AddressMatch& m : r) out.emplace_back(m.index, static_cast<int>(m.number));
  return out;
}

// In a Hudson base the list position is the record number, so "SYSOP" on board 3 is record 3 and
// the entry of kLikeSysop becomes record 7.
const std::vector<Msg> kBase = {
    {1, "Sysop"}, {2, "sysop"}, {1, "John Doe"}, {3, "SYSOP"}, {1, "sysop x"}, {2, "Sam"}, {1, ""},
};
// Behind kBase in the name tests: the length and the first, middle and last letters of
// "Sysop", yet another name.
const std::vector<Msg> kLikeSysop = {{1, "Sasop"}};

struct ScanCase {
  std::vector<std::string> names;
  std::vector<int> boards;
  Matches expected;
};

// Names match whole and without regard to case, so "sysop" finds records 0, 1 and 3 but not "sysop
// x". An empty name matches every addressee. Boards without messages, negative numbers included,
// give an empty result and no error.
const std::vector<ScanCase> kCases = {
    {{"sysop"}, {1, 2, 3}, {{1, 0}, {2, 1}, {3, 3}}},
    {{"SYSOP"}, {2}, {{2, 1}}},
    {{""}, {1}, {{1, 0}, {1, 2}, {1, 4}, {1, 6}, {1, 7}}},     // every addressee of board 1
    {{""}, {2, 3}, {{2, 1}, {3, 3}, {2, 5}}},                  // in the order of the base
    {{"John Doe", "Sam"}, {1, 2}, {{1, 2}, {2, 5}}},
    {{"Nobody"}, {1, 2, 3}, {}},
    {{"sysop"}, {9}, {}},
    {{"S"}, {1, 2}, {}},                                       // first letter alone is no match
    {{"sysop", ""}, {1}, {{1, 0}, {1, 0}, {1, 2}, {1, 4}, {1, 6}, {1, 7}}},  // one per name
    {{"sasop", "Sysop", "sysop"}, {1}, {{1, 0}, {1, 0}, {1, 7}}},
    {{"John Doe"}, {1, 2, 1}, {{1, 2}, {1, 2}}},               // and one per listing
    {{"sysop"}, {0, 201, -3, 1000}, {}},
};

TEST(ScanHudson, NamesAndBoards) {
  BaseRun t;
  t.CreateHudson();
  WriteAll(t.run, kBase);
  WriteAll(t.run, kLikeSysop);
  // All cases scan the same base, so a scan must leave it unchanged.
  for (const ScanCase& c : kCases) {
    EXPECT_EQ(Pairs(ScanMessageBase(t.run, c.names, c.boards)), c.expected)
        << c.names[0] << " on " << c.boards.size() << " boards";
  }
}

TEST(ScanEzycom, NamesAndBoards) {
  BaseRun t(2);
  test::ScopedCwd cwd(t.tmp.path());
  // Board 9 gets no messages but has to exist, because a scan of an Ezycom board that was not
  // created ends with an error instead of an empty result.
  for (int b : {1, 2, 3, 9}) t.CreateEzycomBoard(b);
  WriteAll(t.run, kBase);
  WriteAll(t.run, kLikeSysop);
  // Ezycom numbers records per board and lists board by board.
  const std::vector<ScanCase> cases = {
      {{"sysop"}, {1, 2, 3}, {{1, 0}, {2, 0}, {3, 0}}},
      {{""}, {1}, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {{"sasop", "Sysop"}, {1}, {{1, 0}, {1, 4}}},
      {{""}, {3, 2}, {{3, 0}, {2, 0}, {2, 1}}},
      {{"John Doe", "Sam"}, {1, 2}, {{1, 1}, {2, 1}}},
      {{"sysop"}, {9}, {}},
  };
  // Results follow the order of the boards asked for: {3, 2} lists board 3 first. "John Doe" is
  // the second message of board 1 and "Sam" the second of board 2, so both have number 1.
  for (const ScanCase& c : cases)
    EXPECT_EQ(Pairs(ScanMessageBase(t.run, c.names, c.boards)), c.expected) << c.names[0];
}

TEST(ScanHudson, ChunksOfHundredAndScreenLines) {
  // Record counts around the chunk of 100 and the larger reads of the index files.
  for (int count : {0, 250, 1000, 1050}) {
    // A new base for each count lets the record numbers start at 0 again.
    BaseRun t;
    t.CreateHudson();
    std::vector<Msg> msgs;
    Matches expected;
    for (int i = 0; i < count; ++i) {
      // Targets sit at 7, 57, 107 and so on. These are all odd, and odd positions go to board 2,
      // hence the fixed 2 in expected.
      msgs.push_back({1 + i % 2, i % 50 == 7 ? "Target" : "Other"});
      if (i % 50 == 7) expected.emplace_back(2, i);
    }
    WriteAll(t.run, msgs);
    // Drops what writing the messages put on the screen, so that only the scan's lines are
    // compared.
    t.screen.str("");
    EXPECT_EQ(Pairs(ScanMessageBase(t.run, {"target"}, {1, 2})), expected) << count;
    std::string lines;
    // One line per chunk start, then the total twice, the second time with the newline. 250
    // records give 0, 100, 200, 250, 250. The strict comparison keeps a count of 1000 from adding
    // its total a third time, and an empty base still shows 0 twice.
    for (int shown = 0; shown < count; shown += 100)
      lines += "\r\xFE Scanning messages: " + std::to_string(shown);
    lines += "\r\xFE Scanning messages: " + std::to_string(count);
    lines += "\r\xFE Scanning messages: " + std::to_string(count) + "\n";
    EXPECT_EQ(t.screen.str(), lines) << count;
  }
}

TEST(ScanEzycom, ScreenLinesCountOverTheWholeScan) {
  BaseRun t(2);
  test::ScopedCwd cwd(t.tmp.path());
  t.CreateEzycomBoard(1);
  t.CreateEzycomBoard(2);
  std::vector<Msg> msgs;
  // 120 messages take board 1 past one chunk of 100, and board 2 then shows whether the count goes
  // on from there.
  for (int i = 0; i < 120; ++i) msgs.push_back({1, "A"});
  msgs.push_back({2, "B"});
  WriteAll(t.run, msgs);
  t.screen.str("");
  EXPECT_EQ(ScanMessageBase(t.run, {"b"}, {1, 2}).size(), 1u);
  const std::string pad = "        ";
  // Each board shows its starting count, a line per further chunk and its end count twice. Board 2
  // starts at 120, not 0, and the newline comes only after the last board.
  EXPECT_EQ(t.screen.str(),
            "\r\xFE Scanning messages in board 1: 0" + pad +
                "\r\xFE Scanning messages in board 1: 100" + pad +
                "\r\xFE Scanning messages in board 1: 120" + pad +
                "\r\xFE Scanning messages in board 1: 120" + pad +
                "\r\xFE Scanning messages in board 2: 120" + pad +
                "\r\xFE Scanning messages in board 2: 121" + pad +
                "\r\xFE Scanning messages in board 2: 121" + pad + "\n");
}

TEST(ScanEzycom, MissingBoardEndsWithError2) {
  BaseRun t(2);
  t.CreateEzycomBoard(1);
  try {
    // Board 1 exists and board 4 does not, so the scan has to fail on the second board of the
    // list.
    ScanMessageBase(t.run, {""}, {1, 4});
    ADD_FAILURE() << "scan of a missing board went on";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.code, 2);
  }
}

// ---- damaged files ------------------------------------------------------------------------

TEST(ScanDamaged, IndexCutShortScansWhatBothFilesHold) {
  BaseRun t;
  t.CreateHudson();
  WriteAll(t.run, kBase);
  // MSGIDX.BBS lost its last two and a half records.
  const std::string idx = t.Bytes("MSGIDX.BBS");
  // Seven records of 3 bytes make 21. Taking off 7 leaves 14, which is four whole records and 2
  // bytes of a fifth.
  test::WriteBytes(t.File("MSGIDX.BBS"), idx.substr(0, idx.size() - 7));
  // Records 4 to 6 are not reported although MSGTOIDX.BBS still names their addressees: the
  // shorter file sets the limit.
  EXPECT_EQ(Pairs(ScanMessageBase(t.run, {""}, {1, 2, 3})), (Matches{{1, 0}, {2, 1}, {1, 2}, {3, 3}}));
  EXPECT_NE(t.LogText().find("MSGIDX.BBS holds 4 records and MSGTOIDX.BBS 7"), std::string::npos);
  EXPECT_NE(t.LogText().find("MSGIDX.BBS ends in a partial record"), std::string::npos);
}

TEST(ScanDamaged, ToIndexCutShort) {
  BaseRun t;
  t.CreateHudson();
  WriteAll(t.run, kBase);
  const std::string to = t.Bytes("MSGTOIDX.BBS");
  // Two whole records of 36 bytes and 10 bytes of the third stay.
  test::WriteBytes(t.File("MSGTOIDX.BBS"), to.substr(0, 36 * 2 + 10));
  // "SYSOP" on board 3 is record 3, past the cut, so it is missing from the result although
  // MSGIDX.BBS still has it.
  EXPECT_EQ(Pairs(ScanMessageBase(t.run, {"sysop"}, {1, 2, 3})), (Matches{{1, 0}, {2, 1}}));
  EXPECT_NE(t.LogText().find("MSGIDX.BBS holds 7 records and MSGTOIDX.BBS 2"), std::string::npos);
}

TEST(ScanDamaged, HeaderFileCutShortLeavesTheMatchUnreadable) {
  BaseRun t;
  t.CreateHudson();
  WriteAll(t.run, kBase);
  // Headers 0 to 2 stay whole and 20 bytes of header 3 remain, the one addressed to "SYSOP".
  test::WriteBytes(t.File("MSGHDR.BBS"), t.Bytes("MSGHDR.BBS").substr(0, 187 * 3 + 20));
  // The index files are intact, so the scan still finds the message. The damage shows only when
  // its header is read.
  const std::vector<AddressMatch> found = ScanMessageBase(t.run, {"sysop"}, {3});
  ASSERT_EQ(found.size(), 1u);
  HudsonBase base(t.run);
  base.OpenHudson();
  HudsonHeader h;
  // The short header is reported by a false return and a log line, not by ending the run.
  EXPECT_FALSE(base.ReadHudsonHeader(found[0].number, h));
  EXPECT_NE(t.LogText().find("Message header 3 of MSGHDR.BBS is missing or cut short"),
            std::string::npos);
}

TEST(ScanDamaged, EzycomHeadersCutShort) {
  BaseRun t(2);
  test::ScopedCwd cwd(t.tmp.path());
  t.CreateEzycomBoard(1);
  WriteAll(t.run, {{1, "A"}, {1, "A"}, {1, "A"}});
  const std::string hdr = test::ReadBytes(t.EzyFile(1, 'H'));
  // Keeps two whole headers of 186 bytes and 44 bytes of the third.
  test::WriteBytes(t.EzyFile(1, 'H'), hdr.substr(0, 186 * 2 + 41 + 3));
  // The match for the third message goes with its header here, whereas the Hudson scan above still
  // finds a message whose header is cut.
  EXPECT_EQ(Pairs(ScanMessageBase(t.run, {"A"}, {1})), (Matches{{1, 0}, {1, 1}}));
  EXPECT_NE(t.LogText().find("MSGH001.BBS ends in a partial record"), std::string::npos);
}

}  // namespace
}  // namespace olvex
