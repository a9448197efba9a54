// MSGID serials: never repeated on one configuration, whatever became of the run before.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "compose/serials.h"
#include "compose_fixture.h"

namespace olvex::test {
namespace {

class SerialsTest : public ComposeTest {
 protected:
  uint32_t Clock() const { return static_cast<uint32_t>(run.clock.seconds); }
  std::string File() const { return ReadBytes(tmp / "Olvex.Ser"); }
  static std::string Hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X\n", static_cast<unsigned>(v));
    return buf;
  }
};

TEST_F(SerialsTest, WhereTheFirstSerialOfARunComesFromAndHowItsBlockIsRecorded) {
  const uint32_t clock = static_cast<uint32_t>(ClockFromLocal({1993, 5, 17, 1, 12, 0, 0}).seconds);
  std::string full;  // lines of long ago up to the size limit
  for (uint32_t i = 0; full.size() + 9 <= kSerialFileLimit; ++i) full += Hex8(clock - 5000 + i);
  const struct {
    const char* what;
    std::optional<std::string> file;
    uint32_t first;
    bool appended;  // the block's line goes behind the file, else the file is replaced by it
  } cases[] = {
      {"no file yet: the clock", std::nullopt, clock, false},
      {"a run in the same second recorded a block", Hex8(clock + kSerialBlock - 1), clock + kSerialBlock, true},
      {"the file was written by hand", Hex8(clock + 3), clock + 4, true},
      {"an older run: the clock", Hex8(clock - 5000), clock, true},
      {"several blocks: the last line counts", Hex8(clock + 3) + Hex8(clock + 9), clock + 10, true},
      {"a crash cut the last append short", Hex8(clock + 3) + "2BF7", clock + 4, false},
      {"a crash left a last line of no serial", Hex8(clock + 3) + std::string("\0\0\0\0ABCD\n", 9), clock + 4, false},
      {"lower case, CR LF, no padding", "1a2b3c\r\n", clock, false},  // long ago
      {"no line feed", "2bf7", clock, false},
      {"garbage: the clock, reported", "not a serial\n", clock, false},
      {"the file reached its size limit", full, clock, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComposeRun fresh;
    fresh.cfg = run.cfg;
    fresh.screen = &screen;
    fresh.clock = run.clock;
    fresh.configDir = run.configDir;
    std::remove((tmp / "Olvex.Ser").c_str());
    if (c.file) WriteBytes(tmp / "Olvex.Ser", *c.file);
    EXPECT_EQ(NextMessageSerial(fresh), c.first);
    // Recorded a block ahead before it is used; the next one follows at once.
    const std::string line = Hex8(c.first + kSerialBlock - 1);
    EXPECT_EQ(File(), c.appended ? *c.file + line : line);
    EXPECT_EQ(NextMessageSerial(fresh), c.first + 1);
  }
  EXPECT_NE(screen.str().find("Olvex.Ser holds no serial number"), std::string::npos) << screen.str();
}

TEST_F(SerialsTest, OneWritePerBlock) {
  const uint32_t first = NextMessageSerial(run);
  EXPECT_EQ(first, Clock());
  const std::string once = File();
  EXPECT_EQ(once, Hex8(first + kSerialBlock - 1));
  for (uint32_t i = 1; i < kSerialBlock; ++i) {
    // Real time moves on between messages; serials keep pace with it.
    ++run.clock.seconds;
    ASSERT_EQ(NextMessageSerial(run), first + i);
    ASSERT_EQ(File(), once) << i;
  }
  // Each further write of the run records twice as far ahead, up to the limit: a run of
  // thousands of messages writes the file a few times, not once per 64.
  uint32_t next = first + kSerialBlock, block = kSerialBlock;
  for (int write = 0; write < 9; ++write) {
    block = std::min(block * 2, kSerialBlockLimit);
    ASSERT_EQ(NextMessageSerial(run), next);  // the first of a block appends its line
    const std::string file = File();
    EXPECT_EQ(file.size(), 9u * static_cast<size_t>(write + 2)) << write;
    EXPECT_EQ(file.substr(file.size() - 9), Hex8(next + block - 1)) << write;
    for (uint32_t i = 1; i < block; ++i) ASSERT_EQ(NextMessageSerial(run), next + i);
    next += block;
  }
  EXPECT_EQ(block, kSerialBlockLimit);
}

TEST_F(SerialsTest, AClockAheadOfTheFileWins) {
  WriteBytes(tmp / "Olvex.Ser", Hex8(Clock() + 10));
  EXPECT_EQ(NextMessageSerial(run), Clock() + 11);
  run.clock.seconds += 100;
  EXPECT_EQ(NextMessageSerial(run), Clock());
}

TEST_F(SerialsTest, AnUnwritableFileIsReportedOnceAndSerialsGoOn) {
  run.configDir = tmp / "missing/";
  run.cfg.SetByte(cfg::kLogLevel, 1);
  run.cfg.SetPath(cfg::kLogFile, tmp / "olvex.log");
  run.logFile = tmp / "olvex.log";
  EXPECT_EQ(NextMessageSerial(run), Clock());
  EXPECT_EQ(NextMessageSerial(run), Clock() + 1);
  const std::string log = ReadBytes(tmp / "olvex.log");
  EXPECT_NE(log.find("Could not record MSGID serials: " + tmp.path() + "/missing/Olvex.Ser: there is no directory " +
                     tmp.path() + "/missing/; a later run may repeat them"),
            std::string::npos) << log;
  EXPECT_EQ(log.find("Could not record", log.find("Could not record") + 1), std::string::npos);
}

}  // namespace
}  // namespace olvex::test
