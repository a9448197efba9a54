// olvexcfg --create-base: the empty Hudson or Ezycom base that a new node lacks, made in the
// message base path so that olvex -I can import into it at once; a base that exists is
// never touched.
#include <gtest/gtest.h>

#include <filesystem>

#include "mail/mail_fixture.h"
#include "support/tmux_session.h"

namespace olvex::test {
namespace {

class CreateBaseTest : public ::testing::TestWithParam<uint8_t> {
 protected:
  void SetUp() override {
    for (const char* d : {"base", "netmail"}) std::filesystem::create_directories(tmp / d);
    ConfigBuilder c(tmp.path());
    c.Basics()
        .NetmailPath(tmp / "netmail/")
        .MessageBasePath(tmp / "base/")
        .MessageBaseType(GetParam())
        .MailerPath(tmp / "")
        .Switch(kSwScreenOutput);
    c.Write();
  }
  bool Hudson() const { return GetParam() == 1; }
  CommandResult CreateBase() {
    return RunCommand({"sh", "-c", "cd \"$0\" && exec \"$@\"", tmp.path(), OLVEXCFG_BINARY, "--create-base"},
                      {{"OLVEX", tmp.path()}});
  }
  BinaryResult Import() {
    WriteBytes(tmp / "netmail/1.msg", StoredBytes(StoredFixture{}));
    return RunOlvexBinary(tmp.path(), {"-I"}, {{"OLVEX", tmp.path()}, {"OLVEX_CLOCK", "1993-05-17 12:00:00"}});
  }
  // The files of the base and their sizes, by name below base/.
  std::map<std::string, uintmax_t> Files() const {
    std::map<std::string, uintmax_t> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp / "base"))
      if (e.is_regular_file())
        files[std::filesystem::relative(e.path(), tmp / "base").string()] = e.file_size();
    return files;
  }
  TempDir tmp;
};

TEST_P(CreateBaseTest, MakesWhatAnEmptyBaseHoldsAndOlvexImportsIntoIt) {
  EXPECT_EQ(Import().code, 2);  // no base yet: the import cannot open it
  const CommandResult made = CreateBase();
  ASSERT_EQ(made.code, 0) << made.out;

  std::map<std::string, uintmax_t> want;
  if (Hudson()) {
    want = {{"MSGINFO.BBS", 406}, {"MSGIDX.BBS", 0}, {"MSGTOIDX.BBS", 0}, {"MSGHDR.BBS", 0}, {"MSGTXT.BBS", 0}};
    EXPECT_EQ(ReadBytes(tmp / "base/MSGINFO.BBS"), std::string(406, '\0'));
  } else {
    want = {{"MSGFAST.BBS", 0}, {"MSGCOUNT.BBS", 0}};
    for (int board = 1; board <= 200; ++board) {
      char name[32];
      std::snprintf(name, sizeof name, "AREA%d/MSGH%03d.BBS", (board - 1) / 100 + 1, board);
      want[name] = 0;
      name[9] = 'T';
      want[name] = 0;
    }
  }
  EXPECT_EQ(Files(), want);
  EXPECT_EQ(Occurrences(made.out, "Created "), static_cast<int>(want.size())) << made.out;

  const BinaryResult imported = Import();
  ASSERT_EQ(imported.code, 0) << imported.output;
  const std::string headers = Hudson() ? "MSGHDR.BBS" : "AREA1/MSGH001.BBS";
  EXPECT_EQ(std::filesystem::file_size(tmp / ("base/" + headers)), Hudson() ? 187u : 186u);

  // A base in use is left as it is.
  const std::map<std::string, uintmax_t> used = Files();
  const CommandResult again = CreateBase();
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "The message base in " + (tmp / "base/") + " is complete; nothing was created\n");
  EXPECT_EQ(Files(), used);
}

INSTANTIATE_TEST_SUITE_P(Types, CreateBaseTest, ::testing::Values(uint8_t{1}, uint8_t{2}),
                         [](const auto& info) { return info.param == 1 ? "Hudson" : "Ezycom"; });

}  // namespace
}  // namespace olvex::test
