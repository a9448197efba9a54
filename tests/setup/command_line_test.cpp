// olvexcfg's command line as a program run without a terminal: --help and --version print
// and end, a refused option ends with exit code 2, and none of them touches the terminal
// or the configuration directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace olvex::test {
namespace {

class OlvexcfgCommandLineTest : public ::testing::Test {
 protected:
  CommandResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"env", "-u", "TERM", "OLVEX=" + (tmp / "cfg"), OLVEXCFG_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv);
  }
  void ExpectNothingWritten() {
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "cfg"));
  }
  void SetUp() override { std::filesystem::create_directories(tmp / "cfg"); }
  TempDir tmp;
};

TEST_F(OlvexcfgCommandLineTest, HelpPrintsTheUsage) {
  const CommandResult r = Run({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.starts_with("Usage: olvexcfg [CONFIG]")) << r.out;
  EXPECT_NE(r.out.find("--version"), std::string::npos);
  ExpectNothingWritten();
}

TEST_F(OlvexcfgCommandLineTest, VersionPrintsTheVersion) {
  const CommandResult r = Run({"/srv/olvex/Olvex.Cfg", "--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "OlvexCfg 2.22g1\n");
  ExpectNothingWritten();
}

TEST_F(OlvexcfgCommandLineTest, UnknownOptionsAreRefused) {
  for (const char* option : {"-help", "--hlep", "-x"}) {
    const CommandResult r = Run({option});
    EXPECT_EQ(r.code, 2) << option;
    EXPECT_EQ(r.out, "") << option;  // the usage goes to stderr
  }
  ExpectNothingWritten();
}

}  // namespace
}  // namespace olvex::test
