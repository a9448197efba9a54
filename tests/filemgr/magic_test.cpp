// Magic files: display names, position macros, batch lines and the whole MGR function in a
// temporary tree (inbound, outbound, netmail folder, destinations), with the stored
// messages read back at the offsets of the stored-message header.
#include "filemgr/magic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "databases/dupes.h"
#include "filemgr/flow.h"
#include "outbound_fixture.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/as_user.h"
#include "support/olvex_binary.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

// Stored-message attribute bits.
constexpr uint16_t kStoredPrivate = 1, kStoredCrash = 2, kStoredFile = 16, kStoredKill = 128,
                   kStoredLocal = 256;

TEST(MagicDisplayName, EightDotThreeColumns) {
  const std::pair<std::string, std::string> cases[] = {
      {"NODELIST.123", "NODELIST.123"},
      {"README", "README  .   "},
      {"A.B", "A       .B  "},
      {"NODEDIFF.A23", "NODEDIFF.A23"},
      {"nodelist.zip", "nodelist.zip"},
      {"verylongname.tar.gz", "verylongname.tar.gz"},  // longer names stay whole
      {"TWO.DOTS.Z", "TWO.DOTS.Z  "},                   // the last "." is the 9th
  };
  for (const auto& [name, display] : cases) EXPECT_EQ(MagicDisplayName(name), display) << name;
}

TEST(PositionMacros, CharactersOfTheDisplayName) {
  const std::string display = MagicDisplayName("NODELIST.123");
  const std::pair<std::string, std::string> cases[] = {
      {"Nodelist day %10%11", "Nodelist day 23"},
      {"%0Weekly list", "Weekly list"},        // a number outside 1..11 is only removed
      {"%1%2%3%4%5%6%7%8", "NODELIST"},
      {"Day %9%10%11!", "Day 123!"},           // 9..11 skip the "."
      {"%12 and %007", " and S"},              // 12 removed; 007 is 7
      {"100% sure %", "100 sure "},            // a "%" without digits is removed alone
      {"%99999999999999999999x", "x"},         // a huge number is removed with its digits
      {"no macros", "no macros"},
  };
  for (const auto& [description, want] : cases)
    EXPECT_EQ(ReplacePositionMacros(description, display), want) << description;
  EXPECT_EQ(ReplacePositionMacros("[%6%7%8.%9%10%11]", MagicDisplayName("README")), "[E  .   ]");
}

TEST(BatchLines, TheDosInterpreterGetsTheLinesAsConfigured) {
  const auto lines = BatchLines("PKUNZIP -o %1 C:\\TMP\\;COPY C:\\TMP\\*.* %2.NEW",
                                "C:\\IN\\NODEDIFF.A23", "NODEDIFF.A23", false);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{"PKUNZIP -o C:\\IN\\NODEDIFF.A23 C:\\TMP\\",
                                              "COPY C:\\TMP\\*.* NODEDIFF.NEW"}));
}

TEST(BatchLines, SplittingAndOtherMacros) {
  const struct {
    std::string commands;
    std::vector<std::string> want;
  } cases[] = {
      {"a %1;b %2%3;", {"a /in/FILE.ZIP", "b FILE.ZIP"}},  // a last ";" adds no line
      {"one;;two", {"one", "", "two"}},
      {"%x%4%%%3 end%", {".ZIP end"}},  // "%" and any other character go, a last "%" too
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto lines = BatchLines(c.commands, "/in/FILE.ZIP", "FILE.ZIP", true);
    ASSERT_TRUE(lines) << c.commands;
    EXPECT_EQ(*lines, c.want) << c.commands;
  }
  const auto noExtension = BatchLines("[%2][%3]", "/in/README", "README", true);
  EXPECT_EQ(*noExtension, std::vector<std::string>{"[README][]"});
}

TEST(BatchLines, NamesFromOutsideAreQuoted) {
  const auto sh = BatchLines("x %1 %2%3", "/in/a b;c$(id).z'p", "a b;c$(id).z'p", true);
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->at(0), "x '/in/a b;c$(id).z'\\''p' 'a b;c$(id)''.z'\\''p'");
  const auto dos = BatchLines("x %1", "C:\\IN\\A&B.ZIP", "A&B.ZIP", false);
  EXPECT_EQ(dos->at(0), "x \"C:\\IN\\A&B.ZIP\"");
  // A DOS interpreter expands "%" even inside quotes: such a name cannot be given to it.
  EXPECT_FALSE(BatchLines("x %2", "C:\\IN\\100%.ZIP", "100%.ZIP", false));
  EXPECT_TRUE(BatchLines("x %1", "C:\\IN\\100%.ZIP", "100%.ZIP", true));
  // Only the values used count.
  EXPECT_TRUE(BatchLines("x %3", "C:\\IN\\100%.ZIP", "100%.ZIP", false));
}

class MagicTest : public FileManagerTest {
 protected:
  std::optional<ScopedEnv> tmpdir, comspec;

  void Configure(ConfigBuilder& b) override {
    for (const char* d : {"in", "out", "netmail", "files/nodes", "files/tools", "tmp"})
      fs::create_directories(tmp / d);
    b.Basics().InboundPath(tmp / "in/").OutboundPath(tmp / "out/").NetmailPath(tmp / "netmail/");
    b.AliasFile(tmp / "ALIAS.LST");
  }
  void SetUp() override {
    FileManagerTest::SetUp();
    tmpdir.emplace("TMPDIR", tmp / "tmp");
    comspec.emplace("COMSPEC", std::nullopt);
    run.opts.runSet.Add(kMemMagic);
    run.opts.senderName = "John Sysop";
    run.swapReady = true;  // what the run loop prepares for MGR
  }

  static MagicRecord Magic(const std::string& name, const std::string& mask, const std::string& dest) {
    MagicRecord m;
    m.SetMagicName(name);
    m.SetFileMask(mask);
    m.SetDestination(dest);
    m.SetListFile(dest + "FILES.BBS");
    m.SetDescription("Nodelist day %10%11");
    m.SetGroup('A');
    m.SetOnDays(0x7F);
    return m;
  }
  MagicRecord NodesMagic() const { return Magic("NODELIST", "NODELIST.*", tmp / "files/nodes/"); }

  void SaveMagics(const std::vector<MagicRecord>& records) {
    MagicDatabase db;
    db.records = records;
    WriteBytes(Cfg("OLVEX.FLS"), EncodeMagicDatabase(db));
  }
  MagicDatabase LoadMagics() {
    MagicDatabase db;
    EXPECT_EQ(LoadMagicDatabase(run, db), 0);
    return db;
  }
  void SaveNodes(const std::vector<NodeRecord>& records) {
    NodeDatabase db;
    db.records = records;
    WriteBytes(Cfg("OLVEX.NDE"), EncodeNodeDatabase(db));
  }
  static NodeRecord Node(const NetAddress& a, const std::string& sysop, const std::string& password) {
    NodeRecord n;
    n.SetAddress(a);
    n.SetSysopName(sysop);
    n.SetPassword(password);
    return n;
  }

  std::string In(const std::string& name) const { return tmp / ("in/" + name); }
  void Drop(const std::string& name, const std::string& bytes = "nodelist bytes\n") {
    WriteBytes(In(name), bytes);
  }
  std::vector<Attach> Messages() const { return ReadAttaches(tmp / "netmail"); }
  std::vector<std::string> Subjects() const {
    std::vector<std::string> s;
    for (const Attach& m : Messages()) s.push_back(m.subject);
    return s;
  }
  void Run() { ProcessMagicFiles(run); }
};

TEST_F(MagicTest, InboundFileIsMovedEnteredAndSentToEveryNode) {
  MagicRecord m = NodesMagic();
  m.nodes = {{2, 280, 5, 0}, {2, 280, 9, 1}};
  SaveMagics({m});
  NodeRecord bob = Node({2, 280, 5, 0}, "Bob_Node", "SECRET");
  bob.SetUseAka(3);
  bob.SetFlag(kNodeCrash, true);
  SaveNodes({bob});  // 2:280/9.1 is unknown to the node database
  run.messageText = {{"Password %PW, magic %MAGICNAME: %DESC", true, true}};
  Drop("NODELIST.123");

  Run();
  const std::string moved = tmp / "files/nodes/NODELIST.123";
  EXPECT_FALSE(fs::exists(In("NODELIST.123")));
  EXPECT_EQ(ReadBytes(moved), "nodelist bytes\n");
  EXPECT_TRUE(Contains(ReadBytes(tmp / "files/nodes/FILES.BBS"), "NODELIST.123 [00] Nodelist day 23\r\n"));

  const std::vector<Attach> msgs = Messages();
  ASSERT_EQ(msgs.size(), 2u);
  const Attach& a = msgs[0];
  EXPECT_EQ(a.to, "Bob Node");
  EXPECT_EQ(a.from, "John Sysop");
  EXPECT_EQ(a.subject, moved);
  EXPECT_EQ(a.attribute, kStoredPrivate | kStoredCrash | kStoredFile | kStoredKill | kStoredLocal);
  EXPECT_EQ(a.origin, (NetAddress{2, 280, 1, 7}));  // the node's UseAka
  EXPECT_TRUE(Contains(a.text, "Password SECRET, magic NODELIST: Nodelist day 23\r")) << a.text;
  const Attach& b = msgs[1];
  EXPECT_EQ(b.to, "Sysop");
  EXPECT_EQ(b.destination, (NetAddress{2, 280, 9, 1}));
  EXPECT_EQ(b.attribute, kStoredPrivate | kStoredFile | kStoredKill | kStoredLocal);
  EXPECT_EQ(b.origin, (NetAddress{2, 280, 1, 0}));  // the closest address
  EXPECT_TRUE(Contains(b.text, "Password Undefined, magic NODELIST")) << b.text;

  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "Forwarding files"));
  EXPECT_TRUE(Contains(log, "NODELIST.123 (NODELIST) found"));
  EXPECT_TRUE(Contains(log, "Sending NODELIST.123 to Bob_Node at 2:280/5"));
  EXPECT_TRUE(Contains(log, "Sending NODELIST.123 to Sysop  at 2:280/9.1"));
  EXPECT_TRUE(Contains(screen.str(), "\xFE Scanning for files...")) << screen.str();
  EXPECT_TRUE(Contains(screen.str(), "\xFE Removing old files..."));

  MagicDatabase db = LoadMagics();
  EXPECT_EQ(db.records[0].FlowKBytes(), 0);  // 15 bytes
  EXPECT_TRUE(run.macros.password.empty());  // no later message sees a node's password
  // The message text is as it was for the next file.
  ASSERT_EQ(run.messageText.size(), 1u);
  EXPECT_EQ(run.messageText[0].text, "Password %PW, magic %MAGICNAME: %DESC");
}

TEST_F(MagicTest, FlowCountsKilobytesAndOnlyMatchingFilesMove) {
  SaveMagics({NodesMagic()});
  Drop("NODELIST.124", std::string(5000, 'x'));
  Drop("NODEDIFF.124");
  Run();
  EXPECT_TRUE(fs::exists(tmp / "files/nodes/NODELIST.124"));
  EXPECT_TRUE(fs::exists(In("NODEDIFF.124")));
  EXPECT_EQ(LoadMagics().records[0].FlowKBytes(), 4);
  EXPECT_TRUE(Messages().empty());  // a magic without nodes sends nothing
}

TEST_F(MagicTest, NoDeleteCopiesAndTheFileIsADuplicateNextRun) {
  MagicRecord m = NodesMagic();
  m.SetOption(kMagicNoDelete, true);
  m.nodes = {{2, 280, 5, 0}};
  SaveMagics({m});
  Drop("NODELIST.123");
  Run();
  EXPECT_TRUE(fs::exists(In("NODELIST.123")));
  EXPECT_TRUE(fs::exists(tmp / "files/nodes/NODELIST.123"));
  EXPECT_EQ(Messages().size(), 1u);

  Run();
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Contains(Log(), "NODELIST.123 (NODELIST) is a duplicate!"));
  EXPECT_TRUE(fs::exists(In("NODELIST.123")));
}

// A No Delete copy stopped by a kill at each write of the run: no run ever finds a short
// file under the name, and the next run makes the copy whole and leaves no temporary of the
// stopped one in the destination.
TEST_F(MagicTest, ANoDeleteCopyStoppedAtAnyWriteIsNeverSeenShort) {
  constexpr int kStopped = 77;
  MagicRecord m = NodesMagic();
  m.SetOption(kMagicNoDelete, true);
  m.nodes = {{2, 280, 5, 0}};
  SaveMagics({m});
  const std::string bytes = std::string(3 * 8192 + 5, 'n');
  const std::string dest = tmp / "files/nodes/";
  auto runChild = [&](const WriteFault& fault) {
    const pid_t child = fork();
    if (child == 0) {
      InjectWriteFault(fault);
      try {
        Run();
      } catch (const RunEnd&) {
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto temporaries = [&] {
    int n = 0;
    for (const std::string& name : DirectoryNames(dest)) n += name[0] == '.';
    return n;
  };
  int stoppedInTheCopy = 0;
  for (int64_t k = 1; k < 200; ++k) {
    SCOPED_TRACE("killed at write " + std::to_string(k));
    for (const std::string& d : {dest, std::string(tmp / "netmail/")}) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    fs::remove(Cfg("OLVEX.DUP"));
    Drop("NODELIST.123", bytes);
    if (runChild({k, 0, 0, kStopped}) != kStopped) break;  // the run has fewer writes
    if (fs::exists(dest + "NODELIST.123")) {
      EXPECT_EQ(ReadBytes(dest + "NODELIST.123"), bytes);
      continue;
    }
    stoppedInTheCopy += temporaries() > 0;
    ASSERT_EQ(runChild({}), 0);
    EXPECT_EQ(ReadBytes(dest + "NODELIST.123"), bytes);
    EXPECT_EQ(temporaries(), 0);
  }
  EXPECT_EQ(stoppedInTheCopy, 4);  // at each of its blocks
}

TEST_F(MagicTest, SameContentsUnderAnotherMagicIsNoDuplicate) {
  MagicRecord nodes = NodesMagic();
  MagicRecord tools = Magic("TOOLS", "TOOLS.*", tmp / "files/tools/");
  nodes.nodes = tools.nodes = {{2, 280, 5, 0}};
  SaveMagics({nodes, tools});
  Drop("NODELIST.123", "same");
  Drop("TOOLS.ZIP", "same");
  Run();
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_TRUE(fs::exists(tmp / "files/tools/TOOLS.ZIP"));

  // The same contents again for the first magic, under another name.
  Drop("NODELIST.124", "same");
  Run();
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_TRUE(Contains(Log(), "NODELIST.124 (NODELIST) is a duplicate!"));
  EXPECT_TRUE(fs::exists(In("NODELIST.124")));
}

TEST_F(MagicTest, OnDaysZeroSkipsTheMagicButLastScanAdvances) {
  MagicRecord m = NodesMagic();
  m.SetOnDays(0);
  m.SetOption(kMagicAutoForward, true);
  m.SetLastScan(DaysAgo(10));
  m.nodes = {{2, 280, 5, 0}};
  SaveMagics({m});
  Drop("NODELIST.123");
  // A file the sysop put into the destination five days ago.
  const std::string local = tmp / "files/nodes/NODELIST.100";
  WriteBytes(local, "local");
  ASSERT_TRUE(SetFileTime(local, DaysAgo(5)));

  Run();
  EXPECT_TRUE(fs::exists(In("NODELIST.123")));
  EXPECT_TRUE(Messages().empty());
  MagicDatabase db = LoadMagics();
  const uint32_t scanned = db.records[0].LastScan();
  EXPECT_GT(static_cast<int32_t>(scanned), static_cast<int32_t>(DaysAgo(1)));

  // Friday only (bit 5): now processed, but the local file is older than the last scan.
  db.records[0].SetOnDays(1 << 5);
  SaveMagics(db.records);
  Run();
  EXPECT_EQ(Subjects(), std::vector<std::string>{tmp / "files/nodes/NODELIST.123"});
}

TEST_F(MagicTest, AutoForwardSendsNewLocalFilesWithTheirListedDescription) {
  MagicRecord m = NodesMagic();
  m.SetOption(kMagicAutoForward, true);
  m.SetLastScan(DaysAgo(10));
  m.nodes = {{2, 280, 5, 0}};
  SaveMagics({m});
  run.messageText = {{"%DESC", true, true}};
  const std::string dir = tmp / "files/nodes/";
  WriteBytes(dir + "NODELIST.100", "new");
  WriteBytes(dir + "NODELIST.090", "old");
  WriteBytes(dir + "FILES.BBS", "NODELIST.100 [02] Week %9%10%11 list, 100% new\r\n");
  ASSERT_TRUE(SetFileTime(dir + "NODELIST.100", DaysAgo(5)));
  ASSERT_TRUE(SetFileTime(dir + "NODELIST.090", DaysAgo(20)));
  ASSERT_TRUE(SetFileTime(dir + "FILES.BBS", DaysAgo(20)));

  Run();
  const std::vector<Attach> msgs = Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].subject, dir + "NODELIST.100");
  // The description is the file's own, with its position macros.
  EXPECT_TRUE(Contains(msgs[0].text, "Week 100 list, 100 new\r")) << msgs[0].text;

  // Its dupe key is kept: once more with an old last scan, it is not sent again.
  MagicDatabase db = LoadMagics();
  db.records[0].SetLastScan(DaysAgo(10));
  SaveMagics(db.records);
  Run();
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(MagicTest, MissingDestinationWarnsAndLeavesTheFile) {
  MagicRecord m = Magic("GONE", "GONE.*", tmp / "nowhere/");
  MagicRecord empty = Magic("EMPTY", "*.*", "");
  empty.SetKeepLatest(1);
  m.SetLastScan(DaysAgo(10));
  SaveMagics({m, empty});
  Drop("GONE.ZIP");
  WriteBytes(tmp / "work/KEEP1", "1");
  WriteBytes(tmp / "work/KEEP2", "2");
  Run();
  EXPECT_TRUE(fs::exists(In("GONE.ZIP")));
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "WARNING! Path: " + tmp / "nowhere/ not found"));
  EXPECT_TRUE(Contains(log, "All files area: GONE will be skipped!"));
  EXPECT_TRUE(Contains(screen.str(), "  All files in area: GONE will be skipped!"));
  // An empty destination is no directory: nothing of the current directory moves or goes.
  EXPECT_TRUE(Contains(log, "All files area: EMPTY will be skipped!"));
  EXPECT_TRUE(fs::exists(tmp / "work/KEEP1") && fs::exists(tmp / "work/KEEP2"));
  EXPECT_GT(static_cast<int32_t>(LoadMagics().records[0].LastScan()), static_cast<int32_t>(DaysAgo(1)));
}

TEST_F(MagicTest, AllowRepackSendsFromTheOutbound) {
  MagicRecord m = NodesMagic();
  m.SetOption(kMagicAllowRepack, true);
  m.nodes = {{2, 280, 5, 0}};
  SaveMagics({m});
  Drop("NODELIST.123");
  Run();
  EXPECT_FALSE(fs::exists(In("NODELIST.123")));
  EXPECT_TRUE(fs::exists(tmp / "files/nodes/NODELIST.123"));
  EXPECT_TRUE(fs::exists(tmp / "out/NODELIST.123"));
  EXPECT_EQ(Subjects(), std::vector<std::string>{tmp / "out/NODELIST.123"});
}

// With binkd's outbound each node gets a line of its flow file (the file stays: no "^"),
// even for a path an attach subject could not carry; no netmail goes with it.
TEST_F(MagicTest, WithTheBinkleyOutboundEachNodeGetsAFlowLine) {
  run.cfg.SetByte(cfg::kMailerType, kMailerBinkley);
  const std::string dest = tmp / "files/nodes/";
  MagicRecord m = Magic("NODELIST", "NODELIST*.*", dest);
  m.nodes = {{2, 280, 5, 0}, {2, 280, 9, 1}};
  SaveMagics({m});
  NodeRecord bob = Node({2, 280, 5, 0}, "Bob_Node", "SECRET");
  bob.SetFlag(kNodeHold, true);
  SaveNodes({bob});
  const std::string name = "NODELIST-of-the-whole-zone-with-a-name-no-subject-can-carry.123";
  Drop(name);
  Run();
  const std::string moved = dest + name;
  ASSERT_TRUE(fs::exists(moved));
  ASSERT_GT(moved.size(), 71u);
  EXPECT_EQ(ReadBytes(tmp / "out/01180005.hlo"), moved + "\r\n");
  EXPECT_EQ(ReadBytes(tmp / "out/01180009.pnt/00000001.flo"), moved + "\r\n");
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(run.nothingSent);
}

TEST_F(MagicTest, AMoveThatFailsLeavesTheFileForTheNextRun) {
  MagicRecord m = NodesMagic();
  m.nodes = {{2, 280, 5, 0}};
  SaveMagics({m});
  Drop("NODELIST.123", "new");
  WriteBytes(tmp / "files/nodes/NODELIST.123", "already there");
  Run();
  EXPECT_TRUE(fs::exists(In("NODELIST.123")));
  EXPECT_EQ(ReadBytes(tmp / "files/nodes/NODELIST.123"), "already there");
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Contains(Log(), "NODELIST.123 exists in " + tmp / "files/nodes/ (NODELIST)")) << Log();
  // Not taken for a duplicate later: its key was never added.
  fs::remove(tmp / "files/nodes/NODELIST.123");
  Run();
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(MagicTest, ListfileAddsAFilesBbsLineBesideAnotherFileBase) {
  run.cfg.raw[cfg::kFileBaseType] = 0;  // no file base
  MagicRecord with = NodesMagic();
  with.SetOption(kMagicListfile, true);
  MagicRecord without = Magic("TOOLS", "TOOLS.*", tmp / "files/tools/");
  SaveMagics({with, without});
  Drop("NODELIST.123");
  Drop("TOOLS.ZIP");
  Run();
  EXPECT_EQ(ReadBytes(tmp / "files/nodes/FILES.BBS"), "NODELIST.123 [00] Nodelist day 23\r\n");
  EXPECT_FALSE(fs::exists(tmp / "files/tools/FILES.BBS"));
}

TEST_F(MagicTest, AliasListPointsAtTheFileProcessedFirst) {
  WriteBytes(tmp / "ALIAS.LST", "nodelist c:\\old\\nodelist.100\r\nother x\r\n");
  MagicRecord m = NodesMagic();
  m.SetOption(kMagicAliasList, true);
  SaveMagics({m});
  Drop("NODELIST.123", "a");
  Drop("NODELIST.124", "b");
  Run();
  const std::string alias = ReadBytes(tmp / "ALIAS.LST");
  // Directory order decides which file came first.
  const std::string log = Log();
  const std::string first = log.find("NODELIST.123 (NODELIST) found") < log.find("NODELIST.124 (NODELIST) found")
                                ? "NODELIST.123"
                                : "NODELIST.124";
  EXPECT_EQ(alias, "NODELIST " + tmp / "files/nodes/" + first + "\r\nOTHER X\r\n");
  EXPECT_EQ(ReadBytes(tmp / "ALIAS.BAK"), "nodelist c:\\old\\nodelist.100\r\nother x\r\n");
}

// ---- Remove old files ------------------------------------------------------------------

TEST_F(MagicTest, KeepLatestTwoOfFiveNeverCountsTheListFile) {
  const std::string dir = tmp / "files/tools/";
  MagicRecord m = Magic("TOOLS", "*.*", dir);
  m.SetKeepLatest(2);
  SaveMagics({m});
  std::string list;
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "TOOL" + std::to_string(i) + ".ZIP";
    WriteBytes(dir + name, "x");
    ASSERT_TRUE(SetFileTime(dir + name, DaysAgo(10 - i)));  // TOOL5 newest
    list += name + "       [00] Tool " + std::to_string(i) + "\r\n";
  }
  WriteBytes(dir + "FILES.BBS", list);
  ASSERT_TRUE(SetFileTime(dir + "FILES.BBS", DaysAgo(30)));  // the oldest, and it matches *.*
  // Neither a link nor a directory is a file of the magic, whatever they match.
  WriteBytes(tmp / "outside.zip", "outside");
  ASSERT_TRUE(SetFileTime(tmp / "outside.zip", DaysAgo(40)));
  fs::create_symlink(tmp / "outside.zip", dir + "LINK.ZIP");
  fs::create_directory(dir + "SUB.DIR");

  Run();
  EXPECT_EQ(DirectoryNames(dir),
            (std::vector<std::string>{"FILES.BBS", "LINK.ZIP", "SUB.DIR", "TOOL4.ZIP", "TOOL5.ZIP"}));
  EXPECT_EQ(ReadBytes(dir + "FILES.BBS"), "TOOL4.ZIP       [00] Tool 4\r\nTOOL5.ZIP       [00] Tool 5\r\n");
  EXPECT_EQ(ReadBytes(tmp / "outside.zip"), "outside");
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(Contains(Log(), dir + "TOOL" + std::to_string(i) + ".ZIP deleted")) << i;
}

TEST_F(MagicTest, KeepLatestZeroKeepsEverything) {
  const std::string dir = tmp / "files/tools/";
  SaveMagics({Magic("TOOLS", "*.ZIP", dir)});
  for (int i = 1; i <= 3; ++i) WriteBytes(dir + "T" + std::to_string(i) + ".ZIP", "x");
  Run();
  EXPECT_EQ(DirectoryNames(dir).size(), 3u);
}

// ---- batch commands ----------------------------------------------------------------------

TEST_F(MagicTest, CommandsRunBeforeTheMoveThroughShWithLfLines) {
  MagicRecord m = NodesMagic();
  // The batch file copies itself ($0) and records what it was given.
  m.SetCommands("cp \"$0\" COPY.BAT;echo %1 %2 %3 >TRACE");
  SaveMagics({m});
  Drop("NODELIST.123");
  Run();
  EXPECT_EQ(ReadBytes(tmp / "work/TRACE"), In("NODELIST.123") + " NODELIST .123\n");
  EXPECT_EQ(ReadBytes(tmp / "work/COPY.BAT"),
            "cp \"$0\" COPY.BAT\necho " + In("NODELIST.123") + " NODELIST .123 >TRACE\n");
  EXPECT_TRUE(fs::exists(tmp / "files/nodes/NODELIST.123"));
  // The private directory and the batch file in it are gone; nothing in the current one.
  EXPECT_TRUE(DirectoryNames(tmp / "tmp").empty());
  EXPECT_FALSE(fs::exists(tmp / "work/OLVEX$$$.BAT"));
  const std::string rule(79, '-');
  EXPECT_TRUE(Contains(screen.str(), "\xFE Executing batch statements...\n" + rule + "\n" + rule + "\n"))
      << screen.str();
}

TEST_F(MagicTest, TheBatchDirectoryIsPrivate) {
  MagicRecord m = NodesMagic();
  m.SetCommands("ls -ld \"$(dirname \"$0\")\" >MODE");
  SaveMagics({m});
  Drop("NODELIST.123");
  Run();
  EXPECT_EQ(ReadBytes(tmp / "work/MODE").substr(0, 11), "drwx------ ");
  EXPECT_TRUE(DirectoryNames(tmp / "tmp").empty());
}

TEST_F(MagicTest, CommandsThatFailOrCannotStartStillLeaveTheFileMoved) {
  MagicRecord m = NodesMagic();
  m.SetCommands("exit 3");
  SaveMagics({m});
  Drop("NODELIST.123");
  Run();  // the commands' own exit code is not looked at
  EXPECT_TRUE(fs::exists(tmp / "files/nodes/NODELIST.123"));
  EXPECT_FALSE(Contains(Log(), "Could not execute batch statements"));

  ScopedEnv missing("COMSPEC", tmp / "no-such-interpreter");
  Drop("NODELIST.124", "other");
  Run();
  EXPECT_TRUE(Contains(Log(), "Could not execute batch statements"));
  EXPECT_TRUE(fs::exists(tmp / "files/nodes/NODELIST.124"));
  EXPECT_TRUE(DirectoryNames(tmp / "tmp").empty());
}

TEST_F(MagicTest, AComspecInterpreterGetsDosLinesWithCrLf) {
  // C: is tmp/c; the interpreter is a stand-in that keeps the batch file it was given.
  fs::create_directories(tmp / "c/IN");
  ScopedEnv drives("OLVEX_DRIVES", "C=" + tmp / "c");
  run.cfg.SetPath(cfg::kInboundPath, "C:\\IN\\");
  const std::string fake = tmp / "dosbox-cmd";
  WriteBytes(fake, "#!/bin/sh\ncp \"$1\" " + tmp / "work/GIVEN.BAT\n");
  fs::permissions(fake, fs::perms::owner_all);
  ScopedEnv set("COMSPEC", fake);
  MagicRecord m = Magic("NODEDIFF", "NODEDIFF.*", tmp / "files/nodes/");
  m.SetCommands("PKUNZIP -o %1 C:\\TMP\\;COPY C:\\TMP\\*.* %2.NEW");
  SaveMagics({m});
  WriteBytes(tmp / "c/IN/NODEDIFF.A23", "diff");
  Run();
  EXPECT_EQ(ReadBytes(tmp / "work/GIVEN.BAT"),
            "PKUNZIP -o C:\\IN\\NODEDIFF.A23 C:\\TMP\\\r\nCOPY C:\\TMP\\*.* NODEDIFF.NEW\r\n");
  EXPECT_TRUE(fs::exists(tmp / "files/nodes/NODEDIFF.A23"));
}

TEST_F(MagicTest, HostileInboundNamesRunNoCommandOfTheirOwn) {
  MagicRecord m = Magic("EVIL", "*.*", tmp / "files/tools/");
  m.SetDescription("");
  m.SetCommands("echo %1>>TRACE;echo %2%3>>TRACE");
  m.nodes = {{2, 280, 5, 0}};
  SaveMagics({m});
  // ${IFS} stands for the blank a command needs: a name with a blank cannot be attached.
  const std::string names[] = {
      "a;touch${IFS}PWNED1;.zip", "b&touch${IFS}PWNED2&.zip", "c|touch${IFS}PWNED3|.zip",
      "d$(touch${IFS}PWNED4).zip", "e`touch${IFS}PWNED5`.zip", "f'touch${IFS}PWNED6'.zip",
      "g\"touch${IFS}PWNED7\".zip", "h touch PWNED8.zip", "i>PWNED9.zip", "$HOME.zip", "~.zip",
      "j*.zip",
  };
  for (const std::string& n : names) Drop(n, n);
  Run();

  // Only the sysop's commands ran: each wrote the two values of its file, as they are.
  std::vector<std::string> trace = Lines(ReadBytes(tmp / "work/TRACE"));
  std::vector<std::string> want;
  for (const std::string& n : names) {
    want.push_back(In(n));
    want.push_back(n);
  }
  std::sort(trace.begin(), trace.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(trace, want);
  for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
    EXPECT_FALSE(Contains(e.path().filename().string(), "PWNED") &&
                 !Contains(e.path().string(), "/files/tools/") && !Contains(e.path().string(), "/in/"))
        << e.path();
  // Every file was moved and entered; the one with a blank cannot be named in an attach.
  EXPECT_TRUE(DirectoryNames(tmp / "in").empty());
  EXPECT_EQ(Messages().size(), std::size(names) - 1);
  EXPECT_TRUE(Contains(Log(), tmp / "files/tools/h touch PWNED8.zip cannot be named in a file attach"));
}

TEST_F(MagicTest, NamesThatAreNoPlainNamesStayInTheInbound) {
  MagicRecord m = Magic("EVIL", "*", tmp / "files/tools/");
  m.SetCommands("echo ran >>TRACE");
  SaveMagics({m});
  Drop("back\\slash");
  Drop("C:drive");
  Drop("line\nbreak");
  Run();
  EXPECT_EQ(DirectoryNames(tmp / "in").size(), 3u);
  EXPECT_TRUE(DirectoryNames(tmp / "files/tools").empty());
  EXPECT_FALSE(fs::exists(tmp / "work/TRACE"));
  EXPECT_TRUE(Contains(Log(), "The inbound file line?break (EVIL) has no plain file name")) << Log();
}

// A link that another system's archive left in the inbound would publish the file it names
// (with No Delete, as a copy of its contents): it is never moved, copied, listed or sent.
TEST_F(MagicTest, ALinkOrADirectoryInTheInboundStaysThere) {
  MagicRecord m = NodesMagic();
  m.SetOption(kMagicNoDelete, true);
  m.nodes = {{2, 280, 5, 0}};
  MagicRecord plain = Magic("ALL", "*.*", tmp / "files/tools/");
  plain.nodes = {{2, 280, 5, 0}};
  SaveMagics({m, plain});
  WriteBytes(tmp / "secret", "host secret");
  fs::create_symlink(tmp / "secret", In("NODELIST.123"));
  fs::create_symlink(tmp / "secret", In("LINK.ZIP"));
  fs::create_directory(In("NODELIST.DIR"));
  Run();
  EXPECT_TRUE(fs::is_symlink(In("NODELIST.123")));
  EXPECT_TRUE(fs::is_symlink(In("LINK.ZIP")));
  EXPECT_TRUE(fs::is_directory(In("NODELIST.DIR")));
  EXPECT_EQ(DirectoryNames(tmp / "files/nodes"), std::vector<std::string>{});
  EXPECT_EQ(DirectoryNames(tmp / "files/tools"), std::vector<std::string>{});
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Contains(Log(), "The inbound file NODELIST.123 (NODELIST) is not a regular file")) << Log();
}

}  // namespace
}  // namespace olvex::test
