// Inbound TIC processing: the fate of a TIC and its log lines at log levels 0, 1 and 2, the
// area created for an unknown tag, the move into the destination with its file base line,
// Olvex.TCI record and dupe key, Replaces, passthrough and repack, names from the other
// system, and received ZIC archives unpacked with the real unzip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "compose/announce.h"
#include "config/output.h"
#include "databases/dupes.h"
#include "filemgr/tic_in.h"
#include "platform/process.h"
#include "tic_in_fixture.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

// ---- fates and log lines ----------------------------------------------------------------------

enum class Fate { kAccepted, kRejected };

// What a case may change before the run.
struct Scene {
  // A reference to the fixture's own database: a case's change counts because arrange runs before
  // WriteDatabases puts it on disk.
  AreaDatabase& areas;
  // Also a reference, so an option that a case sets here is in force when the TICs are processed.
  ComposeRun& run;
  std::string tmp, inbound, dest, dupeFile, hello;
  // Used as the stamp of a dupe entry, so that the entry is recent whatever day the test runs.
  uint32_t yesterday;
};

// One row of the table: arrange bends a scene that would be accepted, and the fate and log lines
// say what must come of it. Each row changes as little as it can, so that one reason alone decides
// the fate.
struct FateCase {
  const char* name;
  // Gets the TIC's lines before they are written for good; files and databases can be changed here
  // too.
  std::function<void(Scene&, TicLines&)> arrange;
  Fate fate;
  // The log from the "TIC for" line on, without the lines of the sending, at levels 1 and 2
  // (level 0 writes nothing). "Tick Error" stands at level 1 where an error has its detail.
  std::vector<std::string> level1, level2;
};

// The log shows the file name in upper case although the TIC says hello.txt, so the expected texts
// are in upper case as well.
const std::string kFound = "TIC for HELLO.TXT (TESTAREA) found";
const std::string kDesc = "DESC: A test file";
const std::string kRenamed = "abc.tic renamed to abc.BAD";

// A file whose CRC-32 has two leading zero digits.
std::string ContentsWithLeadingZeros() {
  // A CRC below 0x01000000 has its top eight bits clear, hence two leading zero hex digits. About
  // one string in 256 qualifies, so the loop ends soon, and it finds the same string on every run.
  for (int i = 0;; ++i) {
    const std::string s = "leading zeros " + std::to_string(i);
    if (Crc(s) < 0x01000000u) return s;
  }
}

// The tests are made from the indices of this array, so a new row runs without further changes.
// Its name becomes part of a test name: it must be unique and hold only letters, digits and
// underscores.
const FateCase kFateCases[] = {
    {"Accepted", [](Scene&, TicLines&) {}, Fate::kAccepted, {kFound}, {kFound, kDesc}},
    {"UnknownArea", [](Scene&, TicLines& t) { t.Set("Area", "otherarea"); }, Fate::kRejected,
     {"TIC for HELLO.TXT (OTHERAREA) found", "Tick Error", kRenamed},
     {"TIC for HELLO.TXT (OTHERAREA) found", kDesc, "Area: OTHERAREA not found", kRenamed}},
    {"PendingArea",
     [](Scene& f, TicLines& t) {
       // A copy of TESTAREA keeps its destination and its connected nodes, so the pending group is
       // the one thing left that can refuse the TIC.
       TicAreaRecord pending = f.areas.records[0];
       pending.SetAreatag("OTHERAREA");
       pending.SetGroup(kPendingGroup);
       f.areas.records.push_back(pending);
       t.Set("Area", "OTHERAREA");
     },
     Fate::kRejected,
     {"TIC for HELLO.TXT (OTHERAREA) found", "Area: OTHERAREA has not yet been addedto the database.", kRenamed},
     {"TIC for HELLO.TXT (OTHERAREA) found", kDesc, "Area: OTHERAREA has not yet been addedto the database.",
      kRenamed}},
    {"MissingDestination", [](Scene& f, TicLines&) { f.areas.records[0].SetDestination(f.tmp + "/gone/"); },
     Fate::kRejected, {kFound, "Area: TESTAREA Skipped", kRenamed}, {kFound, kDesc, "Area: TESTAREA Skipped", kRenamed}},
    {"SenderWithoutReceive", [](Scene& f, TicLines&) { f.areas.records[0].nodes[0].access = kAccessSend; },
     Fate::kRejected, {kFound, "2:280/2 not defined for TESTAREA", kRenamed},
     {kFound, kDesc, "2:280/2 not defined for TESTAREA", kRenamed}},
    {"SenderWithoutReceiveInAPublicArea",
     [](Scene& f, TicLines&) {
       // The same lost right to send us files as in the case before; the public option alone turns
       // the refusal into acceptance.
       f.areas.records[0].nodes[0].access = kAccessSend;
       f.areas.records[0].SetOption(kAreaPublic, true);
     },
     Fate::kAccepted, {kFound}, {kFound, kDesc}},
    {"SenderNotConnected", [](Scene&, TicLines& t) { t.Set("From", "2:280/9"); }, Fate::kRejected,
     {kFound, "2:280/9 not defined for TESTAREA", kRenamed}, {kFound, kDesc, "2:280/9 not defined for TESTAREA", kRenamed}},
    {"WrongPassword", [](Scene&, TicLines& t) { t.Set("Pw", "guessed"); }, Fate::kRejected,
     {kFound, "Tick Error", kRenamed}, {kFound, kDesc, "Wrong password for 2:280/2", kRenamed}},
    {"MissingFile", [](Scene& f, TicLines&) { fs::remove(f.inbound + "hello.txt"); }, Fate::kRejected,
     {kFound, "IN/HELLO.TXT not found", kRenamed}, {kFound, kDesc, "IN/HELLO.TXT not found", kRenamed}},
    {"Duplicate",
     [](Scene& f, TicLines&) {
       // One 8-byte dupe record: the key of this very file in this area at offset 0, and its date
       // stamp at offset 4.
       std::string dup(8, '\0');
       Put32(dup, 0, AreaKey(f.hello, "TESTAREA"));
       Put32(dup, 4, f.yesterday);
       WriteBytes(f.dupeFile, dup);
     },
     Fate::kRejected, {kFound, "HELLO.TXT is duplicate", kRenamed}, {kFound, kDesc, "HELLO.TXT is duplicate", kRenamed}},
    {"CrcDifferingOnlyInLeadingZeros",
     [](Scene& f, TicLines& t) {
       const std::string contents = ContentsWithLeadingZeros();
       // Replaces the hello.txt that the test has already put in the inbound; the CRC and Size
       // lines must then follow the new contents.
       WriteBytes(f.inbound + "hello.txt", contents);
       // Cuts the two zeros off, so the TIC carries six digits. Acceptance shows that the CRC is
       // compared as a number and not as text.
       t.Set("Crc", Hex8(Crc(contents)).substr(2)).Set("Size", std::to_string(contents.size()));
     },
     Fate::kAccepted, {kFound}, {kFound, kDesc}},
    {"WrongCrc", [](Scene&, TicLines& t) { t.Set("Crc", "0DEADBEEF"); }, Fate::kRejected,
     {kFound, "Tick Error", kRenamed},
     {kFound, kDesc, "DEADBEEF is wrong CRC32 for HELLO.TXT should be 4E3E843", kRenamed}},  // without its 0
    {"WrongCrcWithScrc",
     [](Scene& f, TicLines& t) {
       // A CRC as wrong as in the case before, but the run's option switches the check off, so the
       // file is taken.
       t.Set("Crc", "DEADBEEF");
       f.run.opts.runSet.Add(kMemNoCrc);
     },
     Fate::kAccepted, {kFound}, {kFound, kDesc}},
    {"FileNameWithAPath", [](Scene&, TicLines& t) { t.Set("File", "../hello.txt"); }, Fate::kRejected,
     {"TIC for ../HELLO.TXT (TESTAREA) found", "Refused file name \"../HELLO.TXT\" in abc.tic", kRenamed},
     {"TIC for ../HELLO.TXT (TESTAREA) found", kDesc, "Refused file name \"../HELLO.TXT\" in abc.tic", kRenamed}},
    {"ReplacesWithADriveLetter", [](Scene&, TicLines& t) { t.Set("Replaces", "C:OLD.ZIP"); }, Fate::kRejected,
     {kFound, "Refused file name \"C:OLD.ZIP\" in abc.tic", kRenamed},
     {kFound, kDesc, "Refused file name \"C:OLD.ZIP\" in abc.tic", kRenamed}},
    // A File naming another TIC of the inbound, a ZIC, a mail packet or a bundle.
    {"FileNamesATic", [](Scene&, TicLines& t) { t.Set("File", "other.tic"); }, Fate::kRejected,
     {"TIC for OTHER.TIC (TESTAREA) found", "Refused file name \"OTHER.TIC\" in abc.tic", kRenamed},
     {"TIC for OTHER.TIC (TESTAREA) found", kDesc, "Refused file name \"OTHER.TIC\" in abc.tic", kRenamed}},
    {"FileNamesAZic", [](Scene&, TicLines& t) { t.Set("File", "ox12ab.zic"); }, Fate::kRejected,
     {"TIC for OX12AB.ZIC (TESTAREA) found", "Refused file name \"OX12AB.ZIC\" in abc.tic", kRenamed},
     {"TIC for OX12AB.ZIC (TESTAREA) found", kDesc, "Refused file name \"OX12AB.ZIC\" in abc.tic", kRenamed}},
    {"FileNamesAPacket", [](Scene&, TicLines& t) { t.Set("File", "0a1b2c3d.pkt"); }, Fate::kRejected,
     {"TIC for 0A1B2C3D.PKT (TESTAREA) found", "Refused file name \"0A1B2C3D.PKT\" in abc.tic", kRenamed},
     {"TIC for 0A1B2C3D.PKT (TESTAREA) found", kDesc, "Refused file name \"0A1B2C3D.PKT\" in abc.tic", kRenamed}},
    {"FileNamesABundle", [](Scene&, TicLines& t) { t.Set("File", "0000fff0.su7"); }, Fate::kRejected,
     {"TIC for 0000FFF0.SU7 (TESTAREA) found", "Refused file name \"0000FFF0.SU7\" in abc.tic", kRenamed},
     {"TIC for 0000FFF0.SU7 (TESTAREA) found", kDesc, "Refused file name \"0000FFF0.SU7\" in abc.tic", kRenamed}},
    {"FileNameWithAControlCharacter", [](Scene&, TicLines& t) { t.Set("File", "hello\x1b.txt"); },
     Fate::kRejected, {"TIC for HELLO?.TXT (TESTAREA) found", "Refused file name \"HELLO?.TXT\" in abc.tic", kRenamed},
     {"TIC for HELLO?.TXT (TESTAREA) found", kDesc, "Refused file name \"HELLO?.TXT\" in abc.tic", kRenamed}},
};

// The parameter pairs an index into kFateCases with a log level.
class TicFateTest : public TicInTest, public ::testing::WithParamInterface<std::tuple<size_t, int>> {};

TEST_P(TicFateTest, FateAndLogLines) {
  const auto [index, level] = GetParam();
  const FateCase& c = kFateCases[index];
  AddTestArea();
  TicLines tic = HelloTic();
  // Puts a complete scene in place first, so that a case can delete or overwrite hello.txt. The
  // TIC is written again below, after arrange has changed its lines.
  PutHello(tic);
  Scene scene{areas, run, tmp.path(), Inbound(), Dest(), Cfg("OLVEX.DUP"), kHello, DaysAgo(1)};
  c.arrange(scene, tic);
  PutInbound("abc.tic", tic.Text());
  WriteDatabases();
  // Comes after arrange and before the run. At level 0 it also clears the name of the log file.
  SetLogLevel(static_cast<uint8_t>(level));
  ProcessTicFiles(run);

  // The fate has to be the same at each log level, so it is checked before level 0 returns. A
  // refused TIC is renamed, not deleted, and its file must not reach the area.
  if (c.fate == Fate::kAccepted) {
    EXPECT_FALSE(InInbound("abc.tic"));
    EXPECT_FALSE(InInbound("abc.BAD"));
    EXPECT_TRUE(fs::exists(Dest() + "hello.txt"));
  } else {
    EXPECT_FALSE(InInbound("abc.tic"));
    EXPECT_TRUE(InInbound("abc.BAD"));
    EXPECT_FALSE(fs::exists(Dest() + "hello.txt"));
  }
  if (level == 0) {
    EXPECT_EQ(Log(), "");
    return;
  }
  // The unit line and the summary (their own tests are through the binary) aside.
  std::vector<std::string> lines;
  // Sorts the log in two: the TIC's closing line and the summary go here and are only counted,
  // since their wording is not this test's concern; what is left must match the table exactly and
  // in order.
  std::vector<std::string> units;
  for (std::string& l : LogTexts("TIC for")) {
    if (l.compare(0, 8, "Sending ") == 0) continue;
    if (l.find(" refused: ") != std::string::npos || l.find(" -> TESTAREA, sent to ") != std::string::npos ||
        l.compare(0, 6, "1 TIC:") == 0)
      units.push_back(l);
    else
      lines.push_back(l);
  }
  EXPECT_EQ(units.size(), 2u) << Log();  // the TIC's line and the summary
  std::vector<std::string> expected = level == 1 ? c.level1 : c.level2;
  // "IN/" in the table stands for the inbound path, which is a temporary directory unknown when
  // the static table is built.
  for (std::string& e : expected)
    if (e.compare(0, 3, "IN/") == 0) e = Inbound() + e.substr(3);
  EXPECT_EQ(lines, expected) << Log();
}

INSTANTIATE_TEST_SUITE_P(Cases, TicFateTest,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kFateCases)),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                           // Gives names such as WrongCrc_Level2, which tell a failing row and
                           // level at once.
                           return std::string(kFateCases[std::get<0>(info.param)].name) + "_Level" +
                                  std::to_string(std::get<1>(info.param));
                         });

// ---- accepting -------------------------------------------------------------------------------

TEST_F(TicInTest, AcceptedFileGetsItsListLineTickRecordDupeKeyAndFlow) {
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  const std::string big(3000, 'x');
  // The reference points into the vector of areas: adding another area could move the records and
  // leave it dangling, so finish with it first.
  TicAreaRecord& a = AddTestArea({kAreaSaveInfo});
  a.SetListFile(Dest() + "FILES.BBS");
  // The flow period starts today with 10 KB already counted, so the file's size is added to that
  // instead of to nothing.
  a.SetFlowStart(static_cast<int32_t>(Today()));
  a.SetFlowKBytes(10);
  TicLines tic = HelloTic();
  // A Size of 0 is not held against a file of 3000 bytes; the tick record below gets the real
  // size.
  tic.Set("Crc", Hex8(Crc(big))).Set("Size", "0");
  // The TIC says hello.txt. The file is found without regard to case, and the spelling on disk is
  // the one that goes into the area, the list and the tick record.
  PutInbound("Hello.Txt", big);  // the name on disk, in any case
  PutInbound("ABC.TIC", tic.Text());
  WriteDatabases();
  ProcessTicFiles(run);

  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(Dest() + "Hello.Txt"), big);
  EXPECT_EQ(ReadBytes(Dest() + "FILES.BBS"), "Hello.Txt    [00] A test file\r\n");
  const std::vector<Tick> ticks = ReadTicks(Cfg("Olvex.TCI"));
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].file, "Hello.Txt");
  EXPECT_EQ(ticks[0].size, 3000);
  EXPECT_EQ(ticks[0].area, "TESTAREA");
  EXPECT_EQ(ticks[0].origin, kUplink);
  EXPECT_EQ(ticks[0].group, 'A');
  EXPECT_EQ(ticks[0].desc, "A test file");
  EXPECT_EQ(ReadDupeKeys(Cfg("OLVEX.DUP")), std::vector<uint32_t>{AreaKey(big, "TESTAREA")});
  // Read back from the file, because the run updates the database on disk and not the fixture's
  // copy.
  const AreaDatabase after = LoadedAreas();
  ASSERT_EQ(after.records.size(), 1u);
  EXPECT_EQ(after.records[0].FlowKBytes(), 12);  // 3000 div 1024 more
  EXPECT_NE(after.records[0].LastScan(), 0u);
}

// The TIC files the outbound holds, by the Area and Pw lines they carry.
std::vector<std::string> OutboundTics(const std::string& outbound) {
  // The texts come in the order of the directory's names, which says nothing about which file a
  // TIC is for; callers tell them apart by their contents.
  std::vector<std::string> texts;
  for (const std::string& n : DirectoryNames(outbound))
    if (n.size() > 4 && n.substr(n.size() - 4) == ".tic") texts.push_back(ReadBytes(outbound + n));
  return texts;
}

TEST_F(TicInTest, WhatIsSentOnIsWhatHTickAccepts) {
  // This is the downlink, the one node that the TICs read below are written for.
  nodes.records[1].SetFlag(kNodeOldFashioned, true);
  AddTestArea();
  PutInbound("empty.txt", "");
  // The CRC-32 of no bytes is 0, so "0" is the right value for the empty file and the TIC passes
  // the check.
  PutInbound("zzz.tic", HelloTic().Set("File", "empty.txt").Set("Crc", "0").Set("Size", "0").Text());
  PutHello(HelloTic());
  WriteDatabases();
  ProcessTicFiles(run);

  const std::vector<std::string> tics = OutboundTics(Outbound());
  // Two files for one downlink make two TICs; one more would mean that the uplink got its own file
  // back.
  ASSERT_EQ(tics.size(), 2u);
  for (const std::string& t : tics) {
    // The 15 characters are the whole first line with its CR LF, so this also pins that Area comes
    // first.
    EXPECT_EQ(t.compare(0, 15, "Area TESTAREA\r\n"), 0) << t;
    EXPECT_TRUE(Contains(t, "\r\nFrom 2:280/1\r\n")) << t;  // zone and net, our address for the node
    EXPECT_TRUE(Contains(t, "\r\nPw DOWNPW\r\n")) << t;
    // The first LF must follow directly on a CR; the equal counts below then catch a lone CR or LF
    // further down.
    EXPECT_EQ(t.find('\n'), t.find("\r\n") + 1);
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), std::count(t.begin(), t.end(), '\r')) << t;
    // The line from the received TIC must be passed on unchanged, so that the route of the file
    // stays readable.
    EXPECT_TRUE(Contains(t, "\r\nPath 2:280/2 1797808985 Sun Dec 20 23:23:05 2026 UTC htick/lnx 1.9 2023-01-05\r\n")) << t;
  }
  // Either file's TIC may come first, so each is picked by its File line.
  const std::string& hello = Contains(tics[0], "File hello.txt") ? tics[0] : tics[1];
  const std::string& empty = Contains(tics[0], "File empty.txt") ? tics[0] : tics[1];
  EXPECT_TRUE(Contains(hello, "\r\nFile hello.txt\r\n")) << hello;  // the name as it is on disk
  // The CRC is 04E3E843; it is written without the leading zero, the form that the comparison by
  // value accepts on our side too.
  EXPECT_TRUE(Contains(hello, "\r\nCRC 4E3E843\r\n")) << hello;
  EXPECT_TRUE(Contains(hello, "\r\nSize 17\r\n")) << hello;
  EXPECT_TRUE(Contains(empty, "\r\nFile empty.txt\r\n")) << empty;
  EXPECT_FALSE(Contains(empty, "Size")) << empty;

  // Attaches go to the downlink only: the uplink sent the files.
  const std::vector<Attach> sent = Attaches();
  // Without this the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(sent.empty());
  std::string subjects;
  for (const Attach& a : sent) {
    EXPECT_EQ(a.destination, kDownlink);
    subjects += a.subject + "|";
  }
  // The attach names the file in its area, so no second copy has to lie in the outbound.
  EXPECT_TRUE(Contains(subjects, Dest() + "hello.txt")) << subjects;
  EXPECT_TRUE(Contains(subjects, Dest() + "empty.txt")) << subjects;
}

TEST_F(TicInTest, DebugShowsTheTicButNotItsPassword) {
  run.opts.runSet.Add(kMemDebug);
  AddTestArea();
  // A wrong password makes the run print an error as well, which must not give the value away
  // either.
  PutHello(HelloTic().Set("Pw", "guessed"));
  WriteDatabases();
  ProcessTicFiles(run);
  for (const char* line : {"*   Area    : TESTAREA\n", "*   FileName: HELLO.TXT\n", "*   Pw      : *******\n",
                           "*   From    : 2:280/2\n", "*   Size    : 17\n", "* Wrong password for 2:280/2\n"})
    EXPECT_TRUE(Contains(screen.str(), line)) << line << screen.str();
  // The debug lines show the TIC's values in upper case, so the password is searched for in that
  // form, on the screen and in the log.
  EXPECT_FALSE(Contains(screen.str() + Log(), "GUESSED")) << screen.str();
}

TEST_F(TicInTest, UnknownAreaIsAddedPendingAndRefusesTheNextTic) {
  AddTestArea();
  TicLines tic = HelloTic();
  // The tag is in lower case and the sender has a point and a domain. The new area gets the tag in
  // upper case, and its node keeps the point 1 and loses the domain.
  tic.Set("Area", "newarea").Set("From", "2:280/2.1@fidonet");
  PutHello(tic);
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_TRUE(InInbound("abc.BAD"));

  // The new area exists only in the file that the run wrote; the fixture's own database still has
  // one record.
  AreaDatabase after = LoadedAreas();
  ASSERT_EQ(after.records.size(), 2u);
  const TicAreaRecord& a = after.records[1];
  EXPECT_EQ(a.Areatag(), "NEWAREA");
  EXPECT_EQ(a.Description(), "NEWAREA");
  EXPECT_EQ(a.Group(), kPendingGroup);
  EXPECT_EQ(a.Destination(), "");
  EXPECT_EQ(a.ListFile(), "");
  EXPECT_EQ(a.Options(), 0);
  EXPECT_EQ(a.FlowStart(), Today());
  EXPECT_EQ(a.FlowKBytes(), 0);
  EXPECT_NE(a.LastScan(), 0u);
  ASSERT_EQ(a.nodes.size(), 1u);
  // The sender may send us files for the area but gets none from it, and no other node is
  // connected.
  EXPECT_EQ(a.nodes[0], (AreaNodeEntry{{2, 280, 2, 1}, kAccessReceive}));

  // WriteDatabases is not called again: it would write the fixture's one-area database over the
  // file, and NEWAREA would be unknown once more instead of pending.
  PutInbound("def.tic", tic.Text());
  ProcessTicFiles(run);
  EXPECT_TRUE(InInbound("def.BAD"));
  EXPECT_EQ(LoadedAreas().records.size(), 2u);
  EXPECT_TRUE(Contains(Log(), "Area: NEWAREA has not yet been addedto the database.")) << Log();
}

TEST_F(TicInTest, NoAreaIsAddedForATicWithoutAreaTag) {
  AddTestArea();
  PutHello(HelloTic().Remove("Area"));
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_TRUE(InInbound("abc.BAD"));
  // An area without a tag could not be matched to later TICs, so the unknown-area path must not
  // create one here.
  EXPECT_EQ(LoadedAreas().records.size(), 1u);
}

TEST_F(TicInTest, AFileThatIsNoRegularFileIsRefused) {
  AddTestArea();
  WriteBytes(tmp / "secret", kHello);
  // The link leads to contents with the right CRC and size, so the kind of file is the only reason
  // left to refuse it.
  fs::create_symlink(tmp / "secret", Inbound() + "hello.txt");
  PutInbound("abc.tic", HelloTic().Text());
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_TRUE(InInbound("abc.BAD"));
  EXPECT_FALSE(fs::exists(Dest() + "hello.txt"));
  EXPECT_TRUE(Contains(Log(), Inbound() + "hello.txt is not a regular file")) << Log();
}

TEST_F(TicInTest, TicsAreFoundInAnyCaseAndBadNamesAreLeftAlone) {
  AddTestArea();
  PutInbound("hello.txt", kHello);
  PutInbound("two.txt", "second file");
  PutInbound("LOWER.tic", HelloTic().Text());
  // Differs from the first TIC in the case of its own extension and of its File line, while the
  // file on disk is two.txt.
  PutInbound("UPPER.TIC",
             HelloTic().Set("File", "TWO.TXT").Set("Crc", Hex8(Crc("second file"))).Set("Size", "11").Text());
  PutInbound("old.BAD", "left from an earlier run");
  WriteDatabases();
  ProcessTicFiles(run);
  // Both TICs and their files are gone. The .BAD file of an earlier run is neither tried again nor
  // removed.
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{"old.BAD"});
  EXPECT_EQ(DirectoryNames(Dest()), (std::vector<std::string>{"hello.txt", "two.txt"}));
}

TEST_F(TicInTest, EmptyDestinationLeavesTheFileInTheInbound) {
  // The uplink may only send to us, and no other node is connected, so nothing is sent on and the
  // file's place is all that counts.
  AddArea("TESTAREA", "", {{kUplink, kAccessReceive}});
  PutHello(HelloTic());
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{"hello.txt"});
  // The key shows that the file was accepted, so the same file would be refused as a duplicate
  // next time although it still lies in the inbound.
  EXPECT_EQ(ReadDupeKeys(Cfg("OLVEX.DUP")).size(), 1u);
}

TEST_F(TicInTest, PassthroughMovesToTheOutboundAndRepackCopiesThere) {
  // The destination is set on purpose: a passthrough area must ignore it, which the missing
  // one.txt in the area shows below.
  AddArea("PASS", Dest(), {{kUplink, kAccessReceive}}, {kAreaPassthrough});
  AddArea("REPACK", Files() + "repack/", {{kUplink, kAccessReceive}}, {kAreaAllowRepack});
  fs::create_directories(Files() + "repack/");
  PutInbound("one.txt", "one");
  PutInbound("two.txt", "two");
  // The Size line still says 17 while the file has 3 bytes. It is taken all the same: the CRC
  // decides.
  PutInbound("a.tic", HelloTic().Set("Area", "PASS").Set("File", "one.txt").Set("Crc", Hex8(Crc("one"))).Text());
  PutInbound("b.tic", HelloTic().Set("Area", "REPACK").Set("File", "two.txt").Set("Crc", Hex8(Crc("two"))).Text());
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(Outbound() + "one.txt"), "one");
  EXPECT_FALSE(fs::exists(Dest() + "one.txt"));
  EXPECT_EQ(ReadBytes(Outbound() + "two.txt"), "two");
  // With repack the area keeps its file and the outbound gets a copy, where passthrough leaves a
  // single file in the outbound.
  EXPECT_EQ(ReadBytes(Files() + "repack/two.txt"), "two");
}

TEST_F(TicInTest, ReplacesRemovesTheOldFileAndItsListLine) {
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  TicAreaRecord& a = AddTestArea({kAreaUseReplace});
  a.SetListFile(Dest() + "FILES.BBS");
  WriteBytes(Dest() + "OLD.ZIP", "old");
  WriteBytes(Dest() + "FILES.BBS", "OLD.ZIP      [00] The old one\r\nOTHER.ZIP    [00] Stays\r\n");
  // The case differs from OLD.ZIP on disk and in the list; both the file and its line must be
  // found regardless.
  PutHello(HelloTic().Set("Replaces", "old.zip"));
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_EQ(DirectoryNames(Dest()), (std::vector<std::string>{"FILES.BBS", "hello.txt"}));
  // The replaced file's line goes, the line of the other file stays as it was, and the new line is
  // added at the end.
  EXPECT_EQ(ReadBytes(Dest() + "FILES.BBS"), "OTHER.ZIP    [00] Stays\r\nhello.txt    [00] A test file\r\n");
  EXPECT_TRUE(Contains(Log(), "Replaces old.zip\r\n")) << Log();

  // Replacing what is not there says so; the file is still taken.
  PutInbound("hello.txt", "newer");
  // Clears the first run's copy away, so that the missing gone.zip is the only thing tested. The
  // contents had to change too: the first run recorded the dupe key of the old ones.
  fs::remove(Dest() + "hello.txt");
  PutInbound("def.tic", HelloTic().Set("Replaces", "gone.zip").Set("Crc", Hex8(Crc("newer"))).Text());
  ProcessTicFiles(run);
  EXPECT_EQ(ReadBytes(Dest() + "hello.txt"), "newer");
  EXPECT_TRUE(Contains(Log(), Dest() + "gone.zip does not exist")) << Log();
}

TEST_F(TicInTest, WithoutReplacesAnOlderFileOfTheSameNameGoesSilently) {
  AddTestArea({kAreaUseReplace});
  // The name differs from the new file's in case only. On a file system that tells case apart,
  // both would lie in the area if the old one were not removed.
  WriteBytes(Dest() + "HELLO.TXT", "older");
  PutHello(HelloTic());
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_EQ(DirectoryNames(Dest()), std::vector<std::string>{"hello.txt"});
  EXPECT_EQ(ReadBytes(Dest() + "hello.txt"), kHello);
  // The TIC asked for no replacement, so the log must not claim one.
  EXPECT_FALSE(Contains(Log(), "Replaces")) << Log();
  EXPECT_FALSE(Contains(Log(), "does not exist")) << Log();
}

// A killed run leaves the file in the area without its list line; the file comes again. The
// old copy goes, its missing line removes nothing, and every other line stays as it was.
TEST_F(TicInTest, ReplacingAFileThatHasNoListLineKeepsEveryOtherLine) {
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  AddTestArea({kAreaUseReplace}).SetListFile(Dest() + "FILES.BBS");
  // The lines are of different kinds on purpose: one long, one a continuation, two short. A
  // rewrite of the list that cut the long text or dropped the continuation would fail the byte
  // comparison at the end.
  const std::string list =
      "ALPHA.ZIP    [00] The first file of the area, with a description too long for a short string\r\n"
      "+ and a continuation line\r\n"
      "BETA.ZIP     [00] Short\r\n"
      "GAMMA.ZIP    [00] Last\r\n";
  WriteBytes(Dest() + "FILES.BBS", list);
  WriteBytes(Dest() + "hello.txt", kHello);  // placed, never listed
  PutHello(HelloTic());
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_FALSE(InInbound("abc.tic"));
  EXPECT_EQ(ReadBytes(Dest() + "hello.txt"), kHello);
  EXPECT_EQ(ReadBytes(Dest() + "FILES.BBS"), list + "hello.txt    [00] A test file\r\n");
}

TEST_F(TicInTest, WithoutUseReplaceAFileOfTheSameNameRefusesTheTic) {
  AddTestArea();
  WriteBytes(Dest() + "hello.txt", "older");
  PutHello(HelloTic());
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_TRUE(InInbound("abc.BAD"));
  // Nothing is lost by the refusal: the new file waits in the inbound beside its renamed TIC, and
  // the older one in the area is untouched.
  EXPECT_TRUE(InInbound("hello.txt"));
  EXPECT_EQ(ReadBytes(Dest() + "hello.txt"), "older");
  EXPECT_TRUE(Contains(Log(), " exists in ")) << Log();
}

TEST_F(TicInTest, ExactMatchReplacesTheOneFileOfThatNameWithAnyExtension) {
  AddTestArea({kAreaUseReplace, kAreaExactMatch});
  WriteBytes(Dest() + "NODELIST.Z05", "week 5");
  WriteBytes(Dest() + "NODEDIFF.Z05", "stays");
  // NODELIST.Z12 is not in the area. With Exact Match the extension is opened to NODELIST.*, which
  // fits NODELIST.Z05 alone; NODEDIFF.Z05 has the same extension but another name.
  PutHello(HelloTic().Set("Replaces", "NODELIST.Z12"));
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_EQ(DirectoryNames(Dest()), (std::vector<std::string>{"NODEDIFF.Z05", "hello.txt"}));
  EXPECT_TRUE(Contains(Log(), "Replaces NODELIST.Z05\r\n")) << Log();
  // The downlink that got NODELIST.Z05 from us is told to replace that file.
  std::vector<std::string> tics = OutboundTics(Outbound());
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_TRUE(Contains(tics[0], "\r\nReplaces NODELIST.Z05\r\n")) << tics[0];
  // Clears the outbound, so that the TIC of the second run is the only one counted below.
  for (const std::string& n : OutboundNames("tic")) fs::remove(Outbound() + n);

  // Two candidates: the mask itself is tried, which names no file.
  WriteBytes(Dest() + "NODELIST.Z06", "a");
  // Now two files fit NODELIST.*, and picking either would be a guess, so both have to stay.
  WriteBytes(Dest() + "NODELIST.Z07", "b");
  PutInbound("hello2.txt", "c");
  PutInbound("def.tic", HelloTic().Set("File", "hello2.txt").Set("Crc", Hex8(Crc("c"))).Set("Replaces", "NODELIST.Z12").Text());
  ProcessTicFiles(run);
  EXPECT_TRUE(fs::exists(Dest() + "NODELIST.Z06"));
  EXPECT_TRUE(fs::exists(Dest() + "NODELIST.Z07"));
  EXPECT_TRUE(Contains(Log(), Dest() + "NODELIST.* does not exist")) << Log();
  tics = OutboundTics(Outbound());
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_TRUE(Contains(tics[0], "\r\nReplaces NODELIST.Z12\r\n")) << tics[0];  // passed on as received
}

// A Replaces value that is a mask replaces nothing: "*" with Exact Match would take the only
// file of the area. The file of the TIC is still taken.
TEST_F(TicInTest, ReplacesThatIsAMaskReplacesNothing) {
  AddTestArea({kAreaUseReplace, kAreaExactMatch});
  // Written once for all rounds: the area stays the same, while the dupe keys of the earlier
  // rounds pile up on disk.
  WriteDatabases();
  int n = 0;
  for (const char* mask : {"*", "*.*", "OLD.Z?P", "?"}) {
    SCOPED_TRACE(mask);
    // Put back in each round. Only in the first, with "*", is it the sole file of the area,
    // because the new files of the rounds stay there.
    WriteBytes(Dest() + "OLD.ZIP", "the only file");
    // The contents must differ from round to round, or the second TIC would be refused as a
    // duplicate before Replaces mattered.
    const std::string contents = "file " + std::to_string(++n);
    const std::string name = "new" + std::to_string(n) + ".txt";
    PutInbound(name, contents);
    PutInbound("abc.tic", HelloTic().Set("File", name).Set("Crc", Hex8(Crc(contents))).Set("Replaces", mask).Text());
    ProcessTicFiles(run);
    EXPECT_FALSE(InInbound("abc.tic"));
    EXPECT_EQ(ReadBytes(Dest() + "OLD.ZIP"), "the only file");
    EXPECT_EQ(ReadBytes(Dest() + name), contents);
    // The log grows over the rounds, but the message holds the mask itself, so an earlier round's
    // line cannot satisfy the check.
    EXPECT_TRUE(Contains(Log(), "Replaces " + std::string(mask) + " is a mask; nothing is replaced")) << Log();
  }
}

TEST_F(TicInTest, MissingOutboundPathEndsTheRunWithError3) {
  // An empty outbound path is fatal: the run ends with code 3, which RunEndCode answers, instead
  // of returning.
  run.cfg.SetPath(cfg::kOutboundPath, "");
  EXPECT_EQ(RunEndCode([&] { ProcessTicFiles(run); }), 3);
}

TEST_F(TicInTest, MissingDestinationsAreWarnedAboutAtTheStart) {
  // No TIC arrives and no node is connected: the warning comes from a look at the areas themselves
  // and not from processing a file.
  AddArea("GONE", tmp / "gone/", {});
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_TRUE(Contains(screen.str(), "\xFE WARNING! Path: " + tmp / "gone/" + " not found\n")) << screen.str();
  EXPECT_TRUE(Contains(screen.str(), "\xFE   All files in area GONE will be skipped!\n")) << screen.str();
  const std::vector<std::string> texts = LogTexts("WARNING!");
  // Stops the test before the two lines are read by index. The log has the same texts as the
  // screen, without the leading byte FE.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "WARNING! Path: " + tmp / "gone/" + " not found");
  EXPECT_EQ(texts[1], "All files in area GONE will be skipped!");
}

// ---- ZIC archives ----------------------------------------------------------------------------

class ZicUnpackTest : public TicInTest {
 protected:
  void SetUp() override {
    TicInTest::SetUp();
    // A skip in SetUp keeps the test's body from running, so a machine without these programs
    // reports the tests as skipped and not as failed.
    if (FindOnPath("zip").empty() || FindOnPath("unzip").empty())
      GTEST_SKIP() << "Info-ZIP zip and unzip are needed (apt-get install zip unzip)";
  }
  // A ZIP archive of the given files (name, contents), paths as given.
  void MakeArchive(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files) {
    // The archive must be given by an absolute path, since zip runs inside this directory. An
    // ASSERT in here ends only the helper; the calling test goes on.
    const std::string src = tmp / "zipsrc";
    fs::remove_all(src);
    fs::create_directories(src);
    std::vector<std::string> args{"-q", "-r", archive};
    for (const auto& [name, contents] : files) {
      fs::create_directories(fs::path(src + "/" + name).parent_path());
      WriteBytes(src + "/" + name, contents);
      args.push_back(name);
    }
    // zip stores member names as they stand on its command line. Running it inside the source
    // directory keeps them relative, as the caller gave them.
    const std::string cwd = fs::current_path();
    fs::current_path(src);
    int code = -1;
    ASSERT_EQ(RunProgram("zip", args, code), 0);
    fs::current_path(cwd);
    ASSERT_EQ(code, 0);
  }
};

TEST_F(ZicUnpackTest, ArchivesAreUnpackedIntoTheInboundAndDeleted) {
  AddTestArea();
  MakeArchive(Inbound() + "tk1.zic", {{"hello.txt", kHello}, {"abc.tic", HelloTic().Text()}});
  // The upper-case extension shows that archives, like TICs, are found in any case.
  fs::rename(Inbound() + "tk1.zic", Inbound() + "OX12AB.ZIC");
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_TRUE(Contains(screen.str(), "\xFE Unpacking Tic archives...\n" + std::string(79, '-') + "\n" +
                                         std::string(79, '-') + "\n"))
      << screen.str();
  // The TIC that came out of the archive is processed in the same run; otherwise it would still be
  // lying here with its file.
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(Dest() + "hello.txt"), kHello);
}

TEST_F(ZicUnpackTest, AnArchiveWithAPathInAMemberNameIsRefused) {
  AddTestArea();
  MakeArchive(Inbound() + "a.zic", {{"sub/hello.txt", kHello}, {"abc.tic", HelloTic().Text()}});
  WriteDatabases();
  ProcessTicFiles(run);
  // One bad name refuses the whole archive: abc.tic has no path, yet it does not come in either.
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{"a.BAD"});
  EXPECT_TRUE(Contains(Log(), Inbound() + "a.zic holds the refused name sub/")) << Log();
  EXPECT_TRUE(Contains(Log(), "a.zic renamed to a.BAD")) << Log();
}

// A member never replaces a file of the inbound, whatever the case of its name: the file
// waiting there for its TIC stays as it was, the archive goes to .BAD, and the members whose
// names were free come in.
TEST_F(ZicUnpackTest, AMemberNeverReplacesAFileOfTheInbound) {
  AddTestArea();
  PutInbound("HELLO.TXT", kHello);
  PutInbound("abc.tic", HelloTic().Text());
  // The first name is taken by HELLO.TXT apart from its case, and the second is free.
  MakeArchive(Inbound() + "a.zic", {{"hello.txt", "a substitute"}, {"def.tic", "Area OTHER\r\n"}});
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_EQ(ReadBytes(Dest() + "HELLO.TXT"), kHello) << "the file was tossed as it came";
  // def.tic was unpacked and then refused as a TIC of its own, which is why it ends as def.BAD.
  EXPECT_EQ(DirectoryNames(Inbound()), (std::vector<std::string>{"a.BAD", "def.BAD"}));
  EXPECT_TRUE(Contains(Log(), Inbound() + "a.zic: the member hello.txt is refused; " + Inbound() + "HELLO.TXT exists"))
      << Log();
}

// A symbolic link in an archive would publish the file it points to: refused, and nothing
// of it reaches the inbound.
TEST_F(ZicUnpackTest, AMemberThatIsNoRegularFileIsRefused) {
  AddTestArea();
  const std::string src = tmp / "linksrc";
  fs::create_directories(src);
  WriteBytes(tmp / "secret", "the host's secret");
  fs::create_symlink(tmp / "secret", src + "/hello.txt");
  int code = -1;
  // With -y zip stores the link itself; without it the contents would be archived as an ordinary
  // file and the test would check nothing. -j leaves the directory out of the name, so the path
  // cannot be the reason for the refusal.
  ASSERT_EQ(RunProgram("zip", {"-q", "-j", "-y", Inbound() + "a.zic", src + "/hello.txt"}, code), 0);
  ASSERT_EQ(code, 0);
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{"a.BAD"});
  EXPECT_TRUE(Contains(Log(), Inbound() + "a.zic: the member hello.txt is not a regular file; refused")) << Log();
}

// A ZIP archive made by hand whose members declare the given sizes (stored, no data): what
// unzip lists, without the bytes.
std::string ZipDeclaring(const std::vector<std::pair<std::string, uint32_t>>& members) {
  // Local headers and the central directory grow side by side and are joined at the end, so the
  // offsets below count from the start of the local part.
  std::string local, central;
  // ZIP numbers are stored low byte first; u32 builds on this by writing its low half before its
  // high half.
  auto u16 = [](std::string& s, uint16_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, static_cast<uint16_t>(v)), u16(s, static_cast<uint16_t>(v >> 16)); };
  for (const auto& [name, size] : members) {
    // Taken before the header is added: it is where this member's local header begins, which its
    // central entry has to name.
    const uint32_t offset = static_cast<uint32_t>(local.size());
    u32(local, 0x04034b50);
    for (uint16_t v : {10, 0, 0, 0, 0}) u16(local, v);
    // CRC and packed size are 0, and only the unpacked size is declared. The file stays tiny
    // however large the claim.
    for (uint32_t v : {0u, 0u, size}) u32(local, v);
    u16(local, static_cast<uint16_t>(name.size()));
    u16(local, 0);
    local += name;
    u32(central, 0x02014b50);
    for (uint16_t v : {0x031e, 10, 0, 0, 0, 0}) u16(central, v);
    for (uint32_t v : {0u, 0u, size}) u32(central, v);
    for (uint16_t v : {static_cast<uint16_t>(name.size()), uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}})
      u16(central, v);
    // The high 16 bits hold the Unix mode. 0100644 is a regular file, so the size and not the file
    // type is what gets the archive refused.
    u32(central, 0100644u << 16);
    u32(central, offset);
    central += name;
  }
  std::string end;
  u32(end, 0x06054b50);
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, static_cast<uint16_t>(members.size()), static_cast<uint16_t>(members.size())})
    u16(end, v);
  u32(end, static_cast<uint32_t>(central.size()));
  // The central directory starts right behind the local part, so its offset is that part's length.
  u32(end, static_cast<uint32_t>(local.size()));
  u16(end, 0);
  return local + central + end;
}

// Archives refused as a whole go to .BAD unpacked, once: the next run does not try them.
TEST_F(ZicUnpackTest, ArchivesRefusedAsAWholeGoToBadUnpacked) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string why;  // after the archive's path
  };
  // In NameTwice the two names are the same apart from case. In the last case each size fits in 32
  // bits, but the sum is 8053063680; added in 32 bits it would wrap to 3758096384 and slip under
  // the 4 GiB limit.
  const std::vector<Case> cases = {
      {"MailPacket", [&](const std::string& a) { MakeArchive(a, {{"0a1b2c3d.pkt", "mail"}, {"x.tic", "t"}}); },
       " holds the refused name 0a1b2c3d.pkt"},
      {"Bundle", [&](const std::string& a) { MakeArchive(a, {{"0000fff0.mo0", "mail"}}); },
       " holds the refused name 0000fff0.mo0"},
      {"AnotherZic", [&](const std::string& a) { MakeArchive(a, {{"inner.zic", "zip"}}); },
       " holds the refused name inner.zic"},
      {"NameTwice", [&](const std::string& a) { MakeArchive(a, {{"a.txt", "one"}, {"A.TXT", "two"}}); },
       " holds the name A.TXT twice"},
      {"MoreThan4GiB",
       [&](const std::string& a) { WriteBytes(a, ZipDeclaring({{"a.bin", 0xF0000000u}, {"b.bin", 0xF0000000u}})); },
       " would unpack to 8053063680 bytes, more than 4 GiB"},
  };
  WriteDatabases();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, because the a.BAD of the case before would otherwise still be there.
    fs::remove_all(Inbound());
    fs::create_directories(Inbound());
    c.make(Inbound() + "a.zic");
    ProcessTicFiles(run);
    // Members with acceptable names stay out as well, such as x.tic beside the mail packet.
    EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{"a.BAD"});
    // The log keeps the lines of earlier cases and the archive's path is the same each time; the
    // differing reasons are what tie the line to this case.
    EXPECT_TRUE(Contains(Log(), Inbound() + "a.zic" + c.why)) << Log();
  }
}

TEST_F(ZicUnpackTest, AnArchiveUnzipCannotReadStays) {
  PutInbound("bad.zic", "this is no zip archive");
  WriteDatabases();
  ProcessTicFiles(run);
  // Not renamed to .BAD, unlike an archive refused for its contents, so the next run finds it and
  // tries again.
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{"bad.zic"});
  EXPECT_TRUE(Contains(Log(), "PkUnZip reports errorcode 9 on " + Inbound() + "bad.zic")) << Log();
}

TEST_F(ZicUnpackTest, WithoutUnzipTheArchiveStays) {
  PutInbound("a.zic", "whatever");
  WriteDatabases();
  {
    // The directory does not exist, so no program is found through PATH. The block ends the change
    // before the checks; the archive's contents do not matter, since unzip never starts.
    ScopedEnv path("PATH", tmp / "nothing-here");
    ProcessTicFiles(run);
  }
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{"a.zic"});
  EXPECT_TRUE(Contains(Log(), "Could not execute unzip")) << Log();
}

}  // namespace
}  // namespace olvex::test
