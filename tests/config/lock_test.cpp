// The configuration lock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "config/config_file.h"
#include "config/output.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;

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

TEST(LockFileName, InTheConfigurationDirectory) {
  olvex::ConfigRun run;
  EXPECT_EQ(LockFileName(run), "Olvex.Lck");
  run.configDir = "C:\\FD\\OLVEX\\";
  EXPECT_EQ(LockFileName(run), "C:\\FD\\OLVEX\\Olvex.Lck");
}

TEST_F(LockTest, TakeAndRelease) {
  TakeLock(run);
  EXPECT_TRUE(run.lockHeld);
  EXPECT_TRUE(fs::exists(dir / "Olvex.Lck"));
  EXPECT_EQ(fs::file_size(dir / "Olvex.Lck"), 0u);
  EXPECT_EQ(screen.str(), "");
  ReleaseLock(run);
  EXPECT_FALSE(run.lockHeld);
  EXPECT_FALSE(fs::exists(dir / "Olvex.Lck"));
  ReleaseLock(run);  // twice is harmless
}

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
  EXPECT_EQ(screen.str(),
            "\n"
            "\xFE Configuration of Olvex is in use by another copy of Olvex.\n"
            "\xFE Waiting for 1 seconds...\n"
            "\n"
            "\xFE Configuration locked.\n");
}

TEST_F(LockTest, LockGoneDuringTheWaitIsTaken) {
  test::WriteBytes(dir / "Olvex.Lck", "");
  std::thread other([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fs::remove(dir / "Olvex.Lck");
  });
  TakeLock(run);
  other.join();
  EXPECT_TRUE(run.lockHeld);
  EXPECT_TRUE(fs::exists(dir / "Olvex.Lck"));
}

TEST_F(LockTest, UnwritableDirectoryGoesOnWithoutTheLock) {
  run.configDir = dir.path() + "/missing/";
  TakeLock(run);
  EXPECT_FALSE(run.lockHeld);
  EXPECT_EQ(screen.str(), "\xFE Could not create lock file " + dir.path() + "/missing/Olvex.Lck\n");
}

}  // namespace
}  // namespace olvex
