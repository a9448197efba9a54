// The message writer: addressee text, kludge lines, delivery, weekday rule, "@" lists,
// tear and origin lines, statistics.
#include <gtest/gtest.h>

#include <filesystem>

#include "compose/writer.h"
#include "compose_fixture.h"
#include "config/text.h"
#include "msgbase/hudson.h"
#include "msgbase/stored.h"

namespace olvex::test {
namespace {

// Drives the message writer through one shared run object and checks what it leaves there, in a
// line list and on disk. Some tests fill run.msg by hand and call a single step: parsing the
// addressee, building kludge lines, or appending tear and origin lines. Others set run.opts, send
// a whole message and read it back, as a numbered netmail file or as header and text records of
// the board message base. The members of the run set decide the kind of message, so they go in
// before the writer is called. Expected serials and dates follow the fixed clock, Monday 17 May
// 1993, noon.
class WriterTest : public DeliveryTest {
 protected:
  // Adds to the run set without clearing it, so a test can combine netmail with echomail. The
  // addressee is parsed only on sending; tests that call BuildKludges directly pass an empty text
  // and fill run.msg themselves.
  void Netmail(const std::string& addressee) {
    run.opts.runSet.Add(kMemNetmail);
    run.opts.addressee = addressee;
  }
};

// ParseAddressee works in place: the text it reads from run.msg.addresseeText is replaced by the
// bare name. The underscore survives this step and becomes a blank later, as the stored netmail
// shows.
TEST_F(WriterTest, ParseAddresseeSplitsNameAddressAndLetters) {
  struct Case {
    const char* text;
    const char* name;
    NetAddress dest;
    const char* letters;
  } cases[] = {
      {"John_Doe,2:280/5.1;kp", "John_Doe", {2, 280, 5, 1}, "KP"},
      {"All", "All", {0, 0, 0, 0}, ""},
      {"  Sysop , 280/1 ;f!", "Sysop", {0, 280, 1, 0}, "F!"},
      {"Bob;c,2:1/1", "Bob", {0, 0, 0, 0}, "C,2:1/1"},  // the letters come first
  };
  // One run serves all cases, so "All" straight after John_Doe also proves that the address and
  // letters of the previous addressee are cleared.
  for (const Case& c : cases) {
    run.msg.addresseeText = c.text;
    ParseAddressee(run);
    EXPECT_EQ(run.msg.addresseeText, c.name) << c.text;
    EXPECT_EQ(run.msg.destination, c.dest) << c.text;
    EXPECT_EQ(run.msg.letters, c.letters) << c.text;
  }
}

// The order of the lines is part of the check. The destination's point travels in TOPT alone, and
// INTL names 2:280/5 without it.
TEST_F(WriterTest, NetmailToAPointGetsToptButNoFmptFromANode) {
  Netmail("");
  run.msg.destination = {2, 280, 5, 1};
  run.msg.letters = "";
  run.opts.addressNumber = 1;  // 2:280/1
  LineList list;
  BuildKludges(run, list);
  // With no serial file yet, the first serial of a run is the clock's seconds, written in hex.
  const std::string serial = HexText(static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{
                             "\x01TOPT 1", "\x01INTL 2:280/5 2:280/1", "\x01PID: Olvex 2.22g1",
                             "\x01MSGID: 2:280/1 " + serial}));
  EXPECT_TRUE(run.hardReturn);
  for (const MessageLine& l : list) EXPECT_TRUE(l.hardReturn);
}

TEST_F(WriterTest, FmptFromAPointAndFlagsThatSwitchKludgesOff) {
  Netmail("");
  run.msg.destination = {2, 280, 5, 1};
  run.opts.addressNumber = 3;  // 2:280/1.7
  LineList list;
  BuildKludges(run, list);
  ASSERT_GE(list.size(), 2u);
  // The literal is split after \x01 because F is a hex digit: joined, the compiler would read
  // \x01F as the single character 0x1F.
  EXPECT_EQ(list[0].text, "\x01" "FMPT 7");
  EXPECT_EQ(list[1].text, "\x01" "TOPT 1");
  // Eighteen characters reach just past the blank after the address: 1 for the control byte, 6 for
  // the tag with its colon, a blank, 9 for 2:280/1.7 and a blank. The serial stays out of the
  // comparison.
  EXPECT_EQ(list.back().text.substr(0, 18), "\x01MSGID: 2:280/1.7 ");

  run.opts.kludgeFmpt = run.opts.kludgeTopt = false;
  run.opts.kludgeIntl = run.opts.kludgePid = run.opts.kludgeMsgid = false;
  list.clear();
  BuildKludges(run, list);
  EXPECT_TRUE(list.empty());
}

TEST_F(WriterTest, FlagsKludgeCombinations) {
  Netmail("");
  // With these three off and no point in either address, the list can hold nothing but the FLAGS
  // line.
  run.opts.kludgeIntl = run.opts.kludgePid = run.opts.kludgeMsgid = false;
  struct Case {
    const char* letters;
    const char* flags;  // empty: no FLAGS line
  } cases[] = {
      {"IF", "\x01" "FLAGS IMM"},       {"EF", "\x01" "FLAGS KFS"},
      {"TEF", "\x01" "FLAGS KFS TFS"},  {"FTE", "\x01" "FLAGS KFS TFS"},
      {"ET", ""},                       {"DI", "\x01" "FLAGS IMM DIR"},
      {"KPC", ""},
  };
  for (const Case& c : cases) {
    run.msg.letters = c.letters;
    LineList list;
    BuildKludges(run, list);
    // An empty flags string starts with its NUL, so the condition is false and an empty list is
    // expected rather than a list holding one empty line.
    EXPECT_EQ(Texts(list), *c.flags ? std::vector<std::string>{c.flags} : std::vector<std::string>{})
        << c.letters;
  }
  // D'Bridge with Compress Mail adds XMA.
  run.cfg.SetByte(cfg::kMailerType, 2);
  run.cfg.SetSwitch(kSwCompressMail, true);
  run.msg.letters = "I";
  LineList list;
  BuildKludges(run, list);
  EXPECT_EQ(Texts(list), std::vector<std::string>{"\x01" "FLAGS IMM XMA"});
}

TEST_F(WriterTest, ClosestOwnAddressAndKludgesOfOtherMessageKinds) {
  Netmail("");
  run.msg.destination = {1, 100, 7, 0};
  // Zero means that the command line chose no address. BuildKludges then picks the own address
  // nearest to the destination and leaves its number in run.msg.ownAddressNumber, where the origin
  // line can find it.
  run.opts.addressNumber = 0;
  LineList list;
  BuildKludges(run, list);
  EXPECT_EQ(run.msg.ownAddressNumber, 4);  // 1:100/5: same zone and net
  EXPECT_EQ(list[0].text, "\x01INTL 1:100/7 1:100/5");

  // Echomail: PID and MSGID only. A local message: PID only, and the clock stands still.
  run.opts.runSet.Remove(kMemNetmail);
  run.opts.runSet.Add(kMemEchomail);
  run.opts.addressNumber = 2;
  list.clear();
  BuildKludges(run, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].text.substr(0, 16), "\x01MSGID: 2:280/2 ");
  run.opts.runSet.Remove(kMemEchomail);
  const int64_t seconds = run.clock.seconds;
  list.clear();
  BuildKludges(run, list);
  EXPECT_EQ(Texts(list), std::vector<std::string>{"\x01PID: Olvex 2.22g1"});
  EXPECT_EQ(run.clock.seconds, seconds);
}

TEST_F(WriterTest, ForwardImportAndExportLeaveHardReturnsOff) {
  for (int member : {kMemForwardLocal, kMemImport, kMemExport}) {
    run.opts.runSet.Clear();
    run.opts.runSet.Add(member);
    // Set beforehand, so that false afterwards shows BuildKludges itself switched it off; for a
    // plain netmail it ends up true.
    run.hardReturn = true;
    LineList list;
    BuildKludges(run, list);
    EXPECT_FALSE(run.hardReturn) << member;
  }
}

TEST_F(WriterTest, NetmailIsStoredWithParsedAddressee) {
  Netmail("John_Doe,2:280/5.1;kp");
  run.opts.addressNumber = 1;
  SendMessage(run, "Jane Sender", Body({"Hello %TONAME", "Body line"}));
  // Numbering in the empty netmail directory starts at 2, so the first message sent is 2.msg.
  const StoredMessageHeader h = StoredHeader(2);
  EXPECT_EQ(h.ToName(), "John Doe");
  EXPECT_EQ(h.FromName(), "Jane Sender");
  // The first body line becomes the subject, with its macros expanded. The underscore is already a
  // blank when %TONAME is filled in.
  EXPECT_EQ(h.Subject(), "Hello John Doe");
  EXPECT_EQ(h.Destination(), (NetAddress{2, 280, 5, 1}));
  EXPECT_EQ(h.Origin(), (NetAddress{2, 280, 1, 0}));
  // 256 marks a local message and is there without any letter; K adds 128 and P adds 1.
  EXPECT_EQ(h.Attribute(), 256 + 128 + 1);
  EXPECT_EQ(h.DateTime(), "17 May 93  12:00:00");  // the (fixed) clock of the run
  const std::string text = StoredText(2);
  EXPECT_EQ(text.substr(0, 8), "\x01TOPT 1\r");
  EXPECT_NE(text.find("\rBody line\r"), std::string::npos);
  EXPECT_EQ(text.back(), '\0');
  EXPECT_FALSE(run.nothingSent);
}

// As netmail the name from outside goes to the destination given, with the letters given.
TEST_F(WriterTest, NameFromOutsideAsNetmail) {
  run.opts.runSet.Add(kMemNetmail);
  // Each part of this name would leave a trace if it were parsed: the at sign would open a list,
  // the comma would change the destination, and C and H would add 2 and 512 to the attribute.
  const std::string name = "@Evil_One,1:2/3;CH";
  SendMessageToName(run, "Jane", name, "pk", Body({"To %TONAME"}), {2, 280, 5, 0});
  const StoredMessageHeader h = StoredHeader(2);
  EXPECT_EQ(h.ToName(), name);
  EXPECT_EQ(h.Subject(), "To " + name);
  EXPECT_EQ(h.Destination(), (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(h.Attribute(), 256 + 128 + 1);  // local, kill when sent, private: no crash, no hold
}

TEST_F(WriterTest, TwoNetmailsHaveConsecutiveSerialsAndTheClocksDate) {
  Netmail("Sysop,2:280/5");
  SendMessage(run, "Jane", Body({"One"}));
  SendMessage(run, "Jane", Body({"Two"}));
  const uint32_t start = static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds);
  // The serials are consecutive without moving the clock: both are dated when they were
  // written (a fixed clock here).
  EXPECT_EQ(StoredHeader(2).DateTime(), "17 May 93  12:00:00");
  EXPECT_EQ(StoredHeader(3).DateTime(), "17 May 93  12:00:00");
  EXPECT_NE(StoredText(2).find("\x01MSGID: 2:280/1 " + HexText(start) + "\r"), std::string::npos);
  EXPECT_NE(StoredText(3).find("\x01MSGID: 2:280/1 " + HexText(start + 1) + "\r"), std::string::npos);
  EXPECT_EQ(run.clock.second, 0);
}

// A netmail header has 72 bytes for the subject, the closing NUL included, so 71 of the 100
// characters remain.
TEST_F(WriterTest, LongFirstLineGivesA71CharacterSubject) {
  Netmail("Sysop,2:280/5");
  SendMessage(run, "Jane", Body({std::string(100, 'x'), "body"}));
  EXPECT_EQ(StoredHeader(2).Subject(), std::string(71, 'x'));
}

TEST_F(WriterTest, AddresseeListSendsOneMessagePerLine) {
  // Each line is a full addressee text of its own. The second has no letters, and its attribute of
  // plain 256 shows that the C of the first line does not carry over.
  WriteBytes(tmp / "NODES.LST", "Al_One,2:280/11;C\r\nBea Two,2:280/12.3\r\n\r\nCy,1:100/5;H\r\n");
  Netmail("@NODES.LST");  // found in the configuration directory
  SendMessage(run, "Jane", Body({"To %TONAME"}));
  struct Want {
    int n;
    const char* name;
    NetAddress dest;
    uint16_t attr;
  } wants[] = {{2, "Al One", {2, 280, 11, 0}, 256 + 2},
               {3, "Bea Two", {2, 280, 12, 3}, 256},
               {4, "Cy", {1, 100, 5, 0}, 256 + 512}};
  for (const Want& w : wants) {
    const StoredMessageHeader h = StoredHeader(w.n);
    EXPECT_EQ(h.ToName(), w.name);
    EXPECT_EQ(h.Subject(), std::string("To ") + w.name);
    EXPECT_EQ(h.Destination(), w.dest) << w.name;
    EXPECT_EQ(h.Attribute(), w.attr) << w.name;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "netmail/5.msg"));  // the blank line sends nothing
  EXPECT_EQ(StoredHeader(4).Origin(), (NetAddress{1, 100, 5, 0}));  // closest own address
}

TEST_F(WriterTest, MissingAddresseeListIsError9) {
  Netmail("@NOWHERE.LST");
  EXPECT_EQ(RunEndCode([&] { SendMessage(run, "Jane", Body({"x"})); }), 9);
  // The message names the list as typed, without the at sign.
  EXPECT_NE(screen.str().find("Could not open NOWHERE.LST."), std::string::npos) << screen.str();
}

TEST_F(WriterTest, WrongWeekdayOnTheRealCommandLineIsError12) {
  Netmail("Sysop,2:280/5");
  // Bit 0 of the mask stands for Sunday and bit 1 for Monday, so the value 1 excludes the day of
  // the clock.
  run.opts.weekdayMask = 1;  // Sunday only; the clock says Monday
  EXPECT_EQ(RunEndCode([&] { SendMessage(run, "Jane", Body({"x"})); }), 12);
  EXPECT_FALSE(std::filesystem::exists(tmp / "netmail/2.msg"));
}

TEST_F(WriterTest, WrongWeekdayOnADefinedCommandLineIsSkipped) {
  Netmail("Sysop,2:280/5");
  // A definition list that is not empty marks the message as coming from a defined command line.
  // There a wrong weekday drops this one message and sets nothingSent, where the real command line
  // ends the run with 12.
  run.definitionList = std::string(1, '\x03');
  run.opts.weekdayMask = 0x7F & ~2;  // every day but Monday
  SendMessage(run, "Jane", Body({"x"}));
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "netmail"));
  EXPECT_TRUE(run.nothingSent);
  run.opts.weekdayMask = 2;
  SendMessage(run, "Jane", Body({"x"}));
  EXPECT_TRUE(std::filesystem::exists(tmp / "netmail/2.msg"));
}

TEST_F(WriterTest, EchomailEndsWithTearAndOriginLine) {
  run.opts.runSet.Add(kMemEchomail);
  run.opts.originNumber = 3;
  run.opts.addressNumber = 2;
  // Set by hand because BuildKludges, which otherwise fills it in, is not called here.
  run.msg.ownAddressNumber = 2;
  run.hardReturn = true;
  LineList list;
  AppendTearAndOrigin(run, list);
  // The line feed belongs to the origin line itself. In a stored message it therefore follows the
  // carriage return that ends the tear line.
  EXPECT_EQ(Texts(list), (std::vector<std::string>{
                             "---", "\n * Origin: Olvex Test BBS - third origin (2:280/2)"}));
}

// A netmail that is also echomail (N and E) ends with the tear and origin lines; the
// origin names the address number of the command line, or without one the own address
// chosen for the destination.
TEST_F(WriterTest, NetmailWithEchomailEndsWithTearAndOriginLine) {
  const struct {
    uint8_t addressNumber;
    const char* origin;
  } cases[] = {
      {0, "\n * Origin: First origin (1:100/5)\r"},  // closest to 1:100/7: entry 4
      {2, "\n * Origin: First origin (2:280/2)\r"},
  };
  // Both cases send into the same directory, so their messages are 2.msg and 3.msg.
  int number = 2;
  for (const auto& c : cases) {
    Netmail("Jim,1:100/7");
    run.opts.runSet.Add(kMemEchomail);
    run.opts.originNumber = 1;
    run.opts.addressNumber = c.addressNumber;
    SendMessage(run, "Jane Sender", Body({"Subject", "Body line"}));
    const std::string text = StoredText(number++);
    const std::string tail = std::string("\rBody line\r---\r") + c.origin + '\0';
    // The sizes are unsigned: with a text shorter than the tail the subtraction below would wrap
    // and substr would throw, hence an assertion that stops the test first.
    ASSERT_GE(text.size(), tail.size()) << int(c.addressNumber);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << int(c.addressNumber);
  }
}

TEST_F(WriterTest, EchomailGoesToTheBoardWithAttribute96) {
  run.opts.runSet.Add(kMemEchomail);
  run.opts.runSet.Add(kMemBoard);
  run.opts.board = 5;
  run.opts.originNumber = 3;
  run.opts.addressNumber = 2;
  run.opts.addressee = "All;P";  // private is for non-echomail only
  SendMessage(run, "Jane Sender", Body({"Echo subject", "Line one"}));

  const std::string hdr = ReadBytes(tmp / "msgbase/MSGHDR.BBS");
  ASSERT_EQ(hdr.size(), kHudsonHeaderSize);
  const HudsonHeader h = HudsonHeader::Decode(AsBytes(hdr)).value();
  EXPECT_EQ(h.number, 1);
  // 96 is 64 + 32. The local messages below carry the 64 as well, and a P letter that took effect
  // would add 8.
  EXPECT_EQ(h.msgAttr, 96);
  EXPECT_EQ(h.board, 5);
  EXPECT_EQ(h.toName, "All");
  EXPECT_EQ(h.fromName, "Jane Sender");
  EXPECT_EQ(h.subject, "Echo subject");
  const std::string txt = ReadBytes(tmp / "msgbase/MSGTXT.BBS");
  // Text is kept in records of 256 bytes, one length byte and up to 255 characters. This message
  // fits in one.
  ASSERT_EQ(txt.size(), 256u);
  const std::string serial = HexText(static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds));
  const std::string want = "\x01PID: Olvex 2.22g1\r\x01MSGID: 2:280/2 " + serial +
                           "\rLine one\r---\r\n * Origin: Olvex Test BBS - third origin (2:280/2)\r";
  EXPECT_EQ(static_cast<uint8_t>(txt[0]), want.size());
  EXPECT_EQ(txt.substr(1, want.size()), want);
  EXPECT_NE(screen.str().find("\xFE Writing message to: All"), std::string::npos);
}

TEST_F(WriterTest, PrivateLetterMarksLocalMessages) {
  run.opts.runSet.Add(kMemBoard);
  run.opts.board = 7;
  run.opts.addressee = "Jim_Smith;p";
  SendMessage(run, "Jane", Body({"Private note"}));
  const std::string hdr = ReadBytes(tmp / "msgbase/MSGHDR.BBS");
  ASSERT_EQ(hdr.size(), kHudsonHeaderSize);
  const HudsonHeader h = HudsonHeader::Decode(AsBytes(hdr)).value();
  EXPECT_EQ(h.msgAttr, 64 + 8);
  EXPECT_EQ(h.board, 7);
  EXPECT_EQ(h.toName, "Jim Smith");
  // A local message has no MSGID: only the PID line comes before the (empty) body.
  const std::string txt = ReadBytes(tmp / "msgbase/MSGTXT.BBS");
  // The length byte 0x13 is 19, exactly the PID line with its control byte and carriage return, so
  // nothing else is in the record. The only body line went into the subject.
  EXPECT_EQ(txt.substr(0, 20), "\x13\x01PID: Olvex 2.22g1\r");
}

TEST_F(WriterTest, NameFromOutsideIsTheAddresseeAsItStands) {
  // A caller's name is no addressee text: no "@" list is opened, "," and ";" split nothing,
  // "_" stays; the letters are the command line's.
  WriteBytes(tmp / "EVIL.LST", "Victim One\r\nVictim Two\r\n");
  run.opts.runSet.Add(kMemBoard);
  run.opts.board = 4;
  for (const char* name : {"@EVIL.LST", "Al_Bo,2:280/5;F", " %FREEQ "}) {
    SendMessageToName(run, "Jane", name, "p", Body({"Welcome %TONAME", "Hi %FIRSTTO"}));
  }
  const std::string hdr = ReadBytes(tmp / "msgbase/MSGHDR.BBS");
  // Three names give three headers; opening EVIL.LST would have made it four.
  ASSERT_EQ(hdr.size(), 3 * kHudsonHeaderSize);
  // The blanks around the last name are trimmed, but its percent sign starts no macro, not even
  // after the name has been put into the subject.
  const char* const want[] = {"@EVIL.LST", "Al_Bo,2:280/5;F", "%FREEQ"};
  for (int i = 0; i < 3; ++i) {
    const HudsonHeader h = HudsonHeader::Decode(AsBytes(hdr).subspan(i * kHudsonHeaderSize)).value();
    EXPECT_EQ(h.toName, want[i]);
    EXPECT_EQ(h.subject, std::string("Welcome ") + want[i]);
    EXPECT_EQ(h.msgAttr, 64 + 8) << want[i];  // private from the command line's letters
    EXPECT_EQ(h.board, 4);
  }
  EXPECT_EQ(run.msg.letters, "P");
  EXPECT_EQ(run.msg.destination, NetAddress{});
}

TEST_F(WriterTest, NameFromOutsideKeepsTheWeekdayRule) {
  run.opts.runSet.Add(kMemBoard);
  run.opts.weekdayMask = 1;  // Sundays only; the clock is a Monday
  EXPECT_EQ(RunEndCode([&] { SendMessageToName(run, "Jane", "Al", "", Body({"x"})); }), 12);
  EXPECT_EQ(ReadBytes(tmp / "msgbase/MSGHDR.BBS"), "");
}

TEST_F(WriterTest, StatisticsCountEveryMessageAndRollOverToday) {
  Netmail("Sysop,2:280/5");
  // With the stamp equal to the clock's day, the first message triggers no rollover.
  run.stats.raw[StatisticsRecord::kTodayStamp] = run.clock.dayStamp;
  SendMessage(run, "Jane", Body({"today %TOTALTODAY week %TOTALTHISWEEK"}));
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kTotal), 1u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kTotal + StatisticsRecord::kWeek), 1u);
  // The message counts itself: the counters go up before the macros in its text are expanded.
  EXPECT_EQ(StoredHeader(2).Subject(), "today 1 week 1");

  // The first message of a new day is counted, then today's counters are cleared.
  run.stats.raw[StatisticsRecord::kTodayStamp] = static_cast<uint8_t>(run.clock.dayStamp + 1);
  SendMessage(run, "Jane", Body({"x"}));
  // Zero here and 2 for the week fix the order. If today's counters were cleared before counting,
  // this would be 1.
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kTotal), 0u);
  EXPECT_EQ(run.stats.Get(StatisticsRecord::kTotal + StatisticsRecord::kWeek), 2u);
  EXPECT_EQ(run.stats.raw[StatisticsRecord::kTodayStamp], run.clock.dayStamp);
}

}  // namespace
}  // namespace olvex::test
