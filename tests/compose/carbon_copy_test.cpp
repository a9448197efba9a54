// Carbon copies: each selected definition of a hand-made OLVEX.CC gets its copy of every
// message, with its own addressee, type, attributes and subject, the notice or a banner in
// front, and the first message's kludges made visible.
#include <gtest/gtest.h>

#include <filesystem>

#include "compose/writer.h"
#include "compose_fixture.h"
#include "config/text.h"
#include "msgbase/hudson.h"
#include "support/carbon_copy_bytes.h"

namespace olvex::test {
namespace {

// Each test writes definitions to OLVEX.CC, selects some by number, sends through the normal
// delivery and then checks the files on disk: netmail as numbered .msg files, board messages in
// the Hudson base. Definitions and selection must be in place before SendMessage, since the copies
// are made during that call.
class CarbonCopyTest : public DeliveryTest {
 protected:
  void Configure(ConfigBuilder& b) override {
    DeliveryTest::Configure(b);
    b.LogFile(tmp / "olvex.log").LogLevel(1);
  }
  void SetUp() override {
    DeliveryTest::SetUp();
    run.logFile = tmp / "olvex.log";
    run.opts.senderName = "Jane Sender";
  }
  void WriteCc(const std::map<int, CcDefinition>& definitions) {
    WriteBytes(tmp / "OLVEX.CC", CcFileBytes(definitions));
  }
  // Numbers are added to those already selected. A test that sends again with another selection
  // has to clear carbonCopies first.
  void Select(std::initializer_list<int> numbers) {
    for (int n : numbers) run.opts.carbonCopies.Add(n);
  }
  // The addressee is given as on the command line: a name with "_" for the blank, a comma and the
  // address, or "@" and the name of a list file.
  void Netmail(const std::string& addressee) {
    run.opts.runSet.Add(kMemNetmail);
    run.opts.addressee = addressee;
  }
  void OnBoard(int board, const std::string& addressee) {
    run.opts.runSet.Add(kMemBoard);
    run.opts.board = static_cast<int16_t>(board);
    run.opts.addressee = addressee;
  }

  // Message k (from 0) of the Hudson base, read straight from its files.
  struct Posted {
    HudsonHeader header;
    std::string text;
  };
  // Returns an empty message when the header file is too short. EXPECT_GE only records the failure
  // and goes on, so the second check is what keeps Decode from reading past the end.
  Posted Hudson(size_t k) {
    const std::string hdr = ReadBytes(tmp / "msgbase/MSGHDR.BBS");
    const std::string txt = ReadBytes(tmp / "msgbase/MSGTXT.BBS");
    Posted p;
    EXPECT_GE(hdr.size(), (k + 1) * kHudsonHeaderSize) << "message " << k;
    if (hdr.size() < (k + 1) * kHudsonHeaderSize) return p;
    p.header = HudsonHeader::Decode(AsBytes(hdr).subspan(k * kHudsonHeaderSize)).value();
    // The text lies in consecutive blocks of 256 bytes, each a counted string. With first block 2
    // and a count of 3, the pieces at 512, 768 and 1024 are joined.
    for (size_t b = p.header.firstBlock; b < size_t{p.header.firstBlock} + p.header.blockCount; ++b)
      p.text += GetCounted(txt, b * 256);
    return p;
  }
  size_t HudsonCount() { return ReadBytes(tmp / "msgbase/MSGHDR.BBS").size() / kHudsonHeaderSize; }
  size_t LogCount(const std::string& line) {
    const std::string log = ReadBytes(tmp / "olvex.log");
    size_t n = 0;
    // Counts places in the log, not whole lines, so the text may stand anywhere in a line. Going
    // on at at + 1 keeps the search from finding the same place again.
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  // The serial of a MSGID is the clock in hexadecimal, here 17 May 1993 12:00, plus the number of
  // MSGIDs made before it: the message has plus 0 and its copy plus 1.
  std::string Serial(int plus) {
    return HexText(static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds) + plus);
  }
};

TEST_F(CarbonCopyTest, NetmailCopyToADefinitionOfTypeNetmailWithCrash) {
  CcDefinition d;
  d.toName = "Copy Taker";
  d.subject = "Carbon copy";
  d.address = {2, 280, 7, 0};
  d.attributes = 1 << 1;  // crash
  // Type 2 is netmail and goes to the address, type 1 is echomail and, like the default type, goes
  // to the board.
  d.type = 2;
  WriteCc({{3, d}});
  Select({3});
  // The flag behind the ";" belongs to this message alone. The attributes of the copy come from
  // its definition.
  Netmail("John_Doe,2:280/5.1;K");
  run.opts.addressNumber = 1;
  SendMessage(run, "Jane Sender", Body({"News for %TONAME", "Hello %FIRSTTO"}));

  // The message is stored as number 2 and its copy directly after it as 3.
  const StoredMessageHeader m = StoredHeader(2);
  EXPECT_EQ(m.ToName(), "John Doe");
  const StoredMessageHeader c = StoredHeader(3);
  EXPECT_EQ(c.ToName(), "Copy Taker");
  EXPECT_EQ(c.FromName(), "Jane Sender");
  EXPECT_EQ(c.Subject(), "Carbon copy");
  EXPECT_EQ(c.Destination(), (NetAddress{2, 280, 7, 0}));
  EXPECT_EQ(c.Origin(), (NetAddress{2, 280, 1, 0}));  // the closest own address
  EXPECT_EQ(c.Attribute(), 256 + 2);                   // local, crash; no kill
  EXPECT_EQ(c.DateTime(), "17 May 93  12:00:00");      // MSGIDs do not move the clock
  // The copy has its own kludges first, then the notice, then the kludges of the message with "@"
  // in place of the byte 01, which makes them visible text. The body is the one made for John Doe;
  // it is not made again for the copy's addressee.
  EXPECT_EQ(StoredText(3),
            "\x01INTL 2:280/7 2:280/1\r\x01PID: Olvex 2.22g1\r\x01MSGID: 2:280/1 " + Serial(1) +
                "\r * Carbon Copy of a message send to: John Doe at 2:280/5.1\r\r"
                "@TOPT 1\r@INTL 2:280/5 2:280/1\r@PID: Olvex 2.22g1\r@MSGID: 2:280/1 " +
                Serial(0) + "\rHello John\r" + std::string(1, '\0'));
  EXPECT_NE(screen.str().find("\xFE Writing CCmessage to: Copy Taker at 2:280/7"),
            std::string::npos)
      << screen.str();
  EXPECT_FALSE(std::filesystem::exists(tmp / "netmail/4.msg"));
  // Copies are not counted.
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kTotal + StatisticsRecord::kWeek), 1u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kCarbonCopies + StatisticsRecord::kWeek), 0u);
}

TEST_F(CarbonCopyTest, LocalCopyOfABoardMessageHasNoAddressInItsNotice) {
  CcDefinition d;
  d.toName = "Archive";
  d.subject = "Copy";
  d.board = 9;
  d.attributes = (1 << 3) | (1 << 11);  // private, kill: kill means nothing on a board
  WriteCc({{1, d}});
  Select({1});
  OnBoard(4, "All");
  SendMessage(run, "Jane Sender", Body({"Subject", "Hello %TONAME"}));

  ASSERT_EQ(HudsonCount(), 2u);
  EXPECT_EQ(Hudson(0).header.board, 4);
  const Posted c = Hudson(1);
  EXPECT_EQ(c.header.board, 9);
  EXPECT_EQ(c.header.toName, "Archive");
  EXPECT_EQ(c.header.fromName, "Jane Sender");
  EXPECT_EQ(c.header.subject, "Copy");
  // The 8 is the private bit, 1 << 3, from the definition. The kill bit, 1 << 11, leaves no trace.
  EXPECT_EQ(c.header.msgAttr, 64 + 8);
  // Neither message has a MSGID here, and the notice ends after the name because a board message
  // has no destination address.
  EXPECT_EQ(c.text, "\x01PID: Olvex 2.22g1\r * Carbon Copy of a message send to: All\r\r"
                    "@PID: Olvex 2.22g1\rHello All\r");
  EXPECT_NE(screen.str().find("\xFE Writing CCmessage to: Archive"), std::string::npos);
}

TEST_F(CarbonCopyTest, BannerAndSubjectAreExpandedTheCopiedTextIsNot) {
  // A banner takes the place of the notice. In it %TONAME is the addressee of the copy and
  // %ORGTONAME the one of the copied message.
  WriteBytes(tmp / "BANNER.TXT", "Copy for %TONAME of a message to %ORGTONAME\r\nSysop: %SYSNAME\r\n");
  CcDefinition d;
  d.toName = "";  // addressed to Sysop
  d.subject = "CC: %SUBJECT";
  d.board = 9;
  d.banner = "BANNER.TXT";  // found in the configuration directory
  WriteCc({{2, d}});
  Select({2});
  // A search reply: the found lines came from a file list (outside text) and were put into
  // the message as they stand; a caller's name the same.
  run.opts.runSet.Add(kMemRequests);
  run.opts.runSet.Add(kMemBoard);
  run.opts.board = 4;
  run.macros.requestFileCount = 1;
  run.macros.requestLines = {{"TOOLS.ZIP  %SYSNAME tools %VAR1", true, true}};
  // The variable has a value so that a second expansion of the copied text would show: "%VAR1"
  // would turn into "one".
  run.opts.vars[1] = "one";
  // The addressee's name itself looks like a macro. It has to come through the subject, the banner
  // and the body unchanged, however often it is inserted.
  SendMessageToName(run, "Jane Sender", "%FROMNAME", "",
                    Body({"Found for %TONAME", "Dear %TONAME:", "%REQFILES"}));

  ASSERT_EQ(HudsonCount(), 2u);
  const Posted m = Hudson(0);
  EXPECT_EQ(m.header.subject, "Found for %FROMNAME");
  const Posted c = Hudson(1);
  EXPECT_EQ(c.header.toName, "Sysop");
  // The definition's subject is expanded once, and the text put in for %SUBJECT is not looked at
  // again.
  EXPECT_EQ(c.header.subject, "CC: Found for %FROMNAME");
  EXPECT_EQ(c.text, "\x01PID: Olvex 2.22g1\rCopy for Sysop of a message to %FROMNAME\r"
                    "Sysop: John Sysop\r@PID: Olvex 2.22g1\rDear %FROMNAME:\r"
                    "TOOLS.ZIP  %SYSNAME tools %VAR1\r");
  // The first message carried the same lines literally.
  EXPECT_EQ(m.text, "\x01PID: Olvex 2.22g1\rDear %FROMNAME:\rTOOLS.ZIP  %SYSNAME tools %VAR1\r");
}

TEST_F(CarbonCopyTest, EchomailCopyEndsWithItsOwnTearAndOriginLines) {
  CcDefinition d;
  d.toName = "All";
  d.subject = "Echo copy";
  d.board = 6;
  d.originLine = 1;
  d.originAddress = 3;  // 2:280/1.7
  d.attributes = 1 << 3;  // private: not for echomail
  d.type = 1;
  // The second definition differs from the first only in its origin line number, so its ending
  // shows the fallback alone.
  CcDefinition outside = d;
  outside.originLine = 200;  // no origin line of the configuration: the first stands in
  WriteCc({{1, d}, {2, outside}});
  Select({1, 2});
  OnBoard(5, "All");
  run.opts.runSet.Add(kMemEchomail);
  run.opts.originNumber = 3;
  run.opts.addressNumber = 2;
  SendMessage(run, "Jane Sender", Body({"Echo subject", "Line one"}));

  const Posted c = Hudson(1);
  EXPECT_EQ(c.header.board, 6);
  // 96 is 64 + 32. The 8 of the private bit is missing although the definition sets it.
  EXPECT_EQ(c.header.msgAttr, 96);
  EXPECT_EQ(c.text, "\x01PID: Olvex 2.22g1\r\x01MSGID: 2:280/1.7 " + Serial(1) +
                        "\r * Carbon Copy of a message send to: All\r\r"
                        "@PID: Olvex 2.22g1\r@MSGID: 2:280/2 " + Serial(0) +
                        "\rLine one\r---\r\n * Origin: Olvex Test BBS - third origin (2:280/2)\r"
                        "---\r\n * Origin: First origin (2:280/1.7)\r");
  ASSERT_EQ(HudsonCount(), 3u);
  const std::string second = Hudson(2).text;
  // Searching from the end finds the copy's own tear line, as the one of the message comes before
  // it.
  EXPECT_EQ(second.substr(second.rfind("---")), "---\r\n * Origin: First origin (2:280/1.7)\r");
}

TEST_F(CarbonCopyTest, EveryMessageIsCopiedAndTheCommandLineIsAsItWasBetween) {
  // Two addressees, each copied to a netmail definition with its own origin address and
  // to an echomail definition with its own origin line; the second message still comes
  // from the command line's address.
  WriteBytes(tmp / "NODES.LST", "Al_One,1:100/9\r\nBea,2:280/12\r\n");
  CcDefinition net;
  net.toName = "Net Copy";
  net.subject = "Copy to %TONAME";
  net.address = {2, 280, 7, 0};
  net.originAddress = 3;
  net.type = 2;
  CcDefinition echo;
  echo.toName = "All";
  echo.subject = "Echo";
  echo.board = 6;
  echo.originLine = 3;
  echo.type = 1;
  WriteCc({{1, net}, {4, echo}});
  Select({1, 4});
  Netmail("@NODES.LST");
  run.opts.addressNumber = 2;  // 2:280/2
  // Each copy is sent with a run set, board, address and origin number of its own. This snapshot
  // shows below that the options are put back.
  const BitSet before = run.opts.runSet;
  SendMessage(run, "Jane Sender", Body({"To %TONAME"}));

  struct Want {
    int n;
    const char* to;
    NetAddress dest, origin;
  } wants[] = {{2, "Al One", {1, 100, 9, 0}, {2, 280, 2, 0}},
               {3, "Net Copy", {2, 280, 7, 0}, {2, 280, 1, 7}},
               {4, "Bea", {2, 280, 12, 0}, {2, 280, 2, 0}},
               {5, "Net Copy", {2, 280, 7, 0}, {2, 280, 1, 7}}};
  for (const Want& w : wants) {
    const StoredMessageHeader h = StoredHeader(w.n);
    EXPECT_EQ(h.ToName(), w.to) << w.n;
    EXPECT_EQ(h.Destination(), w.dest) << w.n;
    EXPECT_EQ(h.Origin(), w.origin) << w.n;
  }
  // In a definition's subject %TONAME is the addressee of the copy, while the notice in the text
  // names the addressee of the message being copied.
  EXPECT_EQ(StoredHeader(5).Subject(), "Copy to Net Copy");
  EXPECT_NE(StoredText(5).find(" * Carbon Copy of a message send to: Bea at 2:280/12\r"),
            std::string::npos);
  ASSERT_EQ(HudsonCount(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const Posted e = Hudson(k);
    EXPECT_EQ(e.header.board, 6);
    EXPECT_EQ(e.header.msgAttr, 96);  // the netmail member is not in the copy's run set
    // The closest own address to no destination: the first entry.
    EXPECT_NE(e.text.find("---\r\n * Origin: Olvex Test BBS - third origin (2:280/1)\r"),
              std::string::npos)
        << e.text;
  }
  EXPECT_EQ(run.opts.runSet.bits, before.bits);
  EXPECT_EQ(run.opts.addressNumber, 2);
  EXPECT_EQ(run.opts.originNumber, 0);
  EXPECT_EQ(run.opts.board, 0);
  // Two addressees count as two messages; the four copies add nothing.
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kTotal + StatisticsRecord::kWeek), 2u);
}

TEST_F(CarbonCopyTest, AnOriginAddressBeyondTheAddressTableChoosesTheClosestOwnAddress) {
  // Entries 11..21 are no addresses of ours, and above 21 the number would read the
  // configuration behind the table as an address.
  int copy = 3;  // each message is followed by its copy: 2 and 3, 4 and 5, ...
  // The values are the two ends of the entries 11 to 21, the first number beyond them and the
  // largest a byte can hold.
  for (uint8_t number : {11, 21, 22, 255}) {
    CcDefinition d;
    d.toName = "Copy Taker";
    d.subject = "Copy";
    d.address = {1, 100, 8, 0};
    d.originAddress = number;
    d.type = 2;
    WriteCc({{1, d}});
    // The other options are simply set again to the same values in each round.
    run.opts.carbonCopies.Clear();
    Select({1});
    Netmail("John_Doe,2:280/5");
    SendMessage(run, "Jane Sender", Body({"Subject", "Hello"}));
    // The int{} makes a failure print the number; a uint8_t would be written as a character.
    EXPECT_EQ(StoredHeader(copy).Destination(), (NetAddress{1, 100, 8, 0})) << int{number};
    // Of the own addresses 1:100/5 is the closest to 1:100/8, so it is chosen for every one of
    // these numbers.
    EXPECT_EQ(StoredHeader(copy).Origin(), (NetAddress{1, 100, 5, 0})) << int{number};
    copy += 2;
  }
}

TEST_F(CarbonCopyTest, DefinitionsThatCannotBeWrittenAreSkippedWithALogLine) {
  CcDefinition noBoard;
  noBoard.toName = "Echo";
  noBoard.type = 1;
  CcDefinition unknown;
  unknown.toName = "Odd";
  // The board is valid, so only the unknown type can be the reason for leaving this definition
  // out.
  unknown.board = 8;
  unknown.type = 7;
  CcDefinition good;
  good.toName = "Good";
  good.subject = "Good copy";
  good.board = 8;
  // Definition 1 is empty (board 0); the file ends after definition 4.
  std::string file = CcFileBytes({{2, noBoard}, {3, unknown}, {4, good}});
  // A definition takes 302 bytes and number n starts at (n - 1) * 302. Four of them end at 1208,
  // just where number 5 would begin, so reading it fails.
  file.resize(4 * 302);
  WriteBytes(tmp / "OLVEX.CC", file);
  // Definition 4 comes after three that are skipped and must still be written: a bad definition
  // does not end the copying.
  Select({1, 2, 3, 4, 5});
  OnBoard(4, "All");
  SendMessage(run, "Jane Sender", Body({"Subject", "Text"}));

  ASSERT_EQ(HudsonCount(), 2u);
  EXPECT_EQ(Hudson(0).header.board, 4);  // the message itself
  EXPECT_EQ(Hudson(1).header.board, 8);
  EXPECT_EQ(Hudson(1).header.toName, "Good");
  for (const char* line : {"Carbon Copy 1 has no board. Skipped", "Carbon Copy 2 has no board. Skipped",
                           "Carbon Copy 3 has the unknown message type 7. Skipped",
                           "Carbon Copy 5 could not be read. Skipped"}) {
    EXPECT_EQ(LogCount(line), 1u) << line;
    EXPECT_NE(screen.str().find(line), std::string::npos) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "netmail/2.msg"));
}

TEST_F(CarbonCopyTest, WithoutACarbonCopyFileEachMessageLogsItOnce) {
  Select({1});
  OnBoard(4, "All");
  SendMessage(run, "Jane Sender", Body({"One"}));
  SendMessage(run, "Jane Sender", Body({"Two"}));
  EXPECT_EQ(HudsonCount(), 2u);
  // The missing file is looked for again with every message, so two messages give two log lines.
  // The messages themselves are written all the same.
  EXPECT_EQ(LogCount("Carbon Copy information not found. Skipped CC's"), 2u);
  // Without CC nothing is looked for.
  run.opts.carbonCopies.Clear();
  // This message is sent as well, but with nothing selected the count stays at 2.
  SendMessage(run, "Jane Sender", Body({"Three"}));
  EXPECT_EQ(LogCount("Carbon Copy information not found. Skipped CC's"), 2u);
}

TEST_F(CarbonCopyTest, CurrentDirectoryFileBeforeTheConfigurationDirectory) {
  TempDir cwd;
  CcDefinition inConfig;
  inConfig.toName = "From config";
  inConfig.board = 8;
  WriteCc({{1, inConfig}});
  // Both files define number 1 and differ only in the name, which tells the files apart in the
  // result.
  CcDefinition inCwd = inConfig;
  inCwd.toName = "From cwd";
  WriteBytes(cwd / "OLVEX.CC", CcFileBytes({{1, inCwd}}));
  Select({1});
  OnBoard(4, "All");
  {
    // The scope ends before the checks, and so before cwd is destroyed, so the temporary directory
    // is no longer the current one when it goes away.
    ScopedCwd in(cwd.path());
    SendMessage(run, "Jane Sender", Body({"One"}));
  }
  ASSERT_EQ(HudsonCount(), 2u);
  EXPECT_EQ(Hudson(1).header.toName, "From cwd");
}

TEST_F(CarbonCopyTest, AMessageNotSentIsStillCopied) {
  // A defined command line whose new-file list came out empty does not send the message.
  run.definitionList = std::string(1, '\x01');
  CcDefinition d;
  d.toName = "Archive";
  d.subject = "Copy";
  d.board = 9;
  WriteCc({{1, d}});
  Select({1});
  OnBoard(4, "All");
  SendMessage(run, "Jane Sender", Body({"New files", "%NEWFILES"}));
  // The one message in the base is the copy on board 9; nothing was written to board 4.
  ASSERT_EQ(HudsonCount(), 1u);
  EXPECT_EQ(Hudson(0).header.board, 9);
}

TEST_F(CarbonCopyTest, MissingBannerIsError9AfterTheMessage) {
  CcDefinition d;
  d.board = 9;
  d.banner = "NOBANNER.TXT";
  WriteCc({{1, d}});
  Select({1});
  OnBoard(4, "All");
  // The missing banner ends the whole run instead of skipping the definition. By then the message
  // is already in the base and stays there, without its copy.
  EXPECT_EQ(RunEndCode([&] { SendMessage(run, "Jane Sender", Body({"One"})); }), 9);
  EXPECT_EQ(HudsonCount(), 1u);
  EXPECT_NE(screen.str().find("NOBANNER.TXT."), std::string::npos) << screen.str();
}

}  // namespace
}  // namespace olvex::test
