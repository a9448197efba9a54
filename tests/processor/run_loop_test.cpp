// Start-up pieces and whole runs in-process, with stand-in functions that record the calls.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/files.h"
#include "config/output.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "processor/run_loop.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

using test::Contains;
using test::ConfigBuilder;
using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;

// ---- environment, parameters, defined lines, usage --------------------------------------

TEST(ReadEnvironment, DirectoryAndTimeZone) {
  struct Case {
    const char* value;
    const char* dir;
    int zone;
  };
  const Case cases[] = {
      {"C:\\FD\\OLVEX, 2", "C:\\FD\\OLVEX\\", 2},
      {"c:\\fd\\olvex\\", "C:\\FD\\OLVEX\\", 0},
      {",-5", "", 5},  // the sign is the discarded character
      {"C:\\FD,+12", "C:\\FD\\", 12},
      {"C:\\FD, -12", "C:\\FD\\", -12},
      {"C:\\FD, 3x", "C:\\FD\\", 0},  // not a number
      {"C:\\FD,", "C:\\FD\\", 0},
      {"/srv/fido/cfg", "/SRV/FIDO/CFG/", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    olvex::Run run;
    std::ostringstream screen;
    run.screen = &screen;
    ReadEnvironment(run, c.value);
    EXPECT_EQ(run.configDir, c.dir) << c.value;
    EXPECT_EQ(run.timeZone, c.zone) << c.value;
  }
}

TEST(ReadEnvironment, ZoneOutsideTheRangeIsError35) {
  for (const char* value : {"C:\\FD\\OLVEX, -13", "C:\\FD,x13"}) {
    olvex::Run run;
    std::ostringstream screen;
    run.screen = &screen;
    try {
      ReadEnvironment(run, value);
      ADD_FAILURE() << value << " was accepted";
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.code, 35);
    }
    EXPECT_TRUE(Contains(screen.str(), "13 is not a valid timezone.")) << screen.str();
  }
  olvex::Run run;
  std::ostringstream screen;
  run.screen = &screen;
  try {
    ReadEnvironment(run, "C:\\FD, -13");
  } catch (const RunEnd&) {
  }
  EXPECT_TRUE(Contains(screen.str(), "\xFE -13 is not a valid timezone.\n")) << screen.str();
}

TEST(LoadParameters, CutsTo40AndKeeps15) {
  olvex::Run run;
  std::vector<std::string> args;
  for (int i = 1; i <= 17; ++i) args.push_back("-P" + std::to_string(i));
  args[0] = "-T=" + std::string(50, 'a');
  LoadParameters(run, args);
  EXPECT_EQ(run.params.count, 15);
  EXPECT_EQ(run.params.Param(1), "-T=" + std::string(37, 'a'));
  EXPECT_EQ(run.params.cutFrom[0], args[0]);  // kept as given for the warning
  EXPECT_EQ(run.params.cutFrom[1], "");
  EXPECT_EQ(run.params.Param(15), "-P15");
}

TEST(LoadDefinedCommandLine, WordsIntoTheTable) {
  olvex::Run run;
  ConfigBuilder b("/nonexistent");
  b.CommandLine(1, "  -T=All   -M=NEWS -B=3 ");
  std::string many;
  for (char c = 'a'; c <= 'q'; ++c) many += std::string("-") + c + " ";  // 17 words
  b.CommandLine(2, many);
  run.cfg = b.Config();
  LoadParameters(run, {"-real", "-x", "-y", "-z"});
  LoadDefinedCommandLine(run, 1);
  ASSERT_EQ(run.params.count, 3);
  EXPECT_EQ(run.params.Param(1), "-T=All");
  EXPECT_EQ(run.params.Param(2), "-M=NEWS");
  EXPECT_EQ(run.params.Param(3), "-B=3");
  EXPECT_EQ(run.params.entries[3], "");  // the real line's entries are cleared
  LoadDefinedCommandLine(run, 2);
  EXPECT_EQ(run.params.count, 15);
  EXPECT_EQ(run.params.Param(15), "-o");
  LoadDefinedCommandLine(run, 3);  // empty line
  EXPECT_EQ(run.params.count, 0);
}

TEST(UsageLines, ColumnsOfTheKeywordLines) {
  const std::vector<std::string> lines = UsageLines();
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0],
            "\xFE Usage: Olvex <-|/>parameter [<-|/>parameter..] [<-|/>switch [<-|/>switch..]]");
  EXPECT_EQ(lines[1], "\xFE parameters:");
  EXPECT_EQ(lines[12], "\xFE switches:");
  EXPECT_EQ(lines[15], "");
  EXPECT_EQ(lines[16], "\xFE Have you ever seen the word 'documentation' before?");
  // Column n is index n - 1: keyword at 8, description at 13, second pair at 44 and 49.
  for (size_t i : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 13u, 14u}) {
    const std::string& l = lines[i];
    EXPECT_EQ(l.substr(0, 7), std::string(7, ' ')) << l;
    EXPECT_NE(l[7], ' ') << l;
    EXPECT_NE(l[12], ' ') << l;
    EXPECT_EQ(l[11], ' ') << l;
    if (l.size() > 43) {
      EXPECT_NE(l[43], ' ') << l;
      EXPECT_EQ(l[42], ' ') << l;
      EXPECT_NE(l[48], ' ') << l;
      EXPECT_EQ(l[47], ' ') << l;
    }
  }
  EXPECT_EQ(lines[10], "       DEF= Execute defined command lines  FN=  FromName");
  EXPECT_EQ(lines[11], "       LIST Send OlvexMgr notification");
  EXPECT_EQ(lines[14], "       SM   Do not move hatch file");
}

// ---- whole runs in-process -----------------------------------------------------------------

std::vector<std::string> g_calls;

int CurrentDefinition(const ComposeRun& run) { return static_cast<uint8_t>(run.definitionList[0]); }
void Record(const ComposeRun& run, const char* name) {
  std::string entry = name;
  if (!run.RealCommandLine()) entry += std::to_string(CurrentDefinition(run));
  g_calls.push_back(entry);
}
void RecordSwapFile(const ComposeRun& run) {
  if (run.swapReady && PathExists(run.swapFile)) g_calls.push_back("swap file present");
}
void FakeTic(ComposeRun& run) {
  Record(run, "TIC");
  RecordSwapFile(run);
}
void FakeHatch(ComposeRun& run) {
  Record(run, "H");
  RecordSwapFile(run);
}
void FakeMagic(ComposeRun& run) { Record(run, "MGR"); }
void FakeScan(ComposeRun& run) { Record(run, "SCAN"); }
void FakePost(ComposeRun& run) {
  Record(run, "POST");
  g_calls.push_back("texts " + std::to_string(run.messageText.size()) + "/" +
                    std::to_string(run.forwardingText.size()) + "/" +
                    std::to_string(run.statusReportText.size()));
  run.nothingSent = false;
}
void FakeForward(ComposeRun& run) {
  Record(run, "FL");
  g_calls.push_back("texts " + std::to_string(run.messageText.size()) + "/" +
                    std::to_string(run.forwardingText.size()) + "/" +
                    std::to_string(run.statusReportText.size()));
}
void FakeList(ComposeRun& run) {
  Record(run, "LIST");
  g_calls.push_back("texts " + std::to_string(run.messageText.size()) + "/" +
                    std::to_string(run.forwardingText.size()) + "/" +
                    std::to_string(run.statusReportText.size()));
}
void FakeNewFiles(ComposeRun& run) {
  run.newFilesListed = true;
  run.nothingSent = false;
}
void FakeOutOfMemory(ComposeRun&) { throw std::bad_alloc(); }
// A stop signal arrives while the function works; it finishes its unit and returns.
void FakeSignalled(ComposeRun& run) {
  Record(run, "SCAN");
  std::raise(SIGTERM);
  run.nothingSent = false;
}

class RunLoopTest : public ::testing::Test {
 protected:
  RunLoopTest()
      : cwd_(tmp_.path()), olvex_("OLVEX", std::nullopt),
        clock_("OLVEX_CLOCK", std::string("2026-12-22 10:00:00")) {  // a Tuesday
    g_calls.clear();
    functions_.processTic = FakeTic;
    functions_.hatch = FakeHatch;
    functions_.processMagic = FakeMagic;
    functions_.managerRequests = FakeScan;
    functions_.postMessage = FakePost;
    functions_.forwardLocal = FakeForward;
    functions_.statusReports = FakeList;
  }
  ConfigBuilder Builder() {
    ConfigBuilder b(tmp_.path());
    b.Basics();
    return b;
  }
  int Go(const std::vector<std::string>& args) {
    run_ = std::make_unique<olvex::Run>();
    screen_.str("");
    run_->screen = &screen_;
    return RunOlvex(*run_, args, functions_);
  }
  std::string Screen() const { return screen_.str(); }

  TempDir tmp_;
  ScopedCwd cwd_;
  ScopedEnv olvex_;
  ScopedEnv clock_;
  PassFunctions functions_;
  std::unique_ptr<olvex::Run> run_;
  std::ostringstream screen_;
};

TEST_F(RunLoopTest, TicAndMgrRunInCommandLineOrder) {
  Builder().Write();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{"-TIC", "-MGR"}, {"TIC", "MGR"}},
      {{"-MGR", "-TIC"}, {"MGR", "TIC"}},
      {{"-TIC"}, {"TIC"}},
      {{"/mgr"}, {"MGR"}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    EXPECT_EQ(Go(c.args), 1) << Screen();  // nothing sent
    std::vector<std::string> calls;
    for (const std::string& s : g_calls)
      if (s != "swap file present") calls.push_back(s);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(RunLoopTest, DefinitionListsRunTheirLines) {
  ConfigBuilder b = Builder();
  for (int n = 1; n <= 5; ++n) b.CommandLine(n, "-SCAN");
  b.Write();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{"-DEF=1,3-5"}, {"SCAN1", "SCAN3", "SCAN4", "SCAN5"}},
      {{"-DEF=5-3"}, {"SCAN5"}},
      {{"-DEF=2,2"}, {"SCAN2", "SCAN2"}},
      {{"-DEF=0,25,2"}, {"SCAN2"}},            // numbers without a command line are skipped
      {{"-TIC", "/def=1", "-MGR"}, {"SCAN1"}},  // the real line's keywords are ignored
      {{"-DEF=6"}, {}},                        // an empty defined line: error 5
  };
  for (const Case& c : cases) {
    g_calls.clear();
    int code = Go(c.args);
    EXPECT_EQ(g_calls, c.calls) << c.args[0];
    EXPECT_EQ(code, c.calls.empty() ? 5 : 1) << Screen();
  }
  EXPECT_TRUE(Contains(Screen(), "Not enough parameters given on internal commandline 6."))
      << Screen();
}

TEST_F(RunLoopTest, LastDefinedLineDecidesWhetherSomethingWasSent) {
  ConfigBuilder b = Builder();
  b.CommandLine(1, "-T=All -M=NEWS -N");
  b.CommandLine(2, "-SCAN");
  b.Write();
  test::WriteBytes(tmp_ / "NEWS.MSG", "Subject\r\n");
  struct Case {
    const char* def;
    int code;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"-DEF=1,2", 1, {"POST1", "texts 1/0/0", "SCAN2"}},  // the posting pass was not the last
      {"-DEF=2,1", 0, {"SCAN2", "POST1", "texts 1/0/0"}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    EXPECT_EQ(Go({c.def}), c.code) << c.def << Screen();
    EXPECT_EQ(g_calls, c.calls) << c.def;
  }
}

// Cut parameters are said for the real command line that only names the defined lines and
// for each defined line; the run goes on with the cut values.
TEST_F(RunLoopTest, ParametersCutTo40CharactersAreSaidForEveryCommandLine) {
  const std::string hatch = "-H=/srv/fido/hatch/" + std::string(30, 'h') + ".hat";
  const std::string stray = "-" + std::string(44, 'q');
  ConfigBuilder b = Builder();
  b.CommandLine(1, hatch);
  b.Write();
  EXPECT_EQ(Go({"-DEF=1", stray}), 1) << Screen();
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls[0], "H1");
  EXPECT_TRUE(Contains(Screen(), "\xFE Parameter cut to 40 characters: " + stray + "\n\xFE Unknown parameter ignored: " +
                                     stray.substr(0, 40) + "\n"))
      << Screen();
  EXPECT_TRUE(Contains(Screen(), "\xFE Parameter cut to 40 characters: " + hatch + "\n")) << Screen();
}

TEST_F(RunLoopTest, DefinedLinesComeFromTheConfigurationNamedByC) {
  Builder().Write();  // OLVEX.CFG has no defined lines
  ConfigBuilder other = Builder();
  other.CommandLine(1, "-SCAN");
  other.Write("OTHER.CFG");
  EXPECT_EQ(Go({"-C=OTHER", "-DEF=1", "-TIC"}), 1) << Screen();
  EXPECT_EQ(g_calls, std::vector<std::string>{"SCAN1"});
}

TEST_F(RunLoopTest, DebugComesFromTheRealCommandLineOnly) {
  ConfigBuilder b = Builder();
  b.CommandLine(1, "-SCAN");
  b.Write();
  EXPECT_EQ(Go({"-DEBUG", "-DEF=1,30"}), 1);
  EXPECT_TRUE(Contains(Screen(), "* Using configfile: OLVEX.CFG\n")) << Screen();
  EXPECT_TRUE(Contains(Screen(), "* Commandline definition 30 does not exist (1..20); skipped\n"));
  EXPECT_TRUE(Contains(Screen(), "* Using Commandline definitions 1\n")) << Screen();
  // The reset before the defined line cleared DEBUG.
  EXPECT_FALSE(Contains(Screen(), "Scan for Mgr Messages is ON")) << Screen();
  EXPECT_EQ(g_calls, std::vector<std::string>{"SCAN1"});
}

TEST_F(RunLoopTest, FunctionWithoutEntryIsReported) {
  Builder().Write();
  functions_ = PassFunctions();
  EXPECT_EQ(Go({"-SCAN"}), 1);
  EXPECT_TRUE(Contains(Screen(), "\xFE Manager requests is not available in this build\n"))
      << Screen();
  EXPECT_TRUE(Contains(Screen(), "\xFE No message sent.\n")) << Screen();
}

TEST_F(RunLoopTest, CompleteRunEndsWithDone) {
  Builder().Write();
  test::WriteBytes(tmp_ / "NEWS.MSG", "Subject\r\nBody\r\n");
  EXPECT_EQ(Go({"-T=All", "-M=NEWS", "-N"}), 0) << Screen();
  EXPECT_TRUE(Contains(Screen(), "\xFE Done!\n"));
  EXPECT_FALSE(Contains(Screen(), "No message sent."));
  EXPECT_FALSE(PathExists(tmp_ / "Olvex.Lck"));
  EXPECT_TRUE(PathExists(tmp_ / "Olvex.His"));
  EXPECT_EQ((std::vector<std::string>{"POST", "texts 2/0/0"}), g_calls);
}

TEST_F(RunLoopTest, MessageFileGoesToTheListOfTheFunction) {
  Builder().Write();
  test::WriteBytes(tmp_ / "TEXT.MSG", "one\ntwo\nthree\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{"-FL", "-M=TEXT"}, {"FL", "texts 0/3/0"}},
      {{"-LIST", "-M=text"}, {"LIST", "texts 0/0/3"}},
      {{"-T=All", "-M=TEXT.MSG", "-B=1"}, {"POST", "texts 3/0/0"}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    Go(c.args);
    EXPECT_EQ(g_calls, c.calls) << c.args[0];
  }
  // A message file that does not exist stops the run before the functions.
  g_calls.clear();
  EXPECT_EQ(Go({"-T=All", "-M=NOTHERE", "-B=1"}), 9);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FALSE(PathExists(tmp_ / "Olvex.Lck"));
}

TEST_F(RunLoopTest, SwapFileExistsWhileTheRunNeedsIt) {
  std::filesystem::create_directory(tmp_ / "swap");
  Builder().SwapPath(tmp_ / "swap/").Write();
  EXPECT_EQ(Go({"-TIC"}), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"TIC", "swap file present"}));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_ / "swap"));  // removed at the end
  // Hatching packs ZIC archives with zip.
  g_calls.clear();
  EXPECT_EQ(Go({"-H=HATCH.TXT"}), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"H", "swap file present"}));
  // Functions without external programs do not prepare it.
  g_calls.clear();
  EXPECT_EQ(Go({"-SCAN"}), 1);
  EXPECT_FALSE(run_->swapTried);
}

TEST_F(RunLoopTest, RescanSemaphores) {
  std::filesystem::create_directories(tmp_ / "mailer");
  std::filesystem::create_directories(tmp_ / "queue");
  test::WriteBytes(tmp_ / "NEWS.MSG", "Subject\n");
  struct Case {
    uint8_t mailerType;
    bool forceRescan;
    std::vector<std::string> args;
    const char* created;  // nullptr: none
  };
  const Case cases[] = {
      {1, true, {"-T=All", "-M=NEWS", "-N"}, "FDRESCAN.NOW"},
      {2, true, {"-T=All", "-M=NEWS", "-N"}, "DBRIDGE.RSN"},
      {2, true, {"-T=All", "-M=NEWS", "-B=1", "-E"}, "DBRIDGE.RSE"},
      {3, true, {"-T=All", "-M=NEWS", "-B=1", "-E"}, "FDRESCAN.NOW"},
      {4, true, {"-T=All", "-M=NEWS", "-N"}, nullptr},
      {4, true, {"-T=All", "-M=NEWS", "-B=1", "-E"}, nullptr},
      {1, false, {"-T=All", "-M=NEWS", "-N"}, nullptr},
      {1, true, {"-T=All", "-M=NEWS", "-B=1"}, nullptr},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(tmp_ / "mailer");
    std::filesystem::create_directories(tmp_ / "mailer");
    ConfigBuilder b = Builder();
    b.MailerType(c.mailerType).Switch(kSwForceRescan, c.forceRescan);
    b.InboundPath(tmp_.path() + "/").OutboundPath(tmp_.path() + "/").NetmailPath(tmp_.path() + "/");
    b.MailerPath(tmp_ / "mailer/").QueuePath(tmp_ / "queue/");
    b.Write();
    EXPECT_EQ(Go(c.args), 0) << Screen();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp_ / "mailer"))
      names.push_back(e.path().filename().string());
    if (c.created) EXPECT_EQ(names, std::vector<std::string>{c.created});
    else EXPECT_TRUE(names.empty());
  }
}

TEST_F(RunLoopTest, NewFilesListedMovesTheTimestamp) {
  const uint32_t old = PackDosTime(LocalTime{2026, 12, 21, 1, 10, 0, 0});  // a day earlier
  functions_.postMessage = FakeNewFiles;
  test::WriteBytes(tmp_ / "NEWS.MSG", "%NEWFILES\n");
  auto stored = [&]() {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(tmp_ / "OLVEX.CFG", bytes));
    if (bytes.size() < kConfigRecordSize) return uint32_t{0};
    return DecodeFixed32(reinterpret_cast<const uint8_t*>(bytes.data()) + cfg::kNewfileTimestamp);
  };

  Builder().NewfileTimestamp(old).Write();
  EXPECT_EQ(Go({"-T=All", "-M=NEWS", "-N", "-SR"}), 0) << Screen();
  EXPECT_EQ(stored(), old);  // SR: not moved

  EXPECT_EQ(Go({"-T=All", "-M=NEWS", "-N"}), 0) << Screen();
  const uint32_t moved = stored();
  // File-system time in packed form (two-second steps) following the run's clock.
  EXPECT_GE(moved, PackDosTime(LocalTime{2026, 12, 22, 2, 9, 59, 50}));
  EXPECT_LE(moved, PackDosTime(LocalTime{2026, 12, 22, 2, 10, 5, 0}));
  // The rest of the configuration survives the rewrite.
  olvex::Run reload;
  std::ostringstream screen;
  reload.screen = &screen;
  reload.configFileName = "OLVEX.CFG";
  LoadConfiguration(reload);
  ReleaseLock(reload);
  EXPECT_EQ(reload.cfg.SysopName(), "John Sysop");
}

TEST_F(RunLoopTest, SignalDuringTheLastFunctionStopsTheRun) {
  ConfigBuilder b = Builder();
  b.CommandLine(1, "-TIC");
  b.CommandLine(2, "-SCAN");
  b.Write();
  functions_.managerRequests = FakeSignalled;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{"-SCAN"}, {"SCAN"}},
      {{"-DEF=1,2"}, {"TIC1", "SCAN2"}},
      {{"-DEF=2,1"}, {"SCAN2"}},  // the next pass does not begin
  };
  for (const Case& c : cases) {
    g_calls.clear();
    std::vector<std::string> calls;
    EXPECT_EQ(Go(c.args), 128 + SIGTERM) << c.args[0] << Screen();
    for (const std::string& s : g_calls)
      if (s != "swap file present") calls.push_back(s);
    EXPECT_EQ(calls, c.calls) << c.args[0];
    EXPECT_TRUE(Contains(Screen(), "Stopped by signal 15.")) << Screen();
    EXPECT_FALSE(Contains(Screen(), "Done!")) << Screen();
    EXPECT_FALSE(PathExists(tmp_ / "Olvex.Lck"));
    EXPECT_FALSE(PathExists(tmp_ / "Olvex.His"));  // the statistics are not written
  }
}

TEST_F(RunLoopTest, MemoryShortageEndsWith100AndReleasesTheLock) {
  Builder().Write();
  functions_.managerRequests = FakeOutOfMemory;
  EXPECT_EQ(Go({"-SCAN"}), 100);
  EXPECT_FALSE(PathExists(tmp_ / "Olvex.Lck"));
  EXPECT_FALSE(PathExists(tmp_ / "Olvex.His"));  // the statistics are not written
}

}  // namespace
}  // namespace olvex
