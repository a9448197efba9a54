// Lays out a small demo BBS for olvex, and shows what olvex wrote into it.
//
//   make_demo [--binkley] DIR
//                         a fresh tree in DIR: OLVEX.CFG, an empty Hudson message base, a
//                         FrontDoor-style mail tree (with --binkley, mailer type 4: the
//                         outbound is binkd's, files for nodes are lines of flow files) and two file areas whose FILES.BBS lists
//                         hold old and new files, the message files NEWFILES.MSG and
//                         NEWTICKS.MSG, and for the TIC act a node and a file-area database
//                         and, in the inbound, a file with its TIC as a Linux ticker sends them
//   make_demo --show DIR  the stored netmail messages, the Hudson base and the newfile
//                         timestamp as they are now, in readable form
//
// The configuration uses DOS-form paths on drive C:, which olvex finds through
// OLVEX_DRIVES=C=DIR (see demo/run).
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "config/address.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "config/files.h"
#include "databases/databases.h"
#include "filebase/filebase.h"
#include "msgbase/hudson.h"
#include "msgbase/stored.h"
#include "platform/crc32.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/config_builder.h"

namespace fs = std::filesystem;
using namespace olvex;

namespace {

// The demo cannot go on without a file that it writes or reads: it says so and stops.
void Must(bool ok) {
  if (ok) return;
  std::cerr << "make_demo: a file of the demo could not be written or read: " << std::strerror(errno) << "\n";
  std::exit(1);
}

constexpr const char* kMessageFile =
    "New files on %BOARDNAME, %STRDAY %DAY %STRMONTH %YEAR\n"
    "Hello %FIRSTTO,\n"
    "\n"
    "These files arrived at %BOARDNAME since %LASTSTRMONTH %LASTDAY, %LASTYEAR:\n"
    "\n"
    "%NEWFILES\n"
    "\n"
    "That is %NRNEWFILES files with %KBNEWFILES KB in all; drive C: still has %MBFREEC1 MB free.\n"
    "\n"
    "Greetings from %SYSNAME (%FROMADDRESS), running Olvex %VERSION.\n";

constexpr const char* kTicksMessageFile =
    "Files that arrived by TIC at %BOARDNAME\n"
    "\n"
    "%NEWTICKS\n"
    "That is %NRNEWTICKS file(s), %SIZENEWTICKS bytes.\n";

// The file and the TIC that 2:280/2 sent, as HTick writes them (CR LF, a lower-case file
// name, a random lower-case TIC name, an Areadesc line).
constexpr const char* kTickedName = "hello.txt";
constexpr const char* kTickedText = "Hello from HTick!";
constexpr const char* kTicName = "a7kq3m2x.tic";

std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The uplink 2:280/2 that sends TESTAREA, and the downlink 2:280/7 that gets it from us.
void MakeTicDatabases(const std::string& dir) {
  NodeDatabase nodes;
  auto node = [&](NetAddress a, const char* sysop, const char* password) {
    NodeRecord n;
    n.SetAddress(a);
    n.SetSysopName(sysop);
    n.SetPassword(password);
    nodes.records.push_back(n);
  };
  node({2, 280, 2, 0}, "Henk Ticker", "SECRET");
  node({2, 280, 7, 0}, "Dora Downlink", "DORA7");
  Must(WriteFileAtomic(dir + "/OLVEX.NDE", EncodeNodeDatabase(nodes)));

  AreaDatabase areas;
  TicAreaRecord a;
  a.SetAreatag("TESTAREA");
  a.SetDescription("Test files from the TIC network");
  a.SetGroup('T');
  a.SetDestination("C:\\FILES\\TICKED\\");
  a.SetListFile("C:\\FILES\\TICKED\\FILES.BBS");
  a.SetOption(kAreaSaveInfo, true);
  a.nodes = {{{2, 280, 2, 0}, kAccessReceive}, {{2, 280, 7, 0}, kAccessSend}};
  areas.records.push_back(a);
  Must(WriteFileAtomic(dir + "/OLVEX.ARE", EncodeAreaDatabase(areas)));

  const std::string text = kTickedText;
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", Crc32Bytes(0, text.data(), text.size()));
  Must(WriteFileAtomic(dir + "/fd/inbound/" + kTickedName, text));
  Must(WriteFileAtomic(dir + "/fd/inbound/" + kTicName,
                  CrLf(std::string("Created by HTick\nFile ") + kTickedName +
                       "\nArea TESTAREA\nAreadesc Test file area\nDesc A test file\nFrom 2:280/2\n"
                       "To 2:280/1\nOrigin 2:280/2\nSize " + std::to_string(text.size()) + "\nCrc " + crc +
                       "\nPath 2:280/2 1797808985 Sun Dec 20 23:23:05 2026 UTC htick/lnx 1.9 2023-01-05\n"
                            "Seenby 2:280/1\nSeenby 2:280/2\nPw SECRET\n")));
}

struct DemoFile {
  const char* area;
  const char* name;
  int size;
  int ageDays;  // how long ago the file arrived
  const char* description;
};

const DemoFile kFiles[] = {
    {"utils", "ARJ241.EXE", 112640, 40, "ARJ archiver 2.41, self-extracting"},
    {"utils", "PKZ204G.EXE", 202574, 2, "PKZIP 2.04g, the archiver everyone uses"},
    {"utils", "4DOS550.ZIP", 498315, 1,
     "4DOS 5.50 command interpreter: aliases, history, batch file extensions and much more "
     "for the power user"},
    {"games", "TETRIS.ZIP", 45211, 60, "Falling blocks, the classic"},
    {"games", "DOOM19S.ZIP", 2392580, 3, "DOOM 1.9 shareware episode, Knee-Deep in the Dead"},
    {"games", "PRIVATE.ZIP", 1024, 1, ""},  // no description: not announced
};

uint32_t PackedDaysAgo(int days) {
  return PackedFromUnix(std::time(nullptr) - static_cast<std::time_t>(days) * 86400);
}

int Make(const std::string& dirArg, bool binkley) {
  const std::string dir = fs::absolute(dirArg).lexically_normal().string();
  fs::remove_all(dir);
  for (const char* d : {"fd/inbound", "fd/outbound", "fd/netmail", "ra/msgbase", "files/utils",
                        "files/games", "files/ticked"}) {
    fs::create_directories(dir + "/" + d);
  }

  // An empty Hudson message base: MSGINFO.BBS with all counters zero, the rest empty.
  std::string info(kHudsonInfoSize, '\0');
  HudsonInfo{}.Encode(reinterpret_cast<uint8_t*>(info.data()));
  Must(WriteFileAtomic(dir + "/ra/msgbase/MSGINFO.BBS", info));
  for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
    Must(WriteFileAtomic(dir + "/ra/msgbase/" + f, ""));
  }

  // The configuration: DOS-form paths on drive C: (the demo directory).
  olvex::test::ConfigBuilder b(dir);
  b.BoardName("The Olvex Demo BBS")
      .Sysop("Sarah Sysop")
      .Address(1, {2, 280, 1, 0}, 1)
      .Address(2, {2, 280, 1, 42}, 1)
      .InboundPath("C:\\FD\\INBOUND\\")
      .OutboundPath("C:\\FD\\OUTBOUND\\")
      .MailerPath("C:\\FD\\")
      .NetmailPath("C:\\FD\\NETMAIL\\")
      .MessageBasePath("C:\\RA\\MSGBASE\\")
      .MailerType(binkley ? kMailerBinkley : 1)
      .MessageBaseType(1)
      .FileBaseType(1)
      .LogLevel(2)
      .LogFile("C:\\OLVEX.LOG")
      .OriginLine(1, "The Olvex Demo BBS - files, mail and more")
      .Format(cfg::kNewTicksFormat, "%1 %2 %3 (%5, from %4)")
      .GroupName('T', "Files from the TIC network")
      .Switches(0)
      .Switch(kSwScreenOutput)
      .Switch(kSwShowAreaName)
      .Switch(kSwInsertBlankLine)
      .Switch(kSwTabulateDescriptions)
      .Switch(kSwForceRescan)
      .NewfileTimestamp(PackedDaysAgo(7))
      .AddFileArea("C:\\FILES\\UTILS\\", "Utilities", "C:\\FILES\\UTILS\\FILES.BBS", 3, 'A', 1)
      .AddFileArea("C:\\FILES\\GAMES\\", "Games", "C:\\FILES\\GAMES\\FILES.BBS", 3, 'B', 2)
      .AddSkipFile("FILES.BBS");
  b.Write();

  // The files and their FILES.BBS lines, written by olvex's own file-base writer.
  ConfigRun run;
  DefaultConfiguration(run.cfg);
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  const fs::path previous = fs::current_path();
  fs::current_path(dir);  // the list writer works with a temporary file in the current directory
  for (const DemoFile& f : kFiles) {
    const std::string area = dir + "/files/" + f.area + "/";
    const std::string path = area + f.name;
    std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(f.size), '\x1A');
    Must(SetFileTime(path, PackedDaysAgo(f.ageDays)));
    FileEntry entry{f.name, f.description, f.size, PackedDaysAgo(f.ageDays)};
    if (*f.description) InsertDescription(run, area + "FILES.BBS", area, 0, entry, 1);
  }
  fs::current_path(previous);

  Must(WriteFileAtomic(dir + "/NEWFILES.MSG", CrLf(kMessageFile)));
  Must(WriteFileAtomic(dir + "/NEWTICKS.MSG", CrLf(kTicksMessageFile)));
  MakeTicDatabases(dir);
  std::cout << "Demo BBS laid out in " << dir << "\n";
  return 0;
}

// ---- showing what was written -------------------------------------------------------------

// Message text for the screen: ^A for kludge bytes, CR as line end, LF dropped.
void ShowText(const std::string& bytes) {
  std::string line;
  for (char c : bytes) {
    if (c == '\0') break;
    if (c == '\r') {
      std::cout << "    | " << line << "\n";
      line.clear();
    } else if (c == '\x01') {
      line += "^A";
    } else if (c != '\n') {
      line += c;
    }
  }
  if (!line.empty()) std::cout << "    | " << line << "\n";
}

std::string Attributes(uint16_t a) {
  static const std::pair<uint16_t, const char*> kBits[] = {
      {kStoredPrivate, "Pvt"}, {kStoredCrash, "Crash"},     {kStoredFileAttached, "File"},
      {kStoredKillSent, "Kill"}, {kStoredLocal, "Local"},   {kStoredHold, "Hold"},
      {kStoredFileRequest, "Freq"}, {kStoredUpdateRequest, "Ureq"}};
  std::string s;
  for (const auto& [bit, name] : kBits)
    if (a & bit) s += std::string(s.empty() ? "" : " ") + name;
  return s;
}

void ShowNetmail(const std::string& folder) {
  std::vector<std::string> names;
  for (const DirEntry& e : ListDirectory(folder + "*.msg", kAttrAll)) names.push_back(e.name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(a.c_str()) < std::atoi(b.c_str());
  });
  std::cout << "== Netmail folder " << folder << ": " << names.size() << " message(s)\n";
  for (const std::string& name : names) {
    std::string bytes;
    if (!ReadWholeFile(folder + name, bytes)) continue;
    const std::optional<StoredMessageHeader> header = DecodeStoredHeader(AsBytes(bytes));
    if (!header) continue;
    const StoredMessageHeader& h = *header;
    std::cout << "-- " << name << " (" << bytes.size() << " bytes)\n"
              << "   From:    " << h.FromName() << ", " << AddressText(h.Origin(), true) << "\n"
              << "   To:      " << h.ToName() << ", " << AddressText(h.Destination(), true) << "\n"
              << "   Subject: " << h.Subject() << "\n"
              << "   Date:    " << h.DateTime() << "\n"
              << "   Attr:    " << h.Attribute() << " (" << Attributes(h.Attribute()) << ")\n";
    ShowText(bytes.substr(kStoredHeaderSize));
  }
}

void ShowHudson(const std::string& base) {
  std::string info, hdr, txt, idx, toidx;
  Must(ReadWholeFile(base + "MSGINFO.BBS", info));
  Must(ReadWholeFile(base + "MSGHDR.BBS", hdr));
  Must(ReadWholeFile(base + "MSGTXT.BBS", txt));
  Must(ReadWholeFile(base + "MSGIDX.BBS", idx));
  Must(ReadWholeFile(base + "MSGTOIDX.BBS", toidx));
  std::cout << "== Hudson message base " << base << "\n";
  if (const std::optional<HudsonInfo> read = HudsonInfo::Decode(AsBytes(info))) {
    const HudsonInfo& i = *read;
    std::cout << "   MSGINFO.BBS: lowest " << i.lowest << ", highest " << i.highest << ", total "
              << i.total;
    for (int b = 0; b < kHudsonBoards; ++b)
      if (i.perBoard[b]) std::cout << ", board " << b + 1 << ": " << i.perBoard[b];
    std::cout << "\n";
  }
  std::cout << "   MSGIDX.BBS " << idx.size() << " bytes, MSGTOIDX.BBS " << toidx.size()
            << " bytes, MSGHDR.BBS " << hdr.size() << " bytes, MSGTXT.BBS " << txt.size()
            << " bytes\n";
  for (size_t k = 0; (k + 1) * kHudsonHeaderSize <= hdr.size(); ++k) {
    const HudsonHeader h = HudsonHeader::Decode(AsBytes(hdr).subspan(k * kHudsonHeaderSize)).value();
    std::cout << "-- message " << h.number << " on board " << h.board << " (attribute "
              << int(h.msgAttr) << (h.msgAttr & kMsgUnsentEcho ? ": local, unsent echomail" : "")
              << ")\n"
              << "   From:    " << h.fromName << "\n"
              << "   To:      " << h.toName << "\n"
              << "   Subject: " << h.subject << "\n"
              << "   Posted:  " << h.postDate << " " << h.postTime << "\n"
              << "   Text:    " << h.blockCount << " block(s) from block " << h.firstBlock << "\n";
    std::string text;
    ByteReader blocks(AsBytes(txt));
    blocks.Seek(size_t(h.firstBlock) * kHudsonBlockSize);
    for (unsigned blk = 0; blk < h.blockCount && blocks.Remaining() >= kHudsonBlockSize; ++blk)
      text += blocks.Counted(kHudsonBlockSize - 1);
    ShowText(text);
  }
}

// The TIC files waiting in the outbound for the downlinks (and the flow files naming them).
void ShowOutbound(const std::string& folder) {
  std::vector<std::string> names;
  for (const DirEntry& e : ListDirectory(folder + "*.*", kAttrAll)) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  std::cout << "== Outbound " << folder << ": " << names.size() << " file(s)\n";
  for (const std::string& name : names) {
    std::string bytes;
    if (!ReadWholeFile(folder + name, bytes)) continue;
    std::cout << "-- " << name << " (" << bytes.size() << " bytes, lines end in CR LF)\n";
    std::string line;
    for (char c : bytes) {
      if (c == '\r') continue;
      if (c == '\n') {
        std::cout << "    | " << line << "\n";
        line.clear();
      } else {
        line += c;
      }
    }
  }
}

int Show(const std::string& dirArg) {
  const std::string dir = fs::absolute(dirArg).lexically_normal().string();
  ShowOutbound(dir + "/fd/outbound/");
  std::cout << "\n";
  ShowNetmail(dir + "/fd/netmail/");
  std::cout << "\n";
  ShowHudson(dir + "/ra/msgbase/");
  std::string cfgBytes;
  if (ReadWholeFile(dir + "/OLVEX.CFG", cfgBytes) && cfgBytes.size() >= kConfigRecordSize) {
    ByteReader record(AsBytes(cfgBytes));
    record.Seek(cfg::kNewfileTimestamp);
    const LocalTime t = UnpackDosTime(record.U32());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    std::cout << "\n== Newfile timestamp in OLVEX.CFG: " << buf << "\n";
  }
  for (const char* sem : {"FDRESCAN.NOW"}) {
    std::cout << "== Rescan semaphore fd/" << sem << ": "
              << (PathExists(dir + "/fd/" + sem) ? "present" : "absent") << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--show") return Show(argv[2]);
  if (argc == 2 && argv[1][0] != '-') return Make(argv[1], false);
  if (argc == 3 && std::string(argv[1]) == "--binkley") return Make(argv[2], true);
  std::cerr << "usage: make_demo [--binkley] DIR | make_demo --show DIR\n";
  return 2;
}
