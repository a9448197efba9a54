// The export text: every section of a configuration and its databases, compared line by
// line with the text written by hand; the sections alone; missing databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "config/clock.h"
#include "config/config_file.h"
#include "config/files.h"
#include "export_fixture.h"
#include "setup/export.h"

namespace olvex::test {
namespace {

constexpr const char* kEndLine = "*** End of file ***\r\n";

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp / "cfg");
    std::filesystem::create_directories(tmp / "work");
    cwd.emplace(tmp / "work");  // the databases are looked for here first
    run.screen = &screen;
    run.clock = ClockFromLocal(kNow);
    run.sysclock = SystemClock::Fixed(kNow);
    run.configDir = tmp / "cfg/";
  }
  int64_t Today() const { return ClockFromLocal(kNow).seconds / 86400; }

  static constexpr LocalTime kNow{2026, 6, 15, 1, 12, 0, 0};
  TempDir tmp;
  ComposeRun run;
  std::ostringstream screen;
  std::optional<ScopedCwd> cwd;
};

TEST_F(ExportTest, AllSectionsMatchTheHandWrittenText) {
  run.cfg = WriteExportConfiguration(tmp / "cfg", Today());
  const Configuration before = run.cfg;
  const std::string databases[] = {"OLVEX.NDE", "OLVEX.FLS", "OLVEX.ARE"};
  std::vector<std::string> bytesBefore;
  for (const std::string& d : databases) bytesBefore.push_back(ReadBytes(tmp / ("cfg/" + d)));

  ExpectSameLines(ExportLines(ExportText(run, ExportSection::kAll)), ExpectedLines("export_all.txt"));

  // The export only reads.
  EXPECT_EQ(run.cfg.raw, before.raw);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ReadBytes(tmp / ("cfg/" + databases[i])), bytesBefore[i]) << databases[i];
}

// Each section alone is its part of "All of above" followed by the one end line; only the
// last line of any export is the end line.
TEST_F(ExportTest, EachSectionAloneIsItsPartOfAllWithTheEndLine) {
  run.cfg = WriteExportConfiguration(tmp / "cfg", Today());
  std::string joined;
  for (ExportSection s : {ExportSection::kMain, ExportSection::kLocal, ExportSection::kNetwork,
                          ExportSection::kMiscellaneous}) {
    const std::string text = ExportText(run, s);
    ASSERT_GE(text.size(), std::string(kEndLine).size());
    EXPECT_EQ(text.find(kEndLine), text.size() - std::string(kEndLine).size()) << static_cast<int>(s);
    joined += text.substr(0, text.size() - std::string(kEndLine).size());
  }
  const std::string all = ExportText(run, ExportSection::kAll);
  EXPECT_EQ(all, joined + kEndLine);
  EXPECT_EQ(all.find("*** End of file ***"), all.size() - std::string(kEndLine).size());
}

TEST_F(ExportTest, MailerLineNamesEveryMailerType) {
  const char* const names[] = {"None", "FrontDoor", "D'Bridge", "Other", "Binkley (BSO)", "5"};
  DefaultConfiguration(run.cfg);
  for (uint8_t type = 0; type < 6; ++type) {
    run.cfg.SetByte(cfg::kMailerType, type);
    const std::string line = std::string("Mailer            : ") + names[type] + "\r\n";
    EXPECT_NE(ExportText(run, ExportSection::kMain).find(line), std::string::npos) << line;
  }
}

TEST_F(ExportTest, MissingDatabasesExportAsEmptyLists) {
  DefaultConfiguration(run.cfg);
  EXPECT_EQ(ExportText(run, ExportSection::kNetwork),
            ";Nodes\r\n;\r\n;\r\n;Magic Names\r\n;\r\n;\r\n;File Areas\r\n;\r\n;\r\n*** End of file ***\r\n");
}

}  // namespace
}  // namespace olvex::test
