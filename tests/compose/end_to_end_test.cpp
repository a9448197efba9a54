// The real olvex binary posts a message file as netmail and as echomail in a temporary
// tree; the stored message and the Hudson records are checked byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compose/announce.h"
#include "compose/serials.h"
#include "compose_fixture.h"
#include "config/clock.h"
#include "config/configuration.h"
#include "config/files.h"
#include "config/text.h"
#include "msgbase/hudson.h"
#include "msgbase/stored.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/carbon_copy_bytes.h"
#include "support/olvex_binary.h"

namespace olvex::test {
namespace {

// Runs the binary in dir with OLVEX = dir and a fixed clock; output captured.
BinaryResult RunOlvex(const std::string& dir, const std::vector<std::string>& args) {
  return RunOlvexBinary(dir, args, {{"OLVEX", dir}, {"OLVEX_CLOCK", "1993-05-17 12:00:00"}});
}

std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

class EndToEnd : public ::testing::Test {
 protected:
  TempDir tmp;
  void SetUp() override {
    for (const char* d : {"in", "out", "fd", "netmail", "msgbase", "files"})
      std::filesystem::create_directory(tmp / d);
    WriteBytes(tmp / "msgbase/MSGINFO.BBS", std::string(406, '\0'));
    for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
      WriteBytes(tmp / (std::string("msgbase/") + f), "");
    WriteBytes(tmp / "files/NEWTOOL.ZIP", std::string(1234, 'z'));
    ASSERT_TRUE(SetFileTime(tmp / "files/NEWTOOL.ZIP", PackDosTime({1993, 5, 16, 0, 8, 0, 0})));
    WriteBytes(tmp / "files/FILES.BBS", "NEWTOOL.ZIP  A new tool\r\n");
    ConfigBuilder b(tmp.path());
    b.Basics()
        .InboundPath(tmp / "in/")
        .OutboundPath(tmp / "out/")
        .MailerPath(tmp / "fd/")
        .LogFile(tmp / "olvex.log")
        .NetmailPath(tmp / "netmail/")
        .MessageBasePath(tmp / "msgbase/")
        .MailerType(1)
        .MessageBaseType(1)
        .FileBaseType(1)
        .OriginLine(1, "Olvex Test BBS, the place to be")
        .Format(cfg::kNewFilesFormat, "%1 %2 %3")
        .Switch(kSwShowAreaName, false)
        .NewfileTimestamp(PackDosTime({1993, 5, 10, 1, 0, 0, 0}))
        .AddFileArea(tmp / "files/", "Utilities", tmp / "files/FILES.BBS", 3, 'A')
        .AddSkipFile("FILES.BBS");
    b.Write();
    WriteBytes(tmp / "NEWS.MSG", "News for %TONAME\r\nHello %FIRSTTO,\r\n%NEWFILES\r\nBye\r\n");
  }
};

TEST_F(EndToEnd, NetmailIsStoredInTheNetmailFolder) {
  const BinaryResult r = RunOlvex(tmp.path(), {"-T=John_Doe,2:280/5.1;C", "-M=NEWS", "-N", "-SR"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string msg = ReadBytes(tmp / "netmail/2.msg");
  ASSERT_GT(msg.size(), kStoredHeaderSize) << r.output;

  std::string header(190, '\0');
  header.replace(0, 10, "John Sysop");
  header.replace(36, 8, "John Doe");
  header.replace(72, 17, "News for John Doe");
  header.replace(144, 19, "17 May 93  12:00:00");  // the time of writing, not moved by the MSGID
  header.replace(166, 2, Le16(5));    // destination node
  header.replace(168, 2, Le16(1));    // origin node
  header.replace(172, 2, Le16(280));  // origin net
  header.replace(174, 2, Le16(280));  // destination net
  header.replace(176, 2, Le16(2));    // destination zone
  header.replace(178, 2, Le16(2));    // origin zone
  header.replace(180, 2, Le16(1));    // destination point
  header.replace(186, 2, Le16(256 + 2));  // local, crash
  EXPECT_EQ(msg.substr(0, 190), header);

  const uint32_t serial = static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds);
  const std::string text = "\x01TOPT 1\r\x01INTL 2:280/5 2:280/1\r\x01PID: Olvex 2.22g1\r"
                           "\x01MSGID: 2:280/1 " + HexText(serial) + "\r"
                           "Hello John,\rNEWTOOL.ZIP      1234 A new tool\rBye\r";
  EXPECT_EQ(msg.substr(190), text + std::string(1, '\0'));
  EXPECT_NE(r.output.find("Done!"), std::string::npos);
  // SR: the newfile timestamp stays where it was.
  std::string cfg = ReadBytes(tmp / "OLVEX.CFG");
  EXPECT_EQ(DecodeFixed32(reinterpret_cast<const uint8_t*>(cfg.data()) + cfg::kNewfileTimestamp),
            PackDosTime({1993, 5, 10, 1, 0, 0, 0}));
}

TEST_F(EndToEnd, EchomailIsAppendedToTheHudsonBase) {
  const BinaryResult r = RunOlvex(tmp.path(), {"-T=All", "-M=NEWS", "-B=3", "-E"});
  ASSERT_EQ(r.code, 0) << r.output;

  std::string info(406, '\0');
  info.replace(0, 6, Le16(1) + Le16(1) + Le16(1));  // lowest, highest, total
  info.replace(6 + 2 * 2, 2, Le16(1));              // board 3
  EXPECT_EQ(ReadBytes(tmp / "msgbase/MSGINFO.BBS"), info);
  EXPECT_EQ(ReadBytes(tmp / "msgbase/MSGIDX.BBS"), Le16(1) + "\x03");
  const std::string toidx = ReadBytes(tmp / "msgbase/MSGTOIDX.BBS");
  ASSERT_EQ(toidx.size(), 36u);
  EXPECT_EQ(toidx.substr(0, 4), "\x03" "All");

  const std::string hdr = ReadBytes(tmp / "msgbase/MSGHDR.BBS");
  ASSERT_EQ(hdr.size(), kHudsonHeaderSize);
  const uint8_t* h = reinterpret_cast<const uint8_t*>(hdr.data());
  EXPECT_EQ(DecodeFixed16(h + 0), 1);   // message number
  EXPECT_EQ(DecodeFixed16(h + 8), 0);   // first text block
  EXPECT_EQ(DecodeFixed16(h + 10), 1);  // number of blocks
  EXPECT_EQ(hdr.substr(12, 12), std::string(12, '\0'));  // addresses and cost
  EXPECT_EQ(h[24], 96);                 // local, unsent echomail
  EXPECT_EQ(h[25], 0);
  EXPECT_EQ(h[26], 3);                  // board
  EXPECT_EQ(DecodeCounted(h + 33, 8), "05-17-93");
  EXPECT_EQ(DecodeCounted(h + 42, 35), "All");
  EXPECT_EQ(DecodeCounted(h + 78, 35), "John Sysop");
  EXPECT_EQ(DecodeCounted(h + 114, 72), "News for All");

  const uint32_t serial = static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds);
  const std::string text = "\x01PID: Olvex 2.22g1\r\x01MSGID: 2:280/1 " + HexText(serial) +
                           "\rHello All,\rNEWTOOL.ZIP      1234 A new tool\rBye\r---\r"
                           "\n * Origin: Olvex Test BBS, the place to be (2:280/1)\r";
  const std::string txt = ReadBytes(tmp / "msgbase/MSGTXT.BBS");
  ASSERT_EQ(txt.size(), 256u);
  EXPECT_EQ(static_cast<uint8_t>(txt[0]), text.size());
  EXPECT_EQ(txt.substr(1, text.size()), text);

  // %NEWFILES without SR moves the newfile timestamp to the run's "now".
  std::string cfg = ReadBytes(tmp / "OLVEX.CFG");
  const uint32_t stamp =
      DecodeFixed32(reinterpret_cast<const uint8_t*>(cfg.data()) + cfg::kNewfileTimestamp);
  EXPECT_EQ(stamp >> 16, PackDosTime({1993, 5, 17, 1, 12, 0, 0}) >> 16) << std::hex << stamp;
  // The statistics: one message, one new file of 1234 bytes this week. Without a file the
  // today counters belonged to no day: the first message rolled them over after counting.
  const std::string his = ReadBytes(tmp / "Olvex.His");
  ASSERT_EQ(his.size(), 46u) << r.output;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(his.data());
  EXPECT_EQ(his.substr(0, 22), std::string(22, '\0'));
  EXPECT_EQ(DecodeFixed16(s + 38), 1);    // messages this week
  EXPECT_EQ(DecodeFixed16(s + 36), 1);    // new files this week
  EXPECT_EQ(DecodeFixed32(s + 40), 1234u);
  EXPECT_EQ(s[44], ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).dayStamp);
}

TEST_F(EndToEnd, EmptyAnnouncementEndsWithNoMessageSent) {
  WriteBytes(tmp / "TICKS.MSG", "New ticks\r\n%NEWTICKS\r\n");
  const BinaryResult r = RunOlvex(tmp.path(), {"-T=All", "-M=TICKS", "-B=3"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("No message sent."), std::string::npos);
  EXPECT_EQ(ReadBytes(tmp / "msgbase/MSGHDR.BBS"), "");
}

TEST_F(EndToEnd, WrongWeekdayOnTheRealCommandLine) {
  const BinaryResult r = RunOlvex(tmp.path(), {"-T=All", "-M=NEWS", "-B=3", "-ON=SUN"});
  EXPECT_EQ(r.code, 12) << r.output;
  EXPECT_NE(r.output.find("Wrong day for message."), std::string::npos);
  EXPECT_EQ(ReadBytes(tmp / "msgbase/MSGHDR.BBS"), "");
}

TEST_F(EndToEnd, EmptyMessageFileKeepsThePreviousSubject) {
  // Two defined command lines; the second posts an empty message file, whose message keeps
  // the subject that the first message of the run left.
  std::string cfgBytes = ReadBytes(tmp / "OLVEX.CFG");
  auto setLine = [&](int n, const std::string& line) {
    uint8_t field[71] = {};
    EncodeCounted(field, 70, line);
    cfgBytes.replace(cfg::kCommandLines + 71 * (n - 1), 71, reinterpret_cast<char*>(field), 71);
  };
  setLine(1, "-T=All -M=NEWS -B=3");
  setLine(2, "-T=Sysop -M=EMPTY -B=3");
  WriteBytes(tmp / "OLVEX.CFG", cfgBytes);
  WriteBytes(tmp / "EMPTY.MSG", "");

  const BinaryResult r = RunOlvex(tmp.path(), {"-DEF=1,2"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string headers = ReadBytes(tmp / "msgbase/MSGHDR.BBS");
  ASSERT_EQ(headers.size(), 2u * 187);
  auto subject = [&](size_t k) {
    const uint8_t* h = reinterpret_cast<const uint8_t*>(headers.data()) + 187 * k;
    return DecodeCounted(h + 114, 72);
  };
  auto addressee = [&](size_t k) {
    const uint8_t* h = reinterpret_cast<const uint8_t*>(headers.data()) + 187 * k;
    return DecodeCounted(h + 42, 35);
  };
  EXPECT_EQ(subject(0), "News for All");
  EXPECT_EQ(addressee(1), "Sysop");
  EXPECT_EQ(subject(1), "News for All");
}

TEST_F(EndToEnd, NetmailWithCarbonCopiesToABoardAndToANode) {
  WriteBytes(tmp / "CCNEWS.MSG", "News for %TONAME\r\nHello %FIRSTTO\r\n");
  CcDefinition board;
  board.toName = "Archive";
  board.subject = "Archived: %SUBJECT";
  board.board = 4;
  CcDefinition node;
  node.toName = "Copy Taker";
  node.subject = "Copy";
  node.address = {2, 280, 7, 0};
  node.attributes = 1 << 2;  // hold
  node.type = 2;
  // Definition 2 is empty: it has no board and is skipped.
  WriteBytes(tmp / "OLVEX.CC", CcFileBytes({{1, board}, {3, node}}));
  const BinaryResult r =
      RunOlvex(tmp.path(), {"-T=John_Doe,2:280/5;C", "-M=CCNEWS", "-N", "-CC=1-3"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("Carbon Copy 2 has no board. Skipped"), std::string::npos) << r.output;

  const std::string serial0 =
      HexText(static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds));
  const std::string serial1 =
      HexText(static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds) + 1);
  const std::string copied = "@INTL 2:280/5 2:280/1\r@PID: Olvex 2.22g1\r@MSGID: 2:280/1 " +
                             serial0 + "\rHello John\r";
  const std::string notice = " * Carbon Copy of a message send to: John Doe at 2:280/5\r\r";

  // The message itself.
  const std::string msg = ReadBytes(tmp / "netmail/2.msg");
  ASSERT_GT(msg.size(), kStoredHeaderSize);
  EXPECT_EQ(msg.substr(36, 9), std::string("John Doe") + '\0');
  EXPECT_EQ(msg.substr(190), "\x01INTL 2:280/5 2:280/1\r\x01PID: Olvex 2.22g1\r\x01MSGID: 2:280/1 " +
                                 serial0 + "\rHello John\r" + std::string(1, '\0'));

  // Definition 1: a local message on board 4 (no MSGID); the copied message was netmail,
  // so the notice names its destination too.
  const std::string hdr = ReadBytes(tmp / "msgbase/MSGHDR.BBS");
  ASSERT_EQ(hdr.size(), kHudsonHeaderSize) << r.output;
  const uint8_t* h = reinterpret_cast<const uint8_t*>(hdr.data());
  EXPECT_EQ(h[24], 64);  // local
  EXPECT_EQ(h[26], 4);   // board
  EXPECT_EQ(DecodeCounted(h + 42, 35), "Archive");
  EXPECT_EQ(DecodeCounted(h + 78, 35), "John Sysop");
  EXPECT_EQ(DecodeCounted(h + 114, 72), "Archived: News for John Doe");
  const std::string want = "\x01PID: Olvex 2.22g1\r" + notice + copied;
  const std::string txt = ReadBytes(tmp / "msgbase/MSGTXT.BBS");
  ASSERT_EQ(txt.size(), 256u);
  EXPECT_EQ(txt.substr(1, static_cast<uint8_t>(txt[0])), want);

  // Definition 3: a stored netmail to 2:280/7, held.
  const std::string copy = ReadBytes(tmp / "netmail/3.msg");
  ASSERT_GT(copy.size(), kStoredHeaderSize) << r.output;
  const StoredMessageHeader c = DecodeStoredHeader(AsBytes(copy)).value();
  EXPECT_EQ(c.ToName(), "Copy Taker");
  EXPECT_EQ(c.FromName(), "John Sysop");
  EXPECT_EQ(c.Subject(), "Copy");
  EXPECT_EQ(c.Destination(), (NetAddress{2, 280, 7, 0}));
  EXPECT_EQ(c.Attribute(), 256 + 512);  // local, hold
  EXPECT_EQ(copy.substr(190), "\x01INTL 2:280/7 2:280/1\r\x01PID: Olvex 2.22g1\r\x01MSGID: 2:280/1 " +
                                  serial1 + "\r" + notice + copied + std::string(1, '\0'));
  EXPECT_FALSE(std::filesystem::exists(tmp / "netmail/4.msg"));
}

// The serial of the MSGID line of a stored message.
std::string MsgidSerial(const std::string& msg) {
  const size_t at = msg.find("\x01MSGID: 2:280/1 ");
  if (at == std::string::npos) return "";
  const size_t start = at + 16;
  return msg.substr(start, msg.find('\r', start) - start);
}

TEST_F(EndToEnd, ConsecutiveRunsWithinOneSecondGiveDifferentSerials) {
  // The same clock for all three runs: as fast as a batch job could start them.
  std::vector<std::string> serials;
  for (int i = 0; i < 3; ++i) {
    const BinaryResult r = RunOlvex(tmp.path(), {"-T=John_Doe,2:280/5", "-M=NEWS", "-N", "-SR"});
    ASSERT_EQ(r.code, 0) << r.output;
    serials.push_back(MsgidSerial(ReadBytes(tmp / ("netmail/" + std::to_string(2 + i) + ".msg"))));
  }
  const uint32_t clock = static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds);
  // Each run goes on after the block of serials that the one before recorded.
  EXPECT_EQ(serials, (std::vector<std::string>{HexText(clock), HexText(clock + kSerialBlock),
                                               HexText(clock + 2 * kSerialBlock)}));
  // Each recorded its block by a line of its own.
  EXPECT_EQ(ReadBytes(tmp / "Olvex.Ser"), HexText(clock + kSerialBlock - 1) + "\n" +
                                              HexText(clock + 2 * kSerialBlock - 1) + "\n" +
                                              HexText(clock + 3 * kSerialBlock - 1) + "\n");
}

TEST_F(EndToEnd, AFailedConfigurationRewriteIsReported) {
  // The file-size limit lets every small file be written but not the configuration, whose
  // rewrite after %NEWFILES fails; the run is not killed by SIGXFSZ but says what failed.
  const std::string before = ReadBytes(tmp / "OLVEX.CFG");
  ASSERT_GT(before.size(), 4096u);
  const BinaryResult r = RunOlvexBinary(tmp.path(), {"-T=All", "-M=NEWS", "-B=3", "-E"},
                                        {{"OLVEX", tmp.path()}, {"OLVEX_CLOCK", "1993-05-17 12:00:00"}},
                                        4096);
  EXPECT_EQ(r.code, 0) << r.output;
  const std::string line = "Could not save the newfile timestamp: " + tmp.path() + "/OLVEX.CFG: File too large";
  EXPECT_NE(r.output.find("\xFE " + line + "\n"), std::string::npos) << r.output;
  EXPECT_NE(ReadBytes(tmp / "olvex.log").find(line), std::string::npos);
  EXPECT_EQ(ReadBytes(tmp / "OLVEX.CFG"), before);
  for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();  // no temporary left
}

}  // namespace
}  // namespace olvex::test
