// The configuration lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "config/config_file.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory and collects the screen lines in a string. The stream is
// declared before the run that points to it, so it is destroyed after it. The directory name ends
// in a slash because LockFileName only puts the file name behind it, and the wait of one second
// keeps the tests short.
class LockTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::ostringstream screen;
  olvex::ConfigRun run;
  void SetUp() override {
    run.screen = &screen;
    run.configDir = dir.path() + "/";
    run.lockWaitSeconds = 1;
  }
};

// The directory is taken as it is stored, DOS form included; an empty one gives the bare file
// name.
TEST(LockFileName, InTheConfigurationDirectory) {
  olvex::ConfigRun run;
  EXPECT_EQ(LockFileName(run), "Olvex.Lck");
  run.configDir = "C:\\FD\\OLVEX\\";
  EXPECT_EQ(LockFileName(run), "C:\\FD\\OLVEX\\Olvex.Lck");
}

TEST_F(LockTest, TakeAndRelease) {
  TakeLock(run);
  EXPECT_TRUE(run.lockHeld);
  // A lock names its holder as host, process number and program. The takeover of stale locks reads
  // this line back, so its form matters to other copies as well.
  EXPECT_EQ(test::ReadBytes(dir / "Olvex.Lck"), HostName() + " " + std::to_string(getpid()) + " olvex\n");
  EXPECT_EQ(LockHolderLine("olvexcfg"), HostName() + " " + std::to_string(getpid()) + " olvexcfg\n");
  EXPECT_EQ(screen.str(), "");
  // Nothing else stays behind: the lock was written whole under a temporary name first.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  ReleaseLock(run);
  EXPECT_FALSE(run.lockHeld);
  EXPECT_FALSE(fs::exists(dir / "Olvex.Lck"));
  ReleaseLock(run);  // twice is harmless
}

// ReleaseLock goes by the lockHeld flag and not by the file: this run never took the lock, so the
// file must stay.
TEST_F(LockTest, ReleaseLeavesAnotherCopysLockAlone) {
  test::WriteBytes(dir / "Olvex.Lck", "");
  ReleaseLock(run);
  EXPECT_TRUE(fs::exists(dir / "Olvex.Lck"));
}

TEST_F(LockTest, ReleaseOfAVanishedLockIsNoError) {
  TakeLock(run);
  fs::remove(dir / "Olvex.Lck");
  ReleaseLock(run);
  EXPECT_FALSE(run.lockHeld);
}

TEST_F(LockTest, HeldLockWaitsThenStopsWithError30) {
  test::WriteBytes(dir / "Olvex.Lck", "");
  const auto start = std::chrono::steady_clock::now();
  // With -1 as the start value, a TakeLock that returns without throwing cannot pass for an exit
  // code.
  int code = -1;
  try {
    TakeLock(run);
  } catch (const RunEnd& end) {
    code = end.code;
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(code, 30);
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_FALSE(run.lockHeld);
  EXPECT_TRUE(fs::exists(dir / "Olvex.Lck"));  // the other copy's lock stays
  // Only the start of the text is compared, because the time of the lock file follows the word
  // "since". The lines up to "Waiting" come before the wait, the others after it has run out.
  EXPECT_TRUE(screen.str().starts_with(
      "\n"
      "\xFE Configuration of Olvex is in use by another copy of Olvex.\n"
      "\xFE Waiting for 1 seconds...\n"
      "\n"
      "\xFE Configuration locked.\n"
      "\xFE " + dir.path() + "/Olvex.Lck is held by another program (the lock is empty) since "))
      << screen.str();
}

TEST_F(LockTest, LockGoneDuringTheWaitIsTaken) {
  test::WriteBytes(dir / "Olvex.Lck", "");
  std::thread other([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fs::remove(dir / "Olvex.Lck");
  });
  // The file disappears after 200 ms of the one-second wait, so TakeLock has to try again during
  // the wait; a single attempt would end in RunEnd.
  TakeLock(run);
  other.join();
  EXPECT_TRUE(run.lockHeld);
  EXPECT_TRUE(fs::exists(dir / "Olvex.Lck"));
}

TEST_F(LockTest, StaleLockOfThisHostIsTakenOverAnyOtherIsHonoured) {
  // Without a wait the locks that are honoured fail at once, and the table does not cost a second
  // for each of them.
  run.lockWaitSeconds = 0;
  run.cfg.SetPath(cfg::kLogFile, dir / "olvex.log");
  run.cfg.SetByte(cfg::kLogLevel, 1);
  run.logFile = dir / "olvex.log";
  // A process that runs for the test: its lock is live.
  const pid_t live = fork();
  if (live == 0) {
    pause();
    // _exit leaves the child without running the exit handlers and stream flushes it inherited
    // from the test program.
    _exit(0);
  }
  const std::string host = HostName(), dead = std::to_string(test::DeadPid());
  const struct {
    std::string content;
    bool oldStamp;  // written long before this process started
    bool taken;
  } cases[] = {
      {host + " " + dead + "\n", false, true},             // killed run of ours
      {host + " " + dead + " olvexcfg\n", false, true},    // with the program's name
      {UpperCase(host) + " " + dead + "\r\n", false, true},  // host names ignore case
      {host + " " + std::to_string(getpid()) + "\n", true, true},  // our number, from before a reboot
      {host + " " + std::to_string(live) + "\n", false, false},   // a live holder
      {host + " " + std::to_string(live) + " olvexcfg\n", false, false},
      {"other-host " + dead + "\n", false, false},         // another machine decides for itself
      {"", false, false},                                 // another program's lock
      {host + " twelve\n", false, false},                 // not a holder line
      {host + "\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    screen.str("");
    test::WriteBytes(dir / "Olvex.Lck", c.content);
    // The process with our own number does run, so a check for a living process is not enough. The
    // stamp of 2001 is older than the start of this process, which shows that an earlier one wrote
    // the lock.
    if (c.oldStamp) {
      ASSERT_TRUE(SetFileTime(dir / "Olvex.Lck", PackDosTime({2001, 5, 6, 0, 7, 8, 10})));
    }
    int code = 0;
    try {
      TakeLock(run);
    } catch (const RunEnd& end) {
      code = end.code;
    }
    EXPECT_EQ(run.lockHeld, c.taken);
    EXPECT_EQ(code, c.taken ? 0 : 30);
    // The waiting line appears for an honoured lock even when the wait is zero seconds, and a
    // stale lock is removed without it.
    EXPECT_EQ(screen.str().find("Waiting for") == std::string::npos, c.taken) << screen.str();
    if (c.taken) {
      EXPECT_EQ(test::ReadBytes(dir / "Olvex.Lck"), LockHolderLine("olvex"));
      EXPECT_NE(screen.str().find("Removed lock file " + dir.path() + "/Olvex.Lck of process "),
                std::string::npos) << screen.str();
      ReleaseLock(run);
    } else {
      EXPECT_EQ(test::ReadBytes(dir / "Olvex.Lck"), c.content);
    }
  }
  kill(live, SIGKILL);
  // Collects the killed child so that it does not remain as a zombie.
  waitpid(live, nullptr, 0);
  const std::string log = test::ReadBytes(dir / "olvex.log");
  EXPECT_NE(log.find("Removed lock file " + dir.path() + "/Olvex.Lck of process " + dead + " on " + host +
                     ", which no longer runs"), std::string::npos) << log;
}

TEST_F(LockTest, AStopSignalEndsTheWait) {
  run.lockWaitSeconds = 30;
  test::WriteBytes(dir / "Olvex.Lck", "");
  // The handler must be in place before the thread starts, as the default action of SIGTERM would
  // end the whole test program.
  CatchStopSignals(true);
  std::thread other([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A signal sent to the process may be handled on either thread, so the wait cannot count on
    // its own sleep being interrupted.
    kill(getpid(), SIGTERM);
  });
  const auto start = std::chrono::steady_clock::now();
  int code = 0;
  try {
    TakeLock(run);
  } catch (const RunEnd& end) {
    code = end.code;
  }
  other.join();
  CatchStopSignals(false);
  // SIGTERM is 15, so the exit code is 143, the value a shell reports for a program ended by that
  // signal.
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(screen.str().find("\xFE Stopped by signal 15.\n"), std::string::npos) << screen.str();
  EXPECT_TRUE(fs::exists(dir / "Olvex.Lck"));  // not ours
}

// A lock that cannot be created is reported but does not end the run: TakeLock returns normally
// and lockHeld stays false.
TEST_F(LockTest, UnwritableDirectoryGoesOnWithoutTheLock) {
  run.configDir = dir.path() + "/missing/";
  TakeLock(run);
  EXPECT_FALSE(run.lockHeld);
  EXPECT_EQ(screen.str(), "\xFE Could not create lock file " + dir.path() + "/missing/Olvex.Lck\n");
}

}  // namespace
}  // namespace olvex
