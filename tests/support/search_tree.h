// A BBS tree for the search-request tests: an empty Hudson (or Ezycom) message base, a file
// area with a FILES.BBS list, requests posted into the base through the system's own
// writer, and readers for what the real olvex binary left: stored netmails, message-base
// messages read straight from the record layouts (not through Olvex's codecs).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/run.h"
#include "msgbase/ezycom.h"
#include "msgbase/hudson.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {

constexpr int kRequestBoard = 5;

// A reply as written: where it went, its names, subject, attributes and body lines (kludge
// lines left out).
struct Reply {
  bool netmail = false;
  std::string to, from, subject;
  NetAddress destination;  // netmail only
  unsigned attribute = 0;  // stored-message attribute, or the message attribute in the base
  int board = 0;           // base only
  std::vector<std::string> kludges, body;
};

// The lines of a message text (CR ends a line; a lone LF before the origin stays in it).
inline void SplitText(const std::string& text, Reply& r) {
  std::string line;
  for (char c : text) {
    if (c == '\0') break;
    if (c != '\r') {
      line += c;
      continue;
    }
    (line.size() > 0 && line[0] == '\x01' ? r.kludges : r.body).push_back(line);
    line.clear();
  }
  if (!line.empty()) r.body.push_back(line);
}

class SearchTree {
 public:
  TempDir tmp;
  ConfigBuilder cfg{tmp.path()};
  uint8_t messageBaseType = 1;

  explicit SearchTree(uint8_t baseType = 1) : messageBaseType(baseType) {
    namespace fs = std::filesystem;
    for (const char* d : {"in", "out", "fd", "netmail", "msgbase", "files"})
      fs::create_directory(tmp / d);
    if (baseType == 1) {
      WriteBytes(tmp / "msgbase/MSGINFO.BBS", std::string(406, '\0'));
      for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
        WriteBytes(tmp / (std::string("msgbase/") + f), "");
    } else {
      fs::create_directory(tmp / "msgbase/AREA1");
      WriteBytes(tmp / "msgbase/AREA1/MSGH005.BBS", "");
      WriteBytes(tmp / "msgbase/AREA1/MSGT005.BBS", "");
    }
    cfg.Basics()
        .InboundPath(tmp / "in/")
        .OutboundPath(tmp / "out/")
        .MailerPath(tmp / "fd/")
        .NetmailPath(tmp / "netmail/")
        .MessageBasePath(tmp / "msgbase/")
        .MailerType(1)
        .MessageBaseType(baseType)
        .FileBaseType(1)
        .LogLevel(2)
        .LogFile(tmp / "olvex.log")
        .MaxWildcards(4)
        .MinCharacters(4)
        .Format(cfg::kReqFilesFormat, "%1 %3")
        .OriginLine(1, "Olvex Test BBS")
        .AddFileArea(tmp / "files/", "Games area", tmp / "files/FILES.BBS", 1);
    for (const char* name : {"DOOM.ZIP", "DOOM2.ZIP", "DOOMED.ARJ", "DOOM1", "DOOMX.ZIP",
                             "QUAKE.ZIP", "UTIL.ZIP"})
      File("files/", name, 100);
    WriteBytes(tmp / "files/FILES.BBS",
               "DOOM.ZIP     Doom shareware, the games classic\r\n"
               "DOOM2.ZIP    Doom II\r\n"
               "DOOMED.ARJ   Doom level editor\r\n"
               "DOOM1        Doom level one\r\n"
               "QUAKE.ZIP    Quake GAMES demo\r\n"
               "UTIL.ZIP     Utilities\r\n");
  }

  void File(const std::string& dir, const std::string& name, size_t size) {
    WriteBytes(tmp / (dir + name), std::string(size, 'x'));
    ASSERT_TRUE(SetFileTime(tmp / (dir + name), PackDosTime({1993, 5, 1, 6, 10, 0, 0})));
  }

  // Posts a request into the message base with Olvex's own append: a text with a MSGID
  // kludge of msgid (none when empty).
  void AddRequest(const std::string& subject, const std::string& from = "Jane User",
                  const std::string& msgid = "2:280/5", uint8_t attr = 0,
                  const std::string& to = "OLVEX", int board = kRequestBoard) {
    MessageRun run;
    run.cfg.SetPath(cfg::kMessageBasePath, tmp / "msgbase/");
    run.cfg.SetByte(cfg::kMessageBaseType, messageBaseType);
    LineList lines;
    if (!msgid.empty()) lines.push_back({"\x01MSGID: " + msgid + " 2b3c4d5e", true, true});
    lines.push_back({"Please look for me.", true, true});
    HudsonHeader h;
    h.toName = to;
    h.fromName = from;
    h.subject = subject;
    h.msgAttr = attr;
    h.board = board;
    if (messageBaseType == 1) {
      HudsonBase base(run);
      base.OpenHudson();
      ASSERT_TRUE(base.AppendHudson(h, lines));
    } else {
      EzycomBoard b(run);
      b.OpenEzycomBoard(board);
      EzycomHeader e = EzycomHeaderFromHudson(h);
      ASSERT_NE(b.AppendEzycom(e, lines), 0u);
    }
  }

  BinaryResult Run(std::vector<std::string> args = {"-R", "-B=5"}) {
    cfg.Write();
    return RunOlvexBinary(tmp.path(), args,
                          {{"OLVEX", tmp.path()}, {"OLVEX_CLOCK", "1993-05-17 12:00:00"}});
  }

  // The stored netmails, by number.
  std::vector<Reply> Netmails() const {
    std::vector<std::pair<int, std::string>> files;
    for (const auto& e : std::filesystem::directory_iterator(tmp / "netmail"))
      files.push_back({std::stoi(e.path().stem().string()), e.path().string()});
    std::sort(files.begin(), files.end());
    std::vector<Reply> out;
    for (const auto& [n, path] : files) {
      const std::string b = ReadBytes(path);
      EXPECT_GT(b.size(), 190u) << path;
      if (b.size() <= 190) continue;
      Reply r;
      r.netmail = true;
      auto field = [&](size_t off, size_t n) {
        return b.substr(off, std::min(n, b.find('\0', off) - off));
      };
      r.from = field(0, 36);
      r.to = field(36, 36);
      r.subject = field(72, 72);
      r.destination = {static_cast<int16_t>(Get16(b, 176)), static_cast<int16_t>(Get16(b, 174)),
                       static_cast<int16_t>(Get16(b, 166)), static_cast<int16_t>(Get16(b, 180))};
      r.attribute = Get16(b, 186);
      SplitText(b.substr(190), r);
      out.push_back(r);
    }
    return out;
  }

  // The messages of the Hudson base in record order (MSGHDR.BBS 187 bytes: attribute 24,
  // board 26, to 42, from 78, subject 114, first block 8, block count 10; MSGTXT.BBS blocks
  // of a counted string of 255).
  std::vector<Reply> BaseMessages() const {
    const std::string hdr = ReadBytes(tmp / "msgbase/MSGHDR.BBS");
    const std::string txt = ReadBytes(tmp / "msgbase/MSGTXT.BBS");
    std::vector<Reply> out;
    for (size_t at = 0; at + 187 <= hdr.size(); at += 187) {
      Reply r;
      r.attribute = static_cast<uint8_t>(hdr[at + 24]);
      r.board = static_cast<uint8_t>(hdr[at + 26]);
      r.to = GetCounted(hdr, at + 42);
      r.from = GetCounted(hdr, at + 78);
      r.subject = GetCounted(hdr, at + 114);
      std::string text;
      for (unsigned k = 0; k < Get16(hdr, at + 10); ++k) {
        const size_t block = (Get16(hdr, at + 8) + k) * 256u;
        if (block + 256 <= txt.size()) text += GetCounted(txt, block);
      }
      SplitText(text, r);
      out.push_back(r);
    }
    return out;
  }

  // The messages of Ezycom board 5 (MSGH005.BBS 186 bytes: attribute 30, receive date 37,
  // to 41, from 77, subject 113).
  std::string EzycomHeaders() const { return ReadBytes(tmp / "msgbase/AREA1/MSGH005.BBS"); }

  std::string Log() const { return ReadBytes(tmp / "olvex.log"); }
};

}  // namespace olvex::test
