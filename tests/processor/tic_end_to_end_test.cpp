// TIC processing and hatching by the real olvex binary: -TIC tosses three TICs into two
// areas and sends them on to three downlinks; the same delivery again is refused as
// duplicate; a destination drive without room leaves the TIC for the next run; -H hatches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/address.h"
#include "databases/databases.h"
#include "filemgr/tic_in_fixture.h"
#include "platform/dostime.h"
#include "platform/process.h"
#include "support/as_user.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

const char* const kClock = "2026-12-21 10:00:00";
constexpr NetAddress kUp{2, 280, 2, 0};
constexpr NetAddress kDown3{2, 280, 3, 0}, kDown4{2, 280, 4, 0}, kDown5{2, 280, 5, 0};

class TicTree : public ::testing::Test {
 protected:
  TempDir tmp;

  std::string In() const { return tmp / "in/"; }
  std::string Out() const { return tmp / "out/"; }
  std::string Netmail() const { return tmp / "netmail/"; }
  std::string Area(int n) const { return tmp / ("files/a" + std::to_string(n) + "/"); }

  // The tree's configuration; a test may change it and write it again.
  ConfigBuilder Config() const {
    ConfigBuilder c(tmp.path());
    c.Basics()
        .InboundPath(In())
        .OutboundPath(Out())
        .NetmailPath(Netmail())
        .MailerPath(tmp / "")
        .MessageBasePath(tmp / "msgbase/")
        .MailerType(1)
        .FileBaseType(1)
        .LogFile(tmp / "olvex.log")
        .LogLevel(2)
        .Switch(kSwScreenOutput);
    return c;
  }

  void SetUp() override {
    for (const char* d : {"in", "out", "netmail", "msgbase", "files/a1", "files/a2"})
      fs::create_directories(tmp / d);
    Config().Write();

    NodeDatabase nodes;
    auto node = [&](const NetAddress& a, const std::string& sysop, const std::string& pw) {
      NodeRecord n;
      n.SetAddress(a);
      n.SetSysopName(sysop);
      n.SetPassword(pw);
      nodes.records.push_back(n);
    };
    node(kUp, "Up Link", "SECRET");
    node(kDown3, "Down Three", "PW3");
    node(kDown4, "Down Four", "PW4");
    node(kDown5, "Down Five", "PW5");
    WriteBytes(tmp / "OLVEX.NDE", EncodeNodeDatabase(nodes));

    AreaDatabase areas;
    auto area = [&](const std::string& tag, int n, std::vector<AreaNodeEntry> entries) {
      TicAreaRecord a;
      a.SetAreatag(tag);
      a.SetGroup('A');
      a.SetDestination(Area(n));
      a.SetListFile(Area(n) + "FILES.BBS");
      a.SetOption(kAreaSaveInfo, true);
      a.nodes = std::move(entries);
      areas.records.push_back(a);
    };
    area("NODEDIFF", 1, {{kUp, kAccessReceive}, {kDown3, kAccessSend}, {kDown4, kAccessSend}});
    area("PICTURES", 2, {{kUp, kAccessReceive}, {kDown4, kAccessSend}, {kDown5, kAccessSend}});
    WriteBytes(tmp / "OLVEX.ARE", EncodeAreaDatabase(areas));
  }

  // A file and its TIC from the uplink, as a Linux ticker writes them.
  void Deliver(const std::string& tic, const std::string& area, const std::string& file,
               const std::string& contents) {
    WriteBytes(In() + file, contents);
    TicLines t;
    t.Set("Created", "by HTick")
        .Set("File", file)
        .Set("Area", area)
        .Set("Desc", "The file " + file)
        .Set("From", "2:280/2")
        .Set("Origin", "2:280/2")
        .Set("Size", std::to_string(contents.size()))
        .Set("Crc", Hex8(Crc(contents)))
        .Set("Path", "2:280/2 1797808985 Sun Dec 20 23:23:05 2026 UTC htick/lnx 1.9")
        .Set("Pw", "SECRET");
    WriteBytes(In() + tic, t.Text());
  }
  void DeliverAll() {
    Deliver("x1a2b3c4.tic", "nodediff", "nodediff.a51", "diff for day 351");
    Deliver("x5d6e7f8.tic", "NODEDIFF", "nodediff.a52", "diff for day 352");
    Deliver("y9a8b7c6.tic", "Pictures", "sunset.jpg", std::string(5000, 'p'));
  }

  BinaryResult Olvex(const std::vector<std::string>& args) {
    return RunOlvexBinary(tmp.path(), args, {{"OLVEX", tmp.path()}, {"OLVEX_CLOCK", kClock}});
  }
  std::vector<std::string> OutboundTics() const {
    std::vector<std::string> names;
    for (const std::string& n : DirectoryNames(Out()))
      if (n.size() > 4 && n.substr(n.size() - 4) == ".tic") names.push_back(n);
    return names;
  }
};

TEST_F(TicTree, TossesSendsOnRecordsAndRefusesTheSameDeliveryAgain) {
  DeliverAll();
  BinaryResult r = Olvex({"-TIC"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(DirectoryNames(In()), std::vector<std::string>{}) << r.output;
  EXPECT_EQ(DirectoryNames(Area(1)), (std::vector<std::string>{"FILES.BBS", "nodediff.a51", "nodediff.a52"}));
  EXPECT_EQ(DirectoryNames(Area(2)), (std::vector<std::string>{"FILES.BBS", "sunset.jpg"}));
  EXPECT_EQ(ReadBytes(Area(1) + "FILES.BBS"),
            "nodediff.a51 [00] The file nodediff.a51\r\nnodediff.a52 [00] The file nodediff.a52\r\n");
  EXPECT_EQ(ReadBytes(Area(2) + "FILES.BBS"), "sunset.jpg   [00] The file sunset.jpg\r\n");

  const std::vector<Tick> ticks = ReadTicks(tmp / "Olvex.TCI");
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[0].file, "nodediff.a51");
  EXPECT_EQ(ticks[1].file, "nodediff.a52");
  EXPECT_EQ(ticks[2].file, "sunset.jpg");
  EXPECT_EQ(ticks[2].area, "PICTURES");
  EXPECT_EQ(ticks[2].size, 5000);
  EXPECT_EQ(ticks[2].origin, kUp);
  EXPECT_EQ(ReadDupeKeys(tmp / "OLVEX.DUP"),
            (std::vector<uint32_t>{AreaKey("diff for day 351", "NODEDIFF"), AreaKey("diff for day 352", "NODEDIFF"),
                                   AreaKey(std::string(5000, 'p'), "PICTURES")}));

  // Two downlinks for each file: six TIC files, each with its node's password, and for
  // every file and node an attach of the file and one of the TIC (the paths are too long
  // for one subject).
  const std::vector<std::string> tics = OutboundTics();
  ASSERT_EQ(tics.size(), 6u) << r.output;
  std::map<std::string, int> passwords;
  for (const std::string& n : tics) {
    const std::string t = ReadBytes(Out() + n);
    for (const char* pw : {"PW3", "PW4", "PW5"})
      if (Contains(t, std::string("\r\nPw ") + pw + "\r\n")) ++passwords[pw];
  }
  EXPECT_EQ(passwords, (std::map<std::string, int>{{"PW3", 2}, {"PW4", 3}, {"PW5", 1}}));
  const std::vector<Attach> attaches = ReadAttaches(Netmail());
  ASSERT_EQ(attaches.size(), 12u);
  std::map<std::string, std::vector<std::string>> byNode;
  for (const Attach& a : attaches) byNode[AddressText(a.destination, true)].push_back(a.subject);
  EXPECT_EQ(byNode["2:280/3"].size(), 4u);
  EXPECT_EQ(byNode["2:280/4"].size(), 6u);
  EXPECT_EQ(byNode["2:280/5"].size(), 2u);
  EXPECT_EQ(byNode["2:280/5"][0], Area(2) + "sunset.jpg");
  EXPECT_EQ(byNode["2:280/2"].size(), 0u);  // the sender gets nothing back

  // The same delivery again: every TIC is a duplicate.
  DeliverAll();
  r = Olvex({"-TIC"});
  EXPECT_EQ(r.code, 1) << r.output;  // nothing was sent: "No message sent."
  EXPECT_EQ(DirectoryNames(In()), (std::vector<std::string>{"nodediff.a51", "nodediff.a52", "sunset.jpg",
                                                            "x1a2b3c4.BAD", "x5d6e7f8.BAD", "y9a8b7c6.BAD"}));
  const std::string log = ReadBytes(tmp / "olvex.log");
  for (const char* name : {"NODEDIFF.A51", "NODEDIFF.A52", "SUNSET.JPG"})
    EXPECT_TRUE(Contains(log, std::string(name) + " is duplicate")) << log;
  EXPECT_EQ(ReadTicks(tmp / "Olvex.TCI").size(), 3u);
  EXPECT_EQ(OutboundTics().size(), 6u);
}

// What the units send is flushed as a group: the TICs together (one syncfs, or for a small
// group their flushes in a row) before any is placed, then the attaches that name them
// together before any is placed; the whole file system is flushed after the last placement
// and before a received TIC goes.
TEST_F(TicTree, WhatTheUnitsSendIsFlushedTogetherBeforeTheirTicsGo) {
  const std::string trace = tmp / "trace", out = tmp / "strace-out";
  if (std::system(("strace -qq -o /dev/null true >" + out + " 2>&1").c_str()) != 0)
    GTEST_SKIP() << "strace is not installed or cannot trace here: " << ReadBytes(out);
  DeliverAll();
  const std::string command = "cd " + tmp.path() + " && OLVEX=" + tmp.path() + " OLVEX_CLOCK='" + kClock +
                              "' ASAN_OPTIONS=detect_leaks=0 strace -qq -y -e trace=fsync,fdatasync,syncfs,rename,renameat2,unlink,unlinkat -o " +
                              trace + " " + OLVEX_BINARY + " -TIC >" + out + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(out);
  ASSERT_EQ(OutboundTics().size(), 6u) << ReadBytes(out);
  ASSERT_EQ(ReadAttaches(Netmail()).size(), 12u);

  const std::vector<std::string> calls = Lines(ReadBytes(trace));
  const std::string all = ReadBytes(trace);
  auto placedInto = [](const std::string& call, const std::string& dir, const std::string& ext) {
    // renameat2(AT_FDCWD, "<temporary>", AT_FDCWD, "<dir><name><ext>", RENAME_NOREPLACE)
    const size_t to = call.rfind(", \"" + dir);
    return call.compare(0, 9, "renameat2") == 0 && to != std::string::npos &&
           call.find(ext + "\"", to) != std::string::npos;
  };
  auto isFlush = [](const std::string& c) {
    return c.compare(0, 6, "fsync(") == 0 || c.compare(0, 10, "fdatasync(") == 0 || c.compare(0, 7, "syncfs(") == 0;
  };
  std::vector<size_t> ticFlushes, attachFlushes, syncfs, ticPlaced, attachPlaced, placed, removed;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string& c = calls[i];
    if (isFlush(c) && Contains(c, "<" + Out() + ".new.")) ticFlushes.push_back(i);
    if (isFlush(c) && Contains(c, "<" + Netmail() + ".new.")) attachFlushes.push_back(i);
    if (c.compare(0, 7, "syncfs(") == 0) syncfs.push_back(i);
    if (placedInto(c, Out(), ".tic")) ticPlaced.push_back(i);
    if (placedInto(c, Netmail(), ".msg")) attachPlaced.push_back(i);
    if (placedInto(c, tmp / "", "")) placed.push_back(i);  // TICs, attaches, moved files
    if (c.compare(0, 6, "unlink") == 0 && Contains(c, "\"" + In()) && Contains(c, ".tic\"")) removed.push_back(i);
  }
  ASSERT_EQ(ticPlaced.size(), 6u) << all;
  ASSERT_EQ(attachPlaced.size(), 12u) << all;
  ASSERT_EQ(removed.size(), 3u) << all;
  // A group's files are flushed in one round: every flush of them in a row, or one syncfs.
  auto flushedTogether = [&](const std::vector<size_t>& flushes, size_t count, size_t firstPlaced) {
    if (flushes.empty()) {
      const bool synced = std::any_of(syncfs.begin(), syncfs.end(), [&](size_t s) { return s < firstPlaced; });
      EXPECT_TRUE(synced) << "placed unflushed\n" << all;
      return;
    }
    EXPECT_EQ(flushes.size(), count) << all;
    EXPECT_EQ(flushes.back() - flushes.front() + 1, flushes.size()) << "not in one round\n" << all;
    EXPECT_LT(flushes.back(), firstPlaced) << all;
  };
  flushedTogether(ticFlushes, 6, ticPlaced.front());
  flushedTogether(attachFlushes, 12, attachPlaced.front());
  // The attaches are flushed after the TICs they name are placed, and none is placed before.
  if (!attachFlushes.empty()) {
    EXPECT_GT(attachFlushes.front(), ticPlaced.back());
  }
  EXPECT_GT(attachPlaced.front(), ticPlaced.back());
  // After the last placement, one syncfs; then the received TICs go.
  ASSERT_FALSE(syncfs.empty()) << all;
  EXPECT_GT(syncfs.back(), placed.back()) << all;
  EXPECT_LT(syncfs.back(), removed.front()) << all;
}

TEST_F(TicTree, AFullDestinationDriveLeavesTheTicForTheNextRun) {
  Deliver("full0001.tic", "NODEDIFF", "nodediff.a53", std::string(200000, 'd'));
  // The destination is a file system of 64 KB of its own, in a mount namespace of the run.
  const std::string script =
      "mount -t tmpfs -o size=64k olvex-full \"$1\" 2>/dev/null || exit 99; cd \"$2\"; exec \"$3\" -TIC";
  std::string output;
  int code = -1;
  {
    ScopedEnv olvex("OLVEX", tmp.path());
    ScopedEnv clock("OLVEX_CLOCK", std::string(kClock));
    if (RunProgramOutput("unshare", {"-rm", "sh", "-c", script, "sh", Area(1), tmp.path(), OLVEX_BINARY},
                         output, code) != 0 ||
        code == 99)
      GTEST_SKIP() << "no small file system can be mounted here (unshare -rm, mount -t tmpfs): " << output;
  }
  const std::string log = ReadBytes(tmp / "olvex.log");
  EXPECT_TRUE(Contains(log, "Not enough free space on destination drive (NODEDIFF)")) << output << log;
  EXPECT_EQ(DirectoryNames(In()), (std::vector<std::string>{"full0001.tic", "nodediff.a53"}));
  EXPECT_TRUE(ReadDupeKeys(tmp / "OLVEX.DUP").empty());

  // The next run, with room on the drive, takes it.
  const BinaryResult r = Olvex({"-TIC"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(DirectoryNames(In()), std::vector<std::string>{});
  EXPECT_EQ(fs::file_size(Area(1) + "nodediff.a53"), 200000u);
}

TEST_F(TicTree, HatchesAFileNamedInALowerCaseHatchFile) {
  WriteBytes(tmp / "files/newdiff.a54", "diff for day 354");
  WriteBytes(tmp / "hatch.inf", "area nodediff\r\nfile " + tmp / "files/newdiff.a54\r\ndesc Nodediff 354\r\norigin 2:280/1\r\n");
  BinaryResult r = Olvex({"-H=hatch.inf"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE newdiff.a54 -> NODEDIFF, sent to 2 nodes\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE 1 file: 1 hatched; 2 sends; ")) << r.output;
  EXPECT_TRUE(fs::exists(Area(1) + "newdiff.a54"));
  EXPECT_EQ(ReadBytes(Area(1) + "FILES.BBS"), "newdiff.a54  [00] Nodediff 354\r\n");
  ASSERT_EQ(OutboundTics().size(), 2u);
  const std::string t = ReadBytes(Out() + OutboundTics()[0]);
  EXPECT_TRUE(Contains(t, "Area NODEDIFF\r\nOrigin 2:280/1\r\nFrom 2:280/1\r\nFile newdiff.a54\r\n")) << t;
  EXPECT_EQ(ReadAttaches(Netmail()).size(), 4u);

  // The same file hatched again is a duplicate.
  WriteBytes(tmp / "files/newdiff.a54", "diff for day 354");
  r = Olvex({"-H=hatch.inf"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE NEWDIFF.A54 refused: " + tmp / "files/newdiff.a54 is duplicate\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE 1 file: 1 refused; 0 sends; ")) << r.output;
  EXPECT_TRUE(Contains(ReadBytes(tmp / "olvex.log"), "newdiff.a54 is duplicate"));
}

// A database that exists but cannot be read (no permission, or a directory in its place)
// stops every function that loads it with error 2, naming the path and the reason, and is
// never overwritten; the run is another user's, as file permissions do not stop root.
TEST_F(TicTree, ADatabaseThatCannotBeReadStopsTheFunctionAndStays) {
  WriteBytes(tmp / "OLVEX.FLS", EncodeMagicDatabase(MagicDatabase{}));
  WriteBytes(tmp / "OLVEX.DUP", std::string(8, '\1'));
  DeliverAll();
  struct Case {
    std::vector<std::string> args;
    std::vector<const char*> files;
  };
  const Case cases[] = {
      {{"-TIC"}, {"OLVEX.NDE", "OLVEX.ARE", "OLVEX.DUP"}},
      {{"-MGR"}, {"OLVEX.NDE", "OLVEX.FLS", "OLVEX.DUP"}},
      {{"-SCAN"}, {"OLVEX.NDE", "OLVEX.FLS", "OLVEX.ARE"}},
      {{"-H"}, {"OLVEX.NDE", "OLVEX.ARE", "OLVEX.DUP"}},
      {{"-LIST"}, {"OLVEX.NDE", "OLVEX.FLS", "OLVEX.ARE"}},
      {{"-FL"}, {"OLVEX.NDE"}},
  };
  for (const char* d : {"", "in", "out", "netmail", "msgbase", "files", "files/a1", "files/a2"})
    fs::permissions(tmp / d, fs::perms::all);
  for (const Case& c : cases) {
    for (const char* file : c.files) {
      for (const bool directory : {false, true}) {
        SCOPED_TRACE(c.args[0] + " " + file + (directory ? " (a directory)" : " (no permission)"));
        const std::string path = tmp / file;
        const std::string bytes = ReadBytes(path);
        if (directory) {
          fs::rename(path, path + ".aside");
          fs::create_directory(path);
        } else {
          fs::permissions(path, fs::perms::none);
        }
        BinaryResult r;
        EXPECT_TRUE(AsUnprivileged([&] {
          r = Olvex(c.args);
          // The child's result goes back through its exit code.
          return r.code == 2 && Contains(r.output, "Could not process " + path + ".") &&
                 Contains(r.output, directory ? "Is a directory" : "Permission denied");
        }));
        if (directory) {
          EXPECT_TRUE(fs::is_directory(path));
          fs::remove(path);
          fs::rename(path + ".aside", path);
        } else {
          fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
        }
        EXPECT_EQ(ReadBytes(path), bytes) << "never overwritten";
      }
    }
  }
  // Nothing was tossed: every TIC is still in the inbound.
  EXPECT_EQ(DirectoryNames(In()).size(), 6u);
}

TEST_F(TicTree, ALogThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
  const struct {
    const char* what;
    std::string log;
    std::string reason;
  } cases[] = {
      {"a full disk", "/dev/full", "/dev/full: No space left on device"},
      {"a missing directory", tmp / "gone/olvex.log",
       tmp / "gone/olvex.log: there is no directory " + tmp / "gone/"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!fs::exists(c.log) && c.log == "/dev/full") GTEST_SKIP() << "no /dev/full here";
    Config().LogFile(c.log).Write();
    const std::string good = "good" + std::to_string(n) + ".zip", bad = "bad" + std::to_string(n) + ".zip";
    Deliver("good" + std::to_string(n) + ".tic", "NODEDIFF", good, "contents " + good);
    Deliver("bad" + std::to_string(n) + ".tic", "NODEDIFF", bad, "contents " + bad);
    WriteBytes(In() + "bad" + std::to_string(n) + ".tic",
               ReadBytes(In() + "bad" + std::to_string(n) + ".tic") + "Pw WRONG\r\n");
    const SplitResult r = RunOlvexBinarySplit(tmp.path(), {"-TIC"}, {{"OLVEX", tmp.path()}, {"OLVEX_CLOCK", kClock}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // Said once, however many lines were lost; the run tossed one TIC and refused the other.
    EXPECT_EQ(r.err, "\xFE Could not write the log " + c.reason + "; the run goes on without it\n");
    EXPECT_TRUE(fs::exists(Area(1) + good));
    EXPECT_TRUE(fs::exists(In() + "bad" + std::to_string(n) + ".BAD"));
    ++n;
  }
}

TEST_F(TicTree, ConfigurationDirectoryIsTheDirectoryOfTheConfigurationFile) {
  // Without OLVEX, from another working directory: the databases, statistics and new-tick
  // records are those beside the configuration file.
  fs::create_directory(tmp / "work");
  int n = 0;
  for (const std::string& given : {tmp / "OLVEX.CFG", std::string("../OLVEX.CFG")}) {
    SCOPED_TRACE(given);
    const std::string file = "diff" + std::to_string(n) + ".zip";
    Deliver("tic" + std::to_string(n++) + ".tic", "NODEDIFF", file, "contents of " + file);
    const BinaryResult r = RunOlvexBinary(tmp / "work", {"-C=" + given, "-TIC", "-DEBUG"},
                                          {{"OLVEX", ""}, {"OLVEX_CLOCK", kClock}});
    EXPECT_EQ(r.code, 0) << r.output;
    const std::string dir = given.substr(0, given.size() - 9);
    EXPECT_TRUE(Contains(r.output, "* Configuration directory: " + dir + "\n")) << r.output;
    EXPECT_TRUE(fs::exists(Area(1) + file)) << r.output;
    EXPECT_EQ(DirectoryNames(tmp / "work"), std::vector<std::string>{}) << "nothing in the working directory";
    EXPECT_TRUE(fs::exists(tmp / "Olvex.His"));
    EXPECT_EQ(ReadTicks(tmp / "Olvex.TCI").size(), static_cast<size_t>(n));
  }
}

// Seconds of the day of "HH:MM:SS" (the hour may be blank-padded).
int SecondsOfDay(const std::string& t) {
  return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2));
}

TEST_F(TicTree, LogTimesAndMessageDatesAreRealTimeAndNeverGoBackwards) {
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", i);
    Deliver(std::string("t") + name + ".tic", "NODEDIFF", std::string("nodediff.") + name,
            std::string("diff ") + name);
  }
  const std::time_t before = std::time(nullptr);
  // Two runs in real time (no OLVEX_CLOCK): the second carries on where the first ended.
  BinaryResult r = RunOlvexBinary(tmp.path(), {"-TIC"});
  ASSERT_EQ(r.code, 0) << r.output;
  Deliver("u000.tic", "NODEDIFF", "nodediff.u00", "one more");
  r = RunOlvexBinary(tmp.path(), {"-TIC"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::time_t after = std::time(nullptr);
  const LocalTime from = ToLocalTime(before), to = ToLocalTime(after);
  if (from.day != to.day) GTEST_SKIP() << "the runs crossed midnight";
  const int low = from.hour * 3600 + from.minute * 60 + from.second;
  const int high = to.hour * 3600 + to.minute * 60 + to.second;

  std::vector<int> times;
  for (const std::string& line : Lines(ReadBytes(tmp / "olvex.log")))
    if (line.size() > 12 && line[0] == '+') times.push_back(SecondsOfDay(line.substr(2, 8)));
  ASSERT_GT(times.size(), 200u);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_GE(times.front(), low);
  EXPECT_LE(times.back(), high);

  const std::vector<Attach> messages = ReadAttaches(Netmail());
  ASSERT_GE(messages.size(), 400u);
  for (const auto& e : fs::directory_iterator(Netmail())) {
    const std::string date = ReadBytes(e.path().string()).substr(144, 20);  // "DD Mon YY  HH:MM:SS"
    const int t = SecondsOfDay(date.substr(11, 8));
    EXPECT_GE(t, low) << date;
    EXPECT_LE(t, high) << date;
  }
}

TEST_F(TicTree, ALongFileNameIsTossedListedAnnouncedAndReplacedWhole) {
  const std::string name = "tux-the-penguin-screensaver-1.0.0.tar.gz";  // 40 characters
  const std::string next = "tux-the-penguin-screensaver-1.0.1.tar.gz";
  ASSERT_EQ(name.size(), 40u);
  // NODEDIFF with Use Replace; its list already holds a short name and a long name that
  // shares the first 12 characters.
  AreaDatabase areas;
  TicAreaRecord a;
  a.SetAreatag("NODEDIFF");
  a.SetGroup('A');
  a.SetDestination(Area(1));
  a.SetListFile(Area(1) + "FILES.BBS");
  a.SetOption(kAreaSaveInfo, true);
  a.SetOption(kAreaUseReplace, true);
  a.nodes = {{kUp, kAccessReceive}, {kDown3, kAccessSend}};
  areas.records.push_back(a);
  WriteBytes(tmp / "OLVEX.ARE", EncodeAreaDatabase(areas));
  // A Binkley-style outbound: the long path of the file goes into a flow file, as it would
  // not fit into the subject of a file attach.
  Config().MailerType(4).Format(cfg::kNewTicksFormat, "%1|%3").Write();
  const std::string others = "short.zip    [00] A short one\r\n"
                             "tux-the-penguin-wallpapers.zip [00] Not replaced\r\n";
  WriteBytes(Area(1) + "FILES.BBS", others);

  Deliver("long0001.tic", "NODEDIFF", name, "version 1.0.0");
  BinaryResult r = Olvex({"-TIC"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(fs::exists(Area(1) + name));
  // Whole, one blank before the description; the short line keeps its 12 columns.
  EXPECT_EQ(ReadBytes(Area(1) + "FILES.BBS"), others + name + " [00] The file " + name + "\r\n");
  std::vector<Tick> ticks = ReadTicks(tmp / "Olvex.TCI");
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].file, name.substr(0, 12));  // what the plain record layout shows
  EXPECT_EQ(ticks[0].desc, "The file " + name);
  EXPECT_EQ(ticks[0].wholeName, name);
  // The TIC sent on names the whole file.
  ASSERT_EQ(OutboundTics().size(), 1u);
  EXPECT_TRUE(Contains(ReadBytes(Out() + OutboundTics()[0]), "\r\nFile " + name + "\r\n"));

  // Announced by its whole name.
  WriteBytes(tmp / "NEWS.MSG", "New files:\r\n%NEWTICKS\r\n");
  r = Olvex({"-T=Sysop,2:280/3", "-M=NEWS", "-N"});
  ASSERT_EQ(r.code, 0) << r.output;
  bool announced = false;
  for (const Attach& m : ReadAttaches(Netmail()))
    if (Contains(m.text, "\r" + name + "|The file " + name + "\r")) announced = true;
  EXPECT_TRUE(announced) << "no message lists " << name;

  // Replaced: the old file and its line go, the line of the other long name stays.
  Deliver("long0002.tic", "NODEDIFF", next, "version 1.0.1");
  WriteBytes(In() + "long0002.tic", ReadBytes(In() + "long0002.tic") + "Replaces " + name + "\r\n");
  r = Olvex({"-TIC"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_FALSE(fs::exists(Area(1) + name));
  EXPECT_TRUE(fs::exists(Area(1) + next));
  EXPECT_EQ(ReadBytes(Area(1) + "FILES.BBS"), others + next + " [00] The file " + next + "\r\n");
}

TEST_F(TicTree, AMixedInboundSaysEachTicAndEndsWithTheCounts) {
  DeliverAll();
  Deliver("z1.tic", "NODEDIFF", "wrongpw.zip", "refused for its password");
  WriteBytes(In() + "z1.tic", ReadBytes(In() + "z1.tic") + "Pw WRONG\r\n");
  Deliver("z2.tic", "NOSUCH", "noarea.zip", "refused for its area");
  const SplitResult r = RunOlvexBinarySplit(tmp.path(), {"-TIC"}, {{"OLVEX", tmp.path()}, {"OLVEX_CLOCK", kClock}});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.err, "");
  // Not a terminal (as from cron): a plain line for each TIC, the per-message lines as before.
  for (const char* line :
       {"nodediff.a51 -> NODEDIFF, sent to 2 nodes", "nodediff.a52 -> NODEDIFF, sent to 2 nodes",
        "sunset.jpg -> PICTURES, sent to 2 nodes", "WRONGPW.ZIP refused: Wrong password for 2:280/2",
        "NOAREA.ZIP refused: Area: NOSUCH not found"})
    EXPECT_TRUE(Contains(r.out, "\xFE " + std::string(line) + "\n")) << line << "\n" << r.out;
  EXPECT_TRUE(Contains(r.out, "\xFE Writing message to: Down Four at 2:280/4\n")) << r.out;
  const std::string summary = "5 TICs: 3 tossed, 2 refused; 6 sends; ";
  EXPECT_TRUE(Contains(r.out, "\xFE " + summary)) << r.out;
  const std::string log = ReadBytes(tmp / "olvex.log");
  EXPECT_TRUE(Contains(log, "  " + summary)) << log;
  EXPECT_TRUE(Contains(log, "  WRONGPW.ZIP refused: Wrong password for 2:280/2\r\n")) << log;

  // Nothing to do says so too, and the batch job sees exit code 1.
  const SplitResult idle = RunOlvexBinarySplit(tmp.path(), {"-TIC"}, {{"OLVEX", tmp.path()}, {"OLVEX_CLOCK", kClock}});
  EXPECT_EQ(idle.code, 1);
  EXPECT_TRUE(Contains(idle.out, "\xFE 0 TICs; 0 sends; ")) << idle.out;
}

TEST_F(TicTree, OnATerminalACounterStandsForTheLinesOfTicsThatWentWell) {
  const std::string script = FindOnPath("script");
  if (script.empty()) GTEST_SKIP() << "no script(1) to give the run a terminal";
  DeliverAll();
  Deliver("z1.tic", "NOSUCH", "noarea.zip", "refused for its area");
  std::string out;
  int code = -1;
  {
    ScopedEnv olvex("OLVEX", tmp.path());
    ScopedEnv clock("OLVEX_CLOCK", std::string(kClock));
    ScopedEnv lang("LANG", std::string("C"));
    ASSERT_EQ(RunProgramOutput(script, {"-qec", std::string(OLVEX_BINARY) + " -TIC", "/dev/null"}, out, code), 0);
  }
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(Contains(out, "\r\xFE 3 TICs...")) << out;
  EXPECT_FALSE(Contains(out, "sent to 2 nodes")) << out;
  EXPECT_FALSE(Contains(out, "Writing message to")) << out;
  EXPECT_TRUE(Contains(out, "\xFE NOAREA.ZIP refused: Area: NOSUCH not found")) << out;
  EXPECT_TRUE(Contains(out, "\xFE 4 TICs: 3 tossed, 1 refused; 6 sends; ")) << out;
  EXPECT_TRUE(Contains(ReadBytes(tmp / "olvex.log"), "  sunset.jpg -> PICTURES, sent to 2 nodes\r\n"));
}

// Whether a name is free in an area of many files is told from the run's name set while
// the area's stamp shows that only the run changed it: the area is listed once per run, not
// once per file tossed into it.
TEST_F(TicTree, ATossIntoALargeAreaListsTheAreaOnce) {
  std::string out;
  int code = -1;
  if (RunProgramOutput("strace", {"-qq", "-o", "/dev/null", "true"}, out, code) != 0 || code != 0)
    GTEST_SKIP() << "strace is not installed or cannot trace here: " << out;
  for (int i = 0; i < 500; ++i) WriteBytes(Area(1) + "old" + std::to_string(i) + ".zip", "x");
  for (int i = 1; i <= 4; ++i)
    Deliver("t" + std::to_string(i) + ".tic", "NODEDIFF", "nodediff.b0" + std::to_string(i), "diff " + std::to_string(i));
  const std::string trace = tmp / "trace";
  {
    ScopedEnv olvex("OLVEX", tmp.path());
    ScopedEnv clock("OLVEX_CLOCK", std::string(kClock));
    ASSERT_EQ(RunProgramOutput("sh", {"-c", "cd \"$1\" && exec env ASAN_OPTIONS=detect_leaks=0 strace -qq -f -y -e trace=getdents64 -o \"$2\" \"$3\" -TIC",
                                      "sh", tmp.path(), trace, OLVEX_BINARY},
                               out, code),
              0);
  }
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(DirectoryNames(In()), std::vector<std::string>{}) << out;
  EXPECT_EQ(DirectoryNames(Area(1)).size(), 505u);  // and the 4 files and FILES.BBS
  // A listing ends with a getdents64 that returns 0.
  std::string area = Area(1);
  area.pop_back();
  int listings = 0;
  for (const std::string& call : Lines(ReadBytes(trace)))
    if (Contains(call, "getdents64(") && Contains(call, "<" + area + ">") && call.size() >= 4 &&
        call.substr(call.size() - 4) == " = 0")
      ++listings;
  EXPECT_EQ(listings, 1) << ReadBytes(trace);
}

}  // namespace
}  // namespace olvex::test
