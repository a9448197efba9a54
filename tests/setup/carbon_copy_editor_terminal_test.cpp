// The carbon-copy editor in the real olvexcfg (tmux): the list of twenty definitions, the
// record screen with its type-dependent fields and choosers, and OLVEX.CC as the processor
// reads it and uses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/carbon_copy.h"
#include "config/files.h"
#include "config/text.h"
#include "editor_fixture.h"
#include "msgbase/stored.h"
#include "support/olvex_binary.h"

namespace olvex::test {
namespace {

class CarbonCopyEditorTest : public EditorTest {
 protected:
  std::string File() const { return tmp / "cfg/OLVEX.CC"; }
  std::vector<CarbonCopyRecord> Read() {
    std::vector<CarbonCopyRecord> records;
    EXPECT_TRUE(ReadCarbonCopies(File(), records));
    return records;
  }
  void Write(const std::vector<CarbonCopyRecord>& records) {
    std::string bytes;
    for (const CarbonCopyRecord& r : records) {
      const auto b = EncodeCarbonCopy(r);
      bytes.append(b.begin(), b.end());
    }
    WriteBytes(File(), bytes);
  }

  // The list window with the To Names of the definitions (k -> name).
  static TextScreen ListScreen(const std::vector<std::pair<int, std::string>>& names = {}) {
    TextScreen s = StartScreen("");
    s.Box(3, 2, 78, 23, "Carbon Copies");
    for (int k = 1; k <= 20; ++k) s.Put(4, k + 2, IntToText(k, 2)).Put(7, k + 2, ":");
    for (const auto& [k, name] : names) s.Put(9, k + 2, name);
    return s;
  }
  // The record screen over the list.
  static TextScreen RecordScreen(const std::vector<std::string>& values, const std::string& status,
                                 const std::vector<std::pair<int, std::string>>& names = {}) {
    TextScreen s = ListScreen(names);
    static const char* const labels[] = {"To Name",     "Subject",     "Message Type",      "Board Number",
                                         "Net Address", "Origin Line", "Origin Address",    "Message Atributes",
                                         "Banner File Name"};
    s.Box(2, 5, 79, 15);
    for (int i = 0; i < 9; ++i) s.Put(4, 6 + i, Padded(labels[i], 17) + ": " + values[static_cast<size_t>(i)]);
    s.Put(1, 25, status);
    return s;
  }
  void ExpectLocalMenu() { ExpectAt(14, 4, "Skip Files"); }
};

TEST_F(CarbonCopyEditorTest, ADefinitionIsEditedAndTheProcessorCopiesToIt) {
  ConfigBuilder& b = Config();
  b.Address(2, {1, 100, 1, 0}).OriginLine(1, "Line one").OriginLine(3, "Line three").OriginLine(5, "Line five");
  StartWith();
  Choose(3, 5);
  ExpectScreen(ListScreen());  // no file yet: twenty empty definitions
  tmux->SendKeys({"Down", "Down", "Enter"});
  ExpectScreen(RecordScreen({"", "", "Local", "    0", "N/A", "N/A", "N/A", "None", ""},
                            "Name of Carbon Copy addressee"));
  tmux->SendKeys({"Enter"});
  tmux->SendText("Archive");
  tmux->SendKeys({"Enter", "Down", "Enter"});
  tmux->SendText("Copy of %SUBJECT");
  tmux->SendKeys({"Enter", "Down", "Space"});
  // EchoMail: a board, an origin line (1 while none is chosen) and our address.
  ExpectScreen(RecordScreen({"Archive", "Copy of %SUBJECT", "EchoMail", "    0", "N/A", "Line one", "2:280/1",
                             "None", ""},
                            Padded("Type of Carbon Copy message", 65) + "Space to toggle"));
  // The board: 0 is refused, 42 taken.
  tmux->SendKeys({"Down", "Enter", "End", "BSpace", "0", "Enter"});
  ExpectRow(25, "Enter a number from 1 to 65535; Esc keeps the old value");
  tmux->SendKeys({"Escape"});
  ExpectRow(25, "Board number in case of local Carbon Copy");
  ExpectAt(23, 9, "    0");
  tmux->SendKeys({"Enter", "End", "BSpace", "4", "2", "Enter"});
  ExpectAt(23, 9, "   42");
  // Net Address is N/A for echomail: Enter opens nothing.
  tmux->SendKeys({"Down", "Enter", "Down", "Enter"});
  // The origin lines in use: the third of them is line 5.
  ExpectAt(4, 2, "┌───");
  ExpectAt(5, 3, " Line one  ");
  ExpectAt(5, 4, " Line three");
  ExpectAt(5, 5, " Line five ");
  tmux->SendKeys({"Down", "Down", "Enter"});
  ExpectAt(23, 11, Padded("Line five", 50));
  // Origin Address: Space chooses entry 2; Enter in the chooser keeps it.
  tmux->SendKeys({"Down", "Enter"});
  ExpectRow(25, "Press space to choose Address");
  tmux->SendKeys({"Down", "Space"});
  ExpectAt(23, 12, Padded("1:100/1", 20));
  tmux->SendKeys({"Enter"});
  ExpectRow(25, "Press space to choose Address");
  tmux->SendKeys({"Enter"});
  ExpectRow(25, "Origin adress in case of Echomail/Netmail Carbon Copy");
  ExpectAt(23, 12, Padded("1:100/1", 20));
  // Attributes with Kill.
  tmux->SendKeys({"Down", "Enter"});
  ExpectAt(66, 25, "Space to Toggle");
  ExpectAt(10, 10, " Kill   ");
  tmux->SendKeys({"Space", "End", "Space", "Enter"});
  ExpectAt(23, 13, Padded("Crash Kill ", 30));
  // A banner name longer than the room on the screen scrolls in it.
  const std::string banner = tmp / "banners/a-rather-long-banner-name.txt";
  ASSERT_LE(banner.size(), 60u);
  tmux->SendKeys({"Down", "Enter"});
  tmux->SendText(banner);
  tmux->SendKeys({"Enter"});
  ExpectAt(23, 14, Padded(banner, 56));
  // NetMail: no board, the destination, no origin line.
  for (int i = 0; i < 6; ++i) tmux->SendKeys({"Up"});
  tmux->SendKeys({"Space"});
  ExpectAt(23, 8, "NetMail ");
  ExpectAt(23, 9, "N/A  ");
  ExpectAt(23, 11, Padded("N/A", 50));
  tmux->SendKeys({"Down", "Down", "Enter"});
  tmux->SendText("2:280/7");
  tmux->SendKeys({"Enter"});
  ExpectAt(23, 10, Padded("2:280/7", 20));
  tmux->SendKeys({"Escape"});
  ExpectScreen(ListScreen({{3, "Archive"}}));
  // Esc at the question writes the file too.
  tmux->SendKeys({"Escape"});
  ExpectRow(25, "Changes have been made, press Y to make them permanent");
  ExpectText("Save changes (Y,n)");
  tmux->SendKeys({"Escape"});
  ExpectLocalMenu();
  LeaveUnchanged();

  ASSERT_EQ(std::filesystem::file_size(File()), 20u * kCarbonCopyRecordSize);
  const std::vector<CarbonCopyRecord> records = Read();
  ASSERT_EQ(records.size(), 20u);
  const CarbonCopyRecord& r = records[2];
  EXPECT_EQ(r.toName, "Archive");
  EXPECT_EQ(r.subject, "Copy of %SUBJECT");
  EXPECT_EQ(r.type, kCcNetmail);
  EXPECT_EQ(r.board, 42);
  EXPECT_EQ(r.address, (NetAddress{2, 280, 7, 0}));
  EXPECT_EQ(r.originLine, 5);
  EXPECT_EQ(r.originAddress, 2);
  EXPECT_EQ(r.attributes, kCcCrash | kCcKill);
  EXPECT_EQ(r.bannerFile, banner);
  for (size_t k : {0u, 1u, 3u, 19u})
    EXPECT_EQ(records[k].raw, (std::array<uint8_t, kCarbonCopyRecordSize>{})) << "record " << k + 1;

  // The processor copies a netmail to it: banner first, then the copied text.
  std::filesystem::create_directories(tmp / "banners");
  WriteBytes(banner, "Copied for %ORGTONAME\r\n");
  WriteBytes(tmp / "NEWS.MSG", "Hello %TONAME\r\n");
  const BinaryResult run = RunOlvexBinary(tmp.path(), {"-T=John_Doe,2:280/5", "-M=NEWS", "-N", "-CC=3"},
                                          {{"OLVEX", tmp / "cfg"}, {"OLVEX_CLOCK", "2026-06-15 12:00:00"}});
  ASSERT_EQ(run.code, 0) << run.output;
  std::vector<std::string> copies;
  for (const auto& entry : std::filesystem::directory_iterator(tmp / "netmail")) {
    const std::string bytes = ReadBytes(entry.path());
    const std::optional<StoredMessageHeader> h = DecodeStoredHeader(AsBytes(bytes));
    ASSERT_TRUE(h) << entry.path();
    if (h->ToName() != "Archive") continue;
    EXPECT_EQ(h->Destination(), (NetAddress{2, 280, 7, 0}));
    EXPECT_EQ(h->Subject(), "Copy of Hello John Doe");
    copies.push_back(bytes.substr(kStoredHeaderSize));
  }
  ASSERT_EQ(copies.size(), 1u) << run.output;
  EXPECT_NE(copies[0].find("Copied for John Doe\r"), std::string::npos) << copies[0];
}

TEST_F(CarbonCopyEditorTest, NothingIsWrittenWithoutAChangeOrWithN) {
  ConfigBuilder& b = Config();
  b.OriginLine(7, "Line seven");
  StartWith();
  // Without a file and without a change, no file comes into being.
  Choose(3, 5);
  ExpectScreen(ListScreen());
  tmux->SendKeys({"Escape"});
  ExpectLocalMenu();
  EXPECT_FALSE(std::filesystem::exists(File()));

  // A stored origin line number stays what it is; N at the question writes nothing.
  CarbonCopyRecord echo;
  echo.toName = "Echo Copy";
  echo.type = kCcEchomail;
  echo.board = 9;
  echo.originLine = 7;
  std::vector<CarbonCopyRecord> records(20);
  records[0] = echo;
  Write(records);
  const std::string before = ReadBytes(File());
  Choose(3, 5);
  ExpectScreen(ListScreen({{1, "Echo Copy"}}));
  tmux->SendKeys({"Enter"});
  ExpectScreen(RecordScreen({"Echo Copy", "", "EchoMail", "    9", "N/A", "Line seven", "2:280/1", "None", ""},
                            "Name of Carbon Copy addressee", {{1, "Echo Copy"}}));
  tmux->SendKeys({"Escape"});
  ExpectScreen(ListScreen({{1, "Echo Copy"}}));
  tmux->SendKeys({"Escape"});  // unchanged: no question
  ExpectLocalMenu();
  Choose(3, 5);
  tmux->SendKeys({"Enter", "Enter"});
  Retype("Other Name", 9);
  ExpectAt(23, 6, "Other Name");
  tmux->SendKeys({"Escape"});
  ExpectScreen(ListScreen({{1, "Other Name"}}));
  tmux->SendKeys({"Escape"});
  ExpectText("Save changes (Y,n)");
  tmux->SendKeys({"n"});
  ExpectLocalMenu();
  LeaveUnchanged();
  EXPECT_EQ(ReadBytes(File()), before);
}

TEST_F(CarbonCopyEditorTest, AFailedWriteIsSaidAndLosesNothing) {
  Config();
  StartWithSmallFiles();  // OLVEX.CC has 6040 bytes
  Choose(3, 5);
  tmux->SendKeys({"Enter", "Enter"});
  tmux->SendText("Archive");
  tmux->SendKeys({"Enter"});
  ExpectAt(23, 6, "Archive");
  tmux->SendKeys({"Escape"});
  ExpectScreen(ListScreen({{1, "Archive"}}));
  tmux->SendKeys({"Escape"});
  ExpectText("Save changes (Y,n)");
  tmux->SendKeys({"y"});
  ExpectText("Could not write " + File());
  tmux->SendKeys({"Enter"});
  ExpectScreen(ListScreen({{1, "Archive"}}));  // still there, to try again or to drop
  tmux->SendKeys({"Escape"});
  ExpectText("Save changes (Y,n)");
  tmux->SendKeys({"n"});
  ExpectLocalMenu();
  LeaveUnchanged();
  EXPECT_EQ(DirectoryNames(tmp / "cfg"), (std::vector<std::string>{"Olvex.Cfg"}));
}

TEST_F(CarbonCopyEditorTest, AFileThatCannotBeReadIsNotEdited) {
  Config();
  StartWith();
  std::filesystem::create_directory(File());  // there, but no file to read
  Choose(3, 5);
  ExpectText("Could not read " + File());
  tmux->SendKeys({"Enter"});
  ExpectLocalMenu();
  LeaveUnchanged();
  EXPECT_TRUE(std::filesystem::is_directory(File()));
}

}  // namespace
}  // namespace olvex::test
