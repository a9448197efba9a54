// Sending files to area nodes: the TIC files byte for byte against texts written by hand,
// the skip rules, TIC names, the attach messages and the ZIC queue.
#include <gtest/gtest.h>

#include <map>

#include "config/address.h"
#include "config/output.h"
#include "filemgr/tic_out.h"
#include "outbound_fixture.h"

namespace olvex::test {
namespace {

// Only nodes whose entry has the send right are served; kBoth marks a node that may also deliver
// into the area, as the sender of a received file does in these tests.
constexpr uint8_t kSend = kAccessSend, kBoth = kAccessSend | kAccessReceive;

// CR LF after every line.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

// Send makes one sending and notes the clock on both sides of it; TicsByNode then collects what
// was produced, and ExpectTic checks each TIC against that span of time. A test has to call them
// in this order, because ExpectTic relies on the two times the last Send left behind.
class SendTest : public OutboundTest {
 protected:
  // Both ends of the span count. A test that calls SendFileToAreaNodes directly leaves these at 0
  // and so can't use ExpectTic.
  int64_t before = 0, after = 0;

  void Send(const TicAreaRecord& area, const std::string& path, const TicInfo& info,
            const std::string& received = "") {
    // Each Send gets a new sender, so nothing held in it carries over. Tests that need one counter
    // across several sendings, or a chosen start value, build their own.
    FileSender sender(run, nodes);
    before = GmtSeconds(run);
    SendFileToAreaNodes(run, sender, area, path, info, received);
    after = GmtSeconds(run);
  }
  // The TIC files by the node their attach goes to.
  std::map<std::string, std::string> TicsByNode() {
    // The key is the node's address, so a second TIC for the same node would replace the first.
    // Tests using this map must have at most one sending in the netmail directory.
    std::map<std::string, std::string> out;
    for (const Attach& a : Attaches()) {
      // A subject holds either one path or the file and its TIC with a blank between them. Taking
      // what follows the last blank covers both forms, as long as no path contains a blank itself.
      const size_t blank = a.subject.rfind(' ');
      const std::string last = blank == std::string::npos ? a.subject : a.subject.substr(blank + 1);
      // The length check keeps size() - 4 from wrapping below zero. Attaches that carry just the
      // file fail the test for the ending and are passed over.
      if (last.size() > 4 && last.substr(last.size() - 4) == ".tic")
        out[AddressText(a.destination, true)] = ReadBytes(last);
    }
    return out;
  }
  // expected holds "@TIME@" where the Path line's time stands: the file must match it for
  // one of the moments the send took.
  void ExpectTic(const std::string& actual, const std::string& expected, const std::string& node) {
    // The sending may run over the turn of a second, so each second from before to after is tried.
    // The expected text must contain the marker: without it find returns npos and replace throws.
    // The 6 is the length of "@TIME@".
    for (int64_t t = before; t <= after; ++t) {
      std::string e = expected;
      e.replace(e.find("@TIME@"), 6, PathLineTime(t));
      if (actual == e) return;
    }
    // No second matched. Comparing once more with the first one makes the test fail with both
    // texts printed.
    std::string e = expected;
    e.replace(e.find("@TIME@"), 6, PathLineTime(before));
    EXPECT_EQ(actual, e) << "TIC for " << node;
  }
};

TEST(PathLineTime, GmtTextOfSeconds) {
  EXPECT_EQ(PathLineTime(1710504000), "1710504000 Fri Mar 15 12:00:00 2024 GMT");
  // The last second of the leap day in 2000: one more would be 1 March.
  EXPECT_EQ(PathLineTime(951868799), "951868799 Tue Feb 29 23:59:59 2000 GMT");
  EXPECT_EQ(PathLineTime(0), "0 Thu Jan 01 00:00:00 1970 GMT");
}

TEST_F(SendTest, GmtSecondsAddTheTimeZoneToLocalTime) {
  // The fixture's clock: 15 March 2024 12:00:00 local time.
  for (int zone : {0, -1, 5}) {
    // The zone is in hours and is added as it stands: -1 gives 1710500400 and 5 gives 1710522000.
    // The checks below allow up to five seconds more.
    run.timeZone = zone;
    const int64_t s = GmtSeconds(run);
    EXPECT_GE(s, 1710504000 + zone * 3600) << zone;
    EXPECT_LE(s, 1710504000 + zone * 3600 + 5) << zone;
  }
}

TEST_F(SendTest, ReceivedTicGoesOnIn4DAndOldFashionedForm) {
  AddNode({2, 280, 3, 0}, "Sender Sysop", "PW3");
  AddNode({2, 280, 4, 0}, "Down Link", "PW4").SetUseAka(3);  // our 2:280/1.7
  AddNode({1, 100, 7, 0}, "Old Timer", "PW7", {kNodeOldFashioned});
  AddNode({2, 280, 5, 0}, "Only Receives", "PW5");
  const TicAreaRecord area = Area("NODEDIFF", {{{2, 280, 3, 0}, kBoth},
                                               {{2, 280, 4, 0}, kSend},
                                               {{1, 100, 7, 0}, kSend},
                                               {{2, 280, 5, 0}, kAccessReceive}});
  const std::string file = AddFile("nodediff.a23", "14 bytes here\n");
  // The lines differ on purpose: keywords in several cases, one line ending in a bare LF, a Seenby
  // with a point, and "Pathological", which merely begins like Path. All the Path lines come out
  // with CR LF and otherwise unchanged, and "Pathological 1" travels with them.
  WriteBytes(Inbound() + "a1b2c3d4.tic",
             "Area NODEDIFF\r\nOrigin 2:280/9\r\nFrom 2:280/3\r\nFile NODEDIFF.A23\r\n"
             "Path 2:280/9 1710400000 Thu Mar 14 07:06:40 2024 GMT\r\nSeenby 2:280/9\r\n"
             "path 2:280/3 1710500000 Fri Mar 15 10:53:20 2024 GMT\nSEENBY 2:280/3.4\r\n"
             "Seenby 2:280/1\r\nPathological 1\r\nPw PW3\r\n");
  TicInfo info;
  info.area = "NODEDIFF";
  info.file = "NODEDIFF.A23";
  info.origin = {2, 280, 9, 0};
  info.source = {2, 280, 8, 1};
  info.from = {2, 280, 3, 0};
  info.crc = "1A2B3C4D";
  info.desc = "Nodelist difference";
  info.replaces = "NODEDIFF.A16";
  info.date = "1710400000";
  info.size = 14;
  info.pw = "PW3";
  Send(area, file, info, "a1b2c3d4.tic");

  const auto tics = TicsByNode();
  ASSERT_EQ(tics.size(), 2u);  // the sender and the node without Send get nothing
  // This form keeps points, as in Source 2:280/8.1, and has neither a Size line nor Seenby lines.
  // File takes its name from the file on disk, in lower case here, not from info.file.
  ExpectTic(tics.at("2:280/4"),
            Lines({"Area NODEDIFF", "Origin 2:280/9", "Source 2:280/8.1", "From 2:280/1.7",
                   "File nodediff.a23", "Replaces NODEDIFF.A16", "Desc Nodelist difference",
                   "CRC 1A2B3C4D", "Date 1710400000",
                   "Created by Olvex 2.22g1 on Linux, a file manager for FidoNet nodes",
                   "Path 2:280/9 1710400000 Thu Mar 14 07:06:40 2024 GMT",
                   "path 2:280/3 1710500000 Fri Mar 15 10:53:20 2024 GMT",
                   "Pathological 1", "Path 2:280/1.7 @TIME@", "Pw PW4"}),
            "2:280/4");
  // The old form drops points: Source 2:280/8.1 becomes 2:280/8 and Seenby 2:280/3.4 becomes
  // 2:280/3. It adds Size and puts the received Seenby lines before those of the area's nodes with
  // the send right. 2:280/3 therefore stands there twice, and 2:280/5, which only receives, is
  // missing.
  ExpectTic(tics.at("1:100/7"),
            Lines({"Area NODEDIFF", "Origin 2:280/9", "Source 2:280/8", "From 1:100/5",
                   "File nodediff.a23", "Replaces NODEDIFF.A16", "Desc Nodelist difference",
                   "CRC 1A2B3C4D", "Size 14", "Date 1710400000",
                   "Created by Olvex 2.22g1 on Linux, a file manager for FidoNet nodes",
                   "Path 2:280/9 1710400000 Thu Mar 14 07:06:40 2024 GMT",
                   "path 2:280/3 1710500000 Fri Mar 15 10:53:20 2024 GMT",
                   "Pathological 1", "Path 1:100/5 @TIME@", "Seenby 2:280/9", "SEENBY 2:280/3",
                   "Seenby 2:280/1", "Seenby 2:280/3", "Seenby 2:280/4", "Seenby 1:100/7",
                   "Pw PW7"}),
            "1:100/7");
}

TEST_F(SendTest, HatchedFileWithoutOriginTakesOurAddressForTheFirstNode) {
  AddNode({2, 280, 3, 0}, "First Node", "PW3");
  AddNode({2, 280, 4, 0}, "Second Node", "PW4");
  AddNode({1, 100, 7, 0}, "Old Timer", "PW7", {kNodeOldFashioned});
  const TicAreaRecord area = Area("NODEDIFF", {{{2, 280, 3, 0}, kSend},
                                               {{2, 280, 4, 0}, kSend},
                                               {{1, 100, 7, 0}, kSend}});
  const std::string file = AddFile("nodediff.a23", "14 bytes here\n");
  TicInfo info;
  info.area = "NODEDIFF";
  info.file = "C:\\HATCH\\NODEDIFF.A23";  // hatch information names the file by its path
  info.crc = "0BADF00D";
  info.desc = "Hatched by hand";
  info.date = "1710490000";
  info.size = 14;
  Send(area, file, info);

  const auto tics = TicsByNode();
  ASSERT_EQ(tics.size(), 3u);
  const std::string created = "Created by Olvex 2.22g1 on Linux, a file manager for FidoNet nodes";
  for (const char* node : {"2:280/3", "2:280/4"}) {
    // The seventh character of the address is the node's digit, so "2:280/3" gives "Pw PW3", the
    // password set above.
    const std::string pw = std::string("Pw PW") + node[6];
    ExpectTic(tics.at(node),
              Lines({"Area NODEDIFF", "Origin 2:280/1", "From 2:280/1", "File nodediff.a23",
                     "Desc Hatched by hand", "CRC 0BADF00D", "Date 1710490000", created.c_str(),
                     "Path 2:280/1 @TIME@", pw.c_str()}),
              node);
  }
  // Origin stays 2:280/1, the address used towards the first node, although From and Path show
  // 1:100/5 for this one. Both addresses of ours also lead the Seenby lines.
  ExpectTic(tics.at("1:100/7"),
            Lines({"Area NODEDIFF", "Origin 2:280/1", "From 1:100/5", "File nodediff.a23",
                   "Desc Hatched by hand", "CRC 0BADF00D", "Size 14", "Date 1710490000",
                   created.c_str(), "Path 1:100/5 @TIME@", "Seenby 2:280/1", "Seenby 1:100/5",
                   "Seenby 2:280/3", "Seenby 2:280/4", "Seenby 1:100/7", "Pw PW7"}),
            "1:100/7");
}

TEST_F(SendTest, UnreadableReceivedTicLeavesOutItsPathAndSeenbyLines) {
  AddNode({1, 100, 7, 0}, "Old Timer", "PW7", {kNodeOldFashioned});
  const TicAreaRecord area = Area("NODEDIFF", {{{1, 100, 7, 0}, kSend}});
  TicInfo info;
  info.area = "NODEDIFF";
  info.origin = {2, 280, 9, 0};
  info.crc = "1";
  info.size = 2;
  Send(area, AddFile("x.zip"), info, "missing.tic");
  const auto tics = TicsByNode();
  ASSERT_EQ(tics.size(), 1u);
  // An empty description still gives a Desc line, with its blank after the keyword, while an empty
  // source, replaces or date leaves its line out. The one Seenby is the area's own node; the
  // sending goes on without the received TIC.
  ExpectTic(tics.at("1:100/7"),
            Lines({"Area NODEDIFF", "Origin 2:280/9", "From 1:100/5", "File x.zip", "Desc ",
                   "CRC 1", "Size 2",
                   "Created by Olvex 2.22g1 on Linux, a file manager for FidoNet nodes",
                   "Path 1:100/5 @TIME@", "Seenby 1:100/7", "Pw PW7"}),
            "1:100/7");
}

// A TIC line holds 255 characters: a longer description is cut so that its whole Desc line
// fits, and a reader (this one or another system's) gets it back as written.
TEST_F(SendTest, DescLineFitsATicLine) {
  AddNode({2, 280, 4, 0}, "Down Link", "B");
  const TicAreaRecord area = Area("NODEDIFF", {{{2, 280, 4, 0}, kSend}});
  const std::string path = AddFile("x.zip");
  // "Desc " takes 5 of the 255 characters, leaving 250 for the text. 249 and 250 must pass whole;
  // 251 and 255 must both be cut to 250.
  for (size_t length : {249, 250, 251, 255}) {
    SCOPED_TRACE(length);
    // Attaches of the previous length would otherwise be read again by TicsByNode.
    for (const std::string& n : DirectoryNames(Netmail())) std::filesystem::remove(Netmail() + n);
    TicInfo info;
    info.area = "NODEDIFF";
    info.crc = "1";
    for (size_t i = 0; i < length; ++i) info.desc += static_cast<char>('a' + i % 26);
    Send(area, path, info);
    const auto tics = TicsByNode();
    ASSERT_EQ(tics.size(), 1u);
    const std::string& tic = tics.begin()->second;
    // Searching with the CR LF in front finds Desc only at the start of a line; the 2 then steps
    // over that line end.
    const size_t start = tic.find("\r\nDesc ") + 2;
    const std::string line = tic.substr(start, tic.find("\r\n", start) - start);
    EXPECT_EQ(line, "Desc " + info.desc.substr(0, 250));
    TicInfo back;
    ParseTic({reinterpret_cast<const uint8_t*>(tic.data()), tic.size()}, back);
    EXPECT_EQ(back.desc, info.desc.substr(0, 250));
  }
}

TEST_F(SendTest, WhoGetsTheFile) {
  AddNode({2, 280, 3, 0}, "Sender", "A");
  AddNode({2, 280, 4, 0}, "Downlink", "B");
  AddNode({2, 280, 9, 0}, "Origin", "C");
  // served lists the expected nodes in the order their attaches are written.
  struct Case {
    const char* what;
    std::vector<AreaNodeEntry> entries;
    std::vector<std::string> served;
  };
  const Case cases[] = {
      {"only the sender", {{{2, 280, 3, 0}, kBoth}}, {}},
      {"receive only", {{{2, 280, 4, 0}, kAccessReceive}}, {}},
      {"the origin", {{{2, 280, 9, 0}, kSend}}, {}},
      {"no access", {{{2, 280, 4, 0}, 0}}, {}},
      {"unknown node", {{{2, 280, 77, 0}, kSend}}, {}},
      {"sender and downlink", {{{2, 280, 3, 0}, kBoth}, {{2, 280, 4, 0}, kSend}}, {"2:280/4"}},
  };
  for (const Case& c : cases) {
    // Attaches and TIC files are counted for each case, so both directories must start empty.
    std::filesystem::remove_all(Netmail());
    std::filesystem::remove_all(Outbound());
    std::filesystem::create_directories(Netmail());
    std::filesystem::create_directories(Outbound());
    TicInfo info;
    info.area = "AREA";
    // These two addresses are the same for every case. They are why 2:280/3 and 2:280/9 get
    // nothing although their entries have the send right.
    info.from = {2, 280, 3, 0};
    info.origin = {2, 280, 9, 0};
    Send(Area("AREA", c.entries), AddFile("f.zip"), info);
    std::vector<std::string> served;
    for (const Attach& a : Attaches()) served.push_back(AddressText(a.destination, true));
    // One node may get the file and its TIC in two attaches. These follow each other, which is
    // enough for unique, since it drops only neighbouring repeats.
    served.erase(std::unique(served.begin(), served.end()), served.end());
    EXPECT_EQ(served, c.served) << c.what;
    EXPECT_EQ(OutboundNames("tic").size(), c.served.size()) << c.what;
  }
  // A node missing from the configuration is logged and skipped; it doesn't end the run.
  EXPECT_NE(Log().find("2:280/77 not defined if node-configuration! Skipped node."), std::string::npos);
}

TEST_F(SendTest, SubjectsShareTheAttachUpTo57Characters) {
  // An outbound path of 20 characters, file paths of 37 and 38, on a mapped drive.
  ScopedEnv drives("OLVEX_DRIVES", "O=" + tmp.path());
  const std::string outbound = "O:\\FIDO\\OUTBOUND.TC\\";
  ASSERT_EQ(outbound.size(), 20u);
  std::filesystem::create_directories(tmp / "FIDO/OUTBOUND.TC");
  std::filesystem::create_directories(tmp / "FILES");
  run.cfg.SetPath(cfg::kOutboundPath, outbound);
  AddNode({2, 280, 4, 0}, "Downlink", "B");
  const TicAreaRecord area = Area("AREA", {{{2, 280, 4, 0}, kSend}});
  // 37 + 20 = 57 still fits in one attach. With the blank and the 12 characters of the TIC name
  // that subject is 70 long; one character more splits it in two.
  for (size_t length : {37u, 38u}) {
    std::filesystem::remove_all(Netmail());
    std::filesystem::create_directories(Netmail());
    // "O:\FILES\" has 9 characters and ".ZIP" has 4, so 24 or 25 letters fill the rest.
    const std::string name = std::string(length - 9 - 4, 'N') + ".ZIP";
    WriteBytes(tmp / ("FILES/" + name), "zip");
    const std::string file = "O:\\FILES\\" + name;
    ASSERT_EQ(file.size(), length);
    TicInfo info;
    info.area = "AREA";
    Send(area, file, info);
    const std::vector<Attach> attaches = Attaches();
    // The outbound directory isn't emptied between the two lengths, so the second pass relies on
    // its TIC being the last name listed.
    const std::string tic = outbound + DirectoryNames(tmp / "FIDO/OUTBOUND.TC").back();
    if (length == 37) {
      ASSERT_EQ(attaches.size(), 1u);
      EXPECT_EQ(attaches[0].subject, file + " " + tic);
    } else {
      ASSERT_EQ(attaches.size(), 2u);
      EXPECT_EQ(attaches[0].subject, file);
      EXPECT_EQ(attaches[1].subject, tic);
    }
  }
}

TEST_F(SendTest, TicNamesAreLowerCaseFreshAndDistinct) {
  AddNode({2, 280, 3, 0}, "One", "A");
  AddNode({2, 280, 4, 0}, "Two", "B");
  const TicAreaRecord area = Area("AREA", {{{2, 280, 3, 0}, kSend}, {{2, 280, 4, 0}, kSend}});
  // Names the counter would give first, already taken in either case.
  WriteBytes(Outbound() + "TK3456A0.TIC", "old");
  WriteBytes(Outbound() + "tk3456a1.tic", "old");
  FileSender sender(run, nodes);
  // The name uses the low six hex digits, so counting starts at tk3456a0. That and a1 are taken,
  // the nodes get a2 and a3, and the counter is left at A4, past the last name used.
  sender.counter = 0x123456A0;
  TicInfo info;
  info.area = "AREA";
  SendFileToAreaNodes(run, sender, area, AddFile("f.zip"), info);
  EXPECT_EQ(sender.counter, 0x123456A4u);
  EXPECT_EQ(DirectoryNames(Outbound()),
            (std::vector<std::string>{"TK3456A0.TIC", "tk3456a1.tic", "tk3456a2.tic", "tk3456a3.tic"}));
  EXPECT_EQ(ReadBytes(Outbound() + "TK3456A0.TIC"), "old");
  const std::vector<Attach> attaches = Attaches();
  // File and TIC go apart here, so entries 1 and 3 are the TICs.
  ASSERT_EQ(attaches.size(), 4u);
  EXPECT_EQ(attaches[1].subject, Outbound() + "tk3456a2.tic");
  EXPECT_EQ(AddressText(attaches[1].destination, true), "2:280/3");
  EXPECT_EQ(attaches[3].subject, Outbound() + "tk3456a3.tic");
  EXPECT_EQ(AddressText(attaches[3].destination, true), "2:280/4");
}

TEST(TicNames, CounterDigitsAndStart) {
  // The top two digits, 4F, are dropped; a small counter is filled up with zeros to six digits.
  EXPECT_EQ(TicFileName(0x4F2A10BCu), "tk2a10bc.tic");
  EXPECT_EQ(TicFileName(0x5u), "tk000005.tic");
  ComposeRun run;
  run.sysclock = SystemClock::Fixed({2024, 3, 15, 5, 12, 0, 0});
  const uint32_t start = TicCounterStart(run);
  // The product, 27368064000, doesn't fit in 32 bits, so it is formed in 64 and then cut to
  // 1598260224.
  const uint32_t expected = static_cast<uint32_t>(uint64_t{1710504000} * 16);
  // The subtraction is unsigned, so a start below the expected value wraps to a huge number and
  // fails too. Up to five seconds of delay pass, and the next check wants whole seconds, which are
  // 16 counts apart.
  EXPECT_LE(start - expected, 5u * 16);
  EXPECT_EQ((start - expected) % 16, 0u);
}

TEST_F(SendTest, AttachIsAKillSentFileAttachFromOurAddressForTheNode) {
  NodeRecord& n = AddNode({2, 280, 4, 2}, "Down_Link", "B", {kNodeCrash, kNodeHold, kNodeZic});
  n.SetUseAka(3);
  // The attach must use the node's own choice, address 3, giving 2:280/1.7, and the option must
  // still read 2 afterwards.
  run.opts.addressNumber = 2;  // the command line's own choice
  const std::string file = AddFile("f.zip");
  // Called directly, this writes a message even for a node flagged kNodeZic; the queue comes into
  // play when sending through SendFileToAreaNodes.
  WriteFileAttach(run, nodes.records[0], file);
  EXPECT_EQ(run.opts.addressNumber, 2);
  const std::vector<Attach> attaches = Attaches();
  ASSERT_EQ(attaches.size(), 1u);
  const Attach& a = attaches[0];
  EXPECT_EQ(a.from, "John Sysop");
  EXPECT_EQ(a.to, "Down Link");
  EXPECT_EQ(a.subject, file);
  EXPECT_EQ(AddressText(a.destination, true), "2:280/4.2");
  EXPECT_EQ(AddressText(a.origin, true), "2:280/1.7");
  // The whole value is compared, 914, so an extra or missing bit fails.
  EXPECT_EQ(a.attribute, 256 + 128 + 16 + 2 + 512);
  EXPECT_NE(a.text.find("\x01" "INTL 2:280/4 2:280/1\r"), std::string::npos);
  // INTL carries the addresses without points; the points follow in FMPT and TOPT. The literal is
  // split because F is a hex digit and would otherwise be read as part of the \x01 escape.
  EXPECT_NE(a.text.find("\x01" "FMPT 7\r"), std::string::npos);
  EXPECT_NE(a.text.find("\x01" "TOPT 2\r"), std::string::npos);
  EXPECT_NE(a.text.find("\x01" "MSGID: 2:280/1.7 "), std::string::npos);
  EXPECT_EQ(a.text.back(), '\0');
  // The underscore stays in this text, though the attach's addressee above has a blank in its
  // place.
  EXPECT_EQ(NodeAddresseeText(n), "Down_Link,2:280/4.2;CH\xFE");
}

TEST_F(SendTest, ZicNodesGetTheFileAndTicQueuedInsteadOfAttaches) {
  AddNode({2, 280, 3, 0}, "Zic Node", "A", {kNodeZic});
  AddNode({2, 280, 4, 0}, "Plain Node", "B");
  const TicAreaRecord area = Area("AREA", {{{2, 280, 3, 0}, kSend}, {{2, 280, 4, 0}, kSend}});
  const std::string first = AddFile("first.zip"), second = AddFile("second.zip");
  TicInfo info;
  info.area = "AREA";
  // The same sender serves both sendings, so its counter runs on from the first to the second.
  FileSender sender(run, nodes);
  SendFileToAreaNodes(run, sender, area, first, info);
  SendFileToAreaNodes(run, sender, area, second, info);
  const std::vector<ZicCell>& queue = nodes.records[0].zicList;
  ASSERT_EQ(queue.size(), 4u);
  // Head first: the latest TIC, its file, the first TIC, its file.
  EXPECT_EQ(queue[1].path, second);
  EXPECT_FALSE(queue[1].deleteAfterPacking);
  EXPECT_EQ(queue[3].path, first);
  // Only the TICs are marked for deletion after packing; the sent files themselves must stay.
  EXPECT_TRUE(queue[0].deleteAfterPacking && queue[2].deleteAfterPacking);
  EXPECT_EQ(queue[0].path.substr(0, Outbound().size()), Outbound());
  EXPECT_TRUE(nodes.records[1].zicList.empty());
  for (const Attach& a : Attaches()) EXPECT_EQ(AddressText(a.destination, true), "2:280/4");
  EXPECT_EQ(Attaches().size(), 4u);  // the plain node: file and TIC apart, twice
  // Two files for two nodes: the queued node gets TIC files of its own as well.
  EXPECT_EQ(OutboundNames("tic").size(), 4u);
}

TEST_F(SendTest, TicThatCannotBeWrittenEndsTheRun) {
  AddNode({2, 280, 4, 0}, "Downlink", "B");
  // With the directory gone the TIC can't be created, which must end the run with code 29 rather
  // than send the file without it.
  std::filesystem::remove_all(Outbound());
  TicInfo info;
  info.area = "AREA";
  const std::string file = AddFile("f.zip");
  EXPECT_EQ(RunEndCode([&] { Send(Area("AREA", {{{2, 280, 4, 0}, kSend}}), file, info); }), 29);
  EXPECT_NE(Log().find("Could not create TIC file."), std::string::npos);
}

TEST_F(SendTest, FullLoggingNamesEverySending) {
  AddNode({2, 280, 4, 0}, "Down Link", "B");
  TicInfo info;
  info.area = "NODEDIFF";
  Send(Area("NODEDIFF", {{{2, 280, 4, 0}, kSend}}), AddFile("nodediff.a23"), info);
  // The log names the file without its directory, then the area, the node's name and its address.
  EXPECT_NE(Log().find("Sending nodediff.a23 (NODEDIFF) to Down Link at 2:280/4"), std::string::npos);
}

}  // namespace
}  // namespace olvex::test
