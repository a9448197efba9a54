// Shared helpers of the mail-service tests: a run with a netmail folder and a Hudson or
// Ezycom base in a temporary tree, stored messages laid out by hand from the FTS-0001
// header layout, and readers of the base files and stored messages that use the byte
// layouts directly (not Olvex's codecs), so a writer and a reader cannot agree on the same
// mistake.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compose/run.h"
#include "config/clock.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/run.h"
#include "msgbase/base_fixture.h"
#include "msgbase/hudson.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/shell.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {

using MailBase = BaseRunOf<ComposeRun>;

// A stored message as another program writes it: the 190-byte header of FTS-0001, the
// text and its NUL.
struct StoredFixture {
  std::string from = "Jane Remote", to = "John Sysop", subject = "Greetings";
  NetAddress dest{2, 280, 1, 0}, orig{2, 280, 9, 0};
  uint16_t attr = 0;
  std::string text = "Hello there\r";
};

inline std::string StoredBytes(const StoredFixture& f) {
  std::string s(190, '\0');
  s.replace(0, f.from.size(), f.from);
  s.replace(36, f.to.size(), f.to);
  s.replace(72, f.subject.size(), f.subject);
  s.replace(144, 19, "17 May 93  11:30:00");
  Put16(s, 166, static_cast<uint16_t>(f.dest.node));
  Put16(s, 168, static_cast<uint16_t>(f.orig.node));
  Put16(s, 172, static_cast<uint16_t>(f.orig.net));
  Put16(s, 174, static_cast<uint16_t>(f.dest.net));
  Put16(s, 176, static_cast<uint16_t>(f.dest.zone));
  Put16(s, 178, static_cast<uint16_t>(f.orig.zone));
  Put16(s, 180, static_cast<uint16_t>(f.dest.point));
  Put16(s, 182, static_cast<uint16_t>(f.orig.point));
  Put16(s, 186, f.attr);
  return s + f.text + '\0';
}

// A stored message as read back from its bytes.
struct StoredRead {
  std::string from, to, subject, date;
  NetAddress dest, orig;
  uint16_t attr = 0;
  std::string text;  // up to the NUL
};

inline std::string NulField(const std::string& s, size_t off, size_t n) {
  std::string f = s.substr(off, n);
  return f.substr(0, f.find('\0'));
}

inline StoredRead ReadStored(const std::string& bytes) {
  StoredRead r;
  if (bytes.size() < 190) return r;
  r.from = NulField(bytes, 0, 36);
  r.to = NulField(bytes, 36, 36);
  r.subject = NulField(bytes, 72, 72);
  r.date = NulField(bytes, 144, 20);
  auto s16 = [&](size_t off) { return static_cast<int16_t>(Get16(bytes, off)); };
  r.dest = {s16(176), s16(174), s16(166), s16(180)};
  r.orig = {s16(178), s16(172), s16(168), s16(182)};
  r.attr = Get16(bytes, 186);
  r.text = bytes.substr(190);
  r.text = r.text.substr(0, r.text.find('\0'));
  return r;
}

// One message of a Hudson base, read from MSGIDX, MSGTOIDX, MSGHDR and MSGTXT by offsets.
struct HudsonRead {
  uint16_t number = 0, indexNumber = 0;
  int indexBoard = 0;
  std::string toIndex;
  int16_t destNet = 0, destNode = 0, origNet = 0, origNode = 0;
  int destZone = 0, origZone = 0, msgAttr = 0, netAttr = 0, board = 0;
  std::string postTime, postDate, to, from, subject, text;
};

// Messages whose header, index and to-index records are all whole: a run killed in the
// middle of an append may leave one file a record ahead of the others.
inline int HudsonCount(const MailBase& b) {
  return static_cast<int>(std::min({b.Bytes("MSGHDR.BBS").size() / 187, b.Bytes("MSGIDX.BBS").size() / 3,
                                    b.Bytes("MSGTOIDX.BBS").size() / 36}));
}

inline HudsonRead ReadHudson(const MailBase& b, int k) {
  const std::string hdr = b.Bytes("MSGHDR.BBS").substr(static_cast<size_t>(k) * 187, 187);
  const std::string idx = b.Bytes("MSGIDX.BBS").substr(static_cast<size_t>(k) * 3, 3);
  const std::string toidx = b.Bytes("MSGTOIDX.BBS").substr(static_cast<size_t>(k) * 36, 36);
  const std::string txt = b.Bytes("MSGTXT.BBS");
  HudsonRead r;
  r.indexNumber = Get16(idx, 0);
  r.indexBoard = static_cast<uint8_t>(idx[2]);
  r.toIndex = GetCounted(toidx, 0);
  r.number = Get16(hdr, 0);
  auto s16 = [&](size_t off) { return static_cast<int16_t>(Get16(hdr, off)); };
  r.destNet = s16(12);
  r.destNode = s16(14);
  r.origNet = s16(16);
  r.origNode = s16(18);
  r.destZone = static_cast<uint8_t>(hdr[20]);
  r.origZone = static_cast<uint8_t>(hdr[21]);
  r.msgAttr = static_cast<uint8_t>(hdr[24]);
  r.netAttr = static_cast<uint8_t>(hdr[25]);
  r.board = static_cast<uint8_t>(hdr[26]);
  r.postTime = GetCounted(hdr, 27);
  r.postDate = GetCounted(hdr, 33);
  r.to = GetCounted(hdr, 42);
  r.from = GetCounted(hdr, 78);
  r.subject = GetCounted(hdr, 114);
  const size_t first = Get16(hdr, 8), count = Get16(hdr, 10);
  // Text blocks beyond the end of MSGTXT (a torn append) are missing from the text.
  for (size_t i = 0; i < count && (first + i + 1) * 256 <= txt.size(); ++i)
    r.text += GetCounted(txt, (first + i) * 256);
  return r;
}

// One message of an Ezycom board, read from its MSGH and MSGT files by offsets.
struct EzycomRead {
  uint32_t textStart = 0, textLength = 0;
  NetAddress dest, orig;
  int msgAttr = 0, netAttr = 0;
  uint32_t postDate = 0, receiveDate = 0;
  std::string to, from, subject, text;  // text: the bytes the length names, less its 2
};

inline int EzycomCount(const MailBase& b, int board) {
  return static_cast<int>(ReadBytes(b.EzyFile(board, 'H')).size() / 186);
}

inline EzycomRead ReadEzycom(const MailBase& b, int board, int k) {
  const std::string hdr = ReadBytes(b.EzyFile(board, 'H')).substr(static_cast<size_t>(k) * 186, 186);
  const std::string txt = ReadBytes(b.EzyFile(board, 'T'));
  EzycomRead r;
  auto s16 = [&](size_t off) { return static_cast<int16_t>(Get16(hdr, off)); };
  r.textStart = Get32(hdr, 4);
  r.textLength = Get32(hdr, 8);
  r.dest = {s16(12), s16(14), s16(16), s16(18)};
  r.orig = {s16(20), s16(22), s16(24), s16(26)};
  r.msgAttr = static_cast<uint8_t>(hdr[30]);
  r.netAttr = static_cast<uint8_t>(hdr[31]);
  r.postDate = Get32(hdr, 33);
  r.receiveDate = Get32(hdr, 37);
  r.to = GetCounted(hdr, 41);
  r.from = GetCounted(hdr, 77);
  r.subject = GetCounted(hdr, 113);
  if (r.textLength >= 2 && r.textStart <= txt.size()) r.text = txt.substr(r.textStart, r.textLength - 2);
  return r;
}

// A text as lines whose texts carry their CRs, as a BBS stores them.
inline LineList LinesOf(const std::string& text) {
  LineList lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\r', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back({text.substr(start, end - start), false, false});
    start = end;
  }
  return lines;
}

// A run for the mail services: own address 1 = 2:280/1 with netmail board 1, a netmail
// folder, the message base (Hudson, or Ezycom with board 1 and 5), a fixed clock.
class MailTest : public ::testing::Test {
 protected:
  explicit MailTest(uint8_t type = 1) : b(type) {}

  MailBase b;
  ComposeRun& run = b.run;
  std::string netmail;

  void SetUp() override {
    netmail = b.tmp / "netmail/";
    std::filesystem::create_directories(netmail);
    run.cfg.SetPath(cfg::kNetmailPath, netmail);
    run.cfg.SetText(cfg::kSysopName, 36, "John Sysop");
    run.cfg.SetAddress(1, {{2, 280, 1, 0}, 1});
    // Monday 17 May 1993, 12:00:00.
    run.clock = ClockFromLocal({1993, 5, 17, 1, 12, 0, 0});
    // Statistics of today, so that today's counters run on from 0 (a new day would clear
    // them after its first message).
    run.stats.raw[StatisticsRecord::kTodayStamp] = run.clock.dayStamp;
    run.definitionList = std::string(1, static_cast<char>(254));
    if (run.cfg.MessageBaseType() == 1) {
      b.CreateHudson();
    } else {
      b.CreateEzycomBoard(1);
      b.CreateEzycomBoard(5);
    }
  }

  // Appends a message to the Hudson base through the system's own writer.
  void AppendToHudson(HudsonHeader h, const std::string& text) {
    HudsonBase base(run);
    base.OpenHudson();
    ASSERT_TRUE(base.AppendHudson(h, LinesOf(text)));
  }

  std::string Msg(uint32_t n) const { return netmail + std::to_string(n) + ".msg"; }
  void PutStored(uint32_t n, const StoredFixture& f) { WriteBytes(Msg(n), StoredBytes(f)); }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }
  std::string Screen() const { return b.screen.str(); }

  // The stored messages of the folder, by number.
  std::vector<uint32_t> FolderNumbers() const {
    std::vector<uint32_t> out;
    for (const auto& e : std::filesystem::directory_iterator(netmail)) {
      const std::string name = e.path().filename().string();
      out.push_back(static_cast<uint32_t>(std::stoul(name.substr(0, name.find('.')))));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

class EzycomMailTest : public MailTest {
 protected:
  EzycomMailTest() : MailTest(2) {}
};

inline int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

}  // namespace olvex::test

namespace olvex::test {

// A tree for runs of the olvex binary: OLVEX.CFG (own address 2:280/1, netmail board 1,
// log level 2) beside the netmail folder and the message base of MailTest.
class MailTree : public MailTest {
 protected:
  explicit MailTree(uint8_t type = 1) : MailTest(type) {}

  // The configuration as the binary will read it; Configure adds to it before it is written.
  void SetUp() override {
    MailTest::SetUp();
    ConfigBuilder c(b.tmp.path());
    c.Basics()
        .NetmailPath(netmail)
        .MessageBasePath(b.base)
        .MessageBaseType(run.cfg.MessageBaseType())
        .MailerPath(b.tmp / "")
        .LogFile(b.tmp / "olvex.log")
        .LogLevel(2)
        .Switch(kSwScreenOutput);
    Configure(c);
    c.Write();
  }
  virtual void Configure(ConfigBuilder&) {}

  BinaryResult Olvex(const std::vector<std::string>& args) {
    return RunOlvexBinary(b.tmp.path(), args,
                          {{"OLVEX", b.tmp.path()}, {"OLVEX_CLOCK", "1993-05-17 12:00:00"}});
  }
};

// A crashmail system in dir (created): its own address, its netmail area (a folder of
// stored messages), inbound, outbound, and a route of everything straight to its
// destination.
inline std::string WriteCrashmailSetup(const std::string& dir, const std::string& aka,
                                       const std::string& netmailDir) {
  for (const char* d : {"in", "out", "tmp", "bad"}) std::filesystem::create_directories(dir + "/" + d);
  std::filesystem::create_directories(netmailDir);
  const std::string prefs = dir + "/crashmail.prefs";
  WriteBytes(prefs, "SYSOP \"John Sysop\"\n"
                    "LOGFILE \"" + dir + "/crashmail.log\"\n"
                    "LOGLEVEL 3\n"
                    "DUPEFILE \"" + dir + "/dupes\" 200\n"
                    "DUPEMODE IGNORE\n"
                    "DEFAULTZONE 2\n"
                    "INBOUND \"" + dir + "/in\"\n"
                    "OUTBOUND \"" + dir + "/out\"\n"
                    "TEMPDIR \"" + dir + "/tmp\"\n"
                    "CREATEPKTDIR \"" + dir + "/tmp\"\n"
                    "PACKETDIR \"" + dir + "/tmp\"\n"
                    "STATSFILE \"" + dir + "/stats\"\n"
                    "AKA " + aka + "\n"
                    "DOMAIN \"FidoNet\"\n"
                    "ROUTE \"*:*/*.*\" \"*:*/*.*\" " + aka + "\n"
                    "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + netmailDir + "\"\n"
                    "AREA \"BAD\" " + aka + " MSG \"" + dir + "/bad\"\n");
  return prefs;
}

}  // namespace olvex::test
