// The whole setup as text: olvexcfg --export and --import run as programs on the demo tree
// and on a tree with every field set, compared byte for byte; edits to the text reach the
// binary files; bad texts are refused with their line and nothing is written.
#include "setup/settings_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "compose/run.h"
#include "config/clock.h"
#include "config/config_file.h"
#include "export_fixture.h"
#include "support/tmux_session.h"

namespace olvex::test {
namespace {

// These two name the same moment and must be changed together: the program gets the first through
// OLVEX_CLOCK, the test's own calls use the second. The fourth value of kNow is the day of the
// week, 1 for Monday.
constexpr const char* kClock = "2026-06-15 12:00:00";
constexpr LocalTime kNow{2026, 6, 15, 1, 12, 0, 0};
const char* const kFiles[] = {"Olvex.Cfg", "OLVEX.NDE", "OLVEX.FLS", "OLVEX.ARE", "OLVEX.CC"};

// Exports read a configuration directory, imports write into the directory "imported", which
// starts empty. Both run the real program, so its arguments, exit codes and file writing are
// tested along with the text format.
class SettingsRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OLVEX_DRIVES maps drive C to tmp/drive, so these become directories of C for the program.
    for (const std::string& d : kExportDriveDirs) std::filesystem::create_directories(tmp / ("drive/" + d));
    std::filesystem::create_directories(tmp / "cfg");
    std::filesystem::create_directories(tmp / "imported");
  }
  // olvexcfg with its configuration directory cfgDir (in tmp), run from there.
  CommandResult Olvexcfg(const std::string& cfgDir, const std::vector<std::string>& args) {
    // The shell takes the directory as $0 and the program with its arguments as $@, so no path has
    // to be quoted into the script. With exec the program replaces the shell and the exit code is
    // its own; if cd fails, the program is not run.
    std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec \"$@\"", tmp / cfgDir, OLVEXCFG_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = {{"OLVEX", tmp / cfgDir}, {"OLVEX_DRIVES", "C=" + (tmp / "drive")}};
    // A test that clears the flag has the variable left out, so that the program uses the real
    // day.
    if (clock) env["OLVEX_CLOCK"] = kClock;
    return RunCommand(argv, env);
  }
  std::string Export(const std::string& cfgDir) {
    // A dash as the file name sends the text to standard output. A failed run is reported but does
    // not end the test; the caller gets whatever was written.
    const CommandResult r = Olvexcfg(cfgDir, {"--export", "-"});
    EXPECT_EQ(r.code, 0);
    return r.out;
  }
  // The exit code is handed back unchecked because some tests expect a refusal, which is 1.
  int Import(const std::string& text, const std::vector<std::string>& more = {}) {
    WriteBytes(tmp / "setup.txt", text);
    std::vector<std::string> args = {"--import", tmp / "setup.txt"};
    args.insert(args.end(), more.begin(), more.end());
    return Olvexcfg("imported", args).code;
  }
  // ASSERT leaves only this function, so a caller's loop goes on to the other files. Equal sizes
  // are settled first, which keeps the index valid in both strings, and the loop reports only the
  // first difference instead of printing binary data.
  void ExpectSameFile(const std::string& original, const std::string& imported) {
    const std::string a = ReadBytes(original), b = ReadBytes(imported);
    ASSERT_EQ(a.size(), b.size()) << imported;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) {
        ADD_FAILURE() << imported << " differs first at byte " << i;
        return;
      }
  }
  bool clock = true;
  TempDir tmp;
};

// Flow starts are day numbers: dividing the seconds by 86400 drops the time of day.
int64_t Today() { return ClockFromLocal(kNow).seconds / 86400; }

// The export fixture with everything else set that the text carries: every node flag (the
// unnamed bits too), every magic and area option, long node lists with every access, all
// carbon-copy types, and code page 437 and control bytes in texts.
void WriteEveryField(const std::string& cfgDir) {
  WriteExportConfiguration(cfgDir, Today());
  std::string cfgBytes = ReadBytes(cfgDir + "/Olvex.Cfg");
  // The pointer leads into the string's own buffer, so the edits below change cfgBytes in place.
  // It stays valid only while the string is not resized.
  auto* raw = reinterpret_cast<uint8_t*>(cfgBytes.data());
  EncodeFixed32(raw + cfg::kNewfileTimestamp, PackDosTime(LocalTime{2026, 6, 10, 3, 8, 30, 0}));
  raw[cfg::kMailerType] = 4;           // a type this text has only a number for, once
  raw[cfg::kMaxReportedFiles] = 250;
  // All 16 bits are set, so switches without a name have to come through too.
  EncodeFixed16(raw + cfg::kSwitches, 0xFFFF);
  // Byte 0x94 is ö in code page 437, 0x01 and 0x7F are control bytes, and the quotes are part of
  // the name. The export shows them as ö, ☺ and ⌂ and leaves the inner quotes unescaped.
  EncodeCounted(raw + cfg::kSysopName, 36, "J\x94rg \x01Sysop\x7F \"quoted\"");
  WriteBytes(cfgDir + "/Olvex.Cfg", cfgBytes);

  ComposeRun run;
  std::ostringstream out;
  run.screen = &out;
  run.clock = ClockFromLocal(kNow);  // the loader restarts flow counters that look wrong today
  NodeDatabase nodes;
  ParseNodeDatabase(run, AsBytes(ReadBytes(cfgDir + "/OLVEX.NDE")), nodes);
  NodeRecord all = ExportNode({2, 999, 1, 7}, "Every \xB0\xB1\xB2 Flag", "09AZ:_", "PASSWORD12345678901", 10, {}, "AREAFIX");
  all.SetFlags(0xFFFF);
  // Position 2 needs at least two nodes already in the list, and 2:999/1.7 has to sort between its
  // neighbours there.
  nodes.records.insert(nodes.records.begin() + 2, all);  // in address order, as loaded
  WriteBytes(cfgDir + "/OLVEX.NDE", EncodeNodeDatabase(nodes));

  MagicDatabase magics;
  ParseMagicDatabase(run, AsBytes(ReadBytes(cfgDir + "/OLVEX.FLS")), magics);
  MagicRecord m;
  m.SetMagicName("EVERYTHING");
  m.SetFileMask("*.*");
  m.SetDescription("All %1 options");
  m.SetDestination("C:\\FILES\\ALL\\");
  m.SetListFile("C:\\FILES\\ALL\\FILES.BBS");
  m.SetGroup('9');
  m.SetOnDays(0xFF);
  m.SetCommands("one;two;three");
  // This and several values below are the largest their field can hold: 255 for a byte, 0xFFFFFFFF
  // and 2147483647 for 32 bits without and with a sign, 65535 for 16 bits.
  m.SetKeepLatest(255);
  m.SetOptions(0xFF);
  m.SetLastScan(0xFFFFFFFF);
  // With a start of today the loader keeps the counter; if it restarted it, the kilobytes set
  // below would be lost.
  m.SetFlowStart(static_cast<int32_t>(Today()));
  m.SetFlowKBytes(2147483647);
  m.SetAreaNumber(65535);
  for (int16_t node = 1; node <= 40; ++node) m.nodes.push_back({2, 280, node, 0});
  magics.records.push_back(m);
  WriteBytes(cfgDir + "/OLVEX.FLS", EncodeMagicDatabase(magics));

  AreaDatabase areas;
  ParseAreaDatabase(run, AsBytes(ReadBytes(cfgDir + "/OLVEX.ARE")), areas);
  TicAreaRecord a;
  a.SetAreatag("EVERYOPTION");
  a.SetDescription("Long list \x01");
  a.SetGroup(' ');
  a.SetOptions(0xFF);
  a.SetOptions2(0xFF);
  a.SetLastScan(123456789);
  a.SetFlowStart(static_cast<int32_t>(Today()));
  // The count is signed, and its minus sign has to survive the text.
  a.SetFlowKBytes(-5);
  a.SetAreaNumber(300);
  for (int16_t node = 1; node <= 60; ++node)
    a.nodes.push_back({{3, 10, node, static_cast<int16_t>(node % 3)}, static_cast<uint8_t>(node % 4)});
  // 0xF3 is 243, and the export writes this access as that number rather than as letters such as
  // RS.
  a.nodes.push_back({{3, 11, 1, 0}, 0xF3});
  areas.records.push_back(a);
  WriteBytes(cfgDir + "/OLVEX.ARE", EncodeAreaDatabase(areas));

  // Only records 0, 6, 12 and 18 are filled. The empty ones between them check that a copy keeps
  // its place in the file.
  std::vector<CarbonCopyRecord> copies(kCarbonCopyCount);
  for (uint8_t type = 0; type < 4; ++type) {
    CarbonCopyRecord& c = copies[static_cast<size_t>(type) * 6];
    c.type = type;  // local, echomail, netmail and a value without a name
    c.toName = "Copy " + std::to_string(type);
    c.subject = "Subject \xAE" + std::to_string(type) + "\xAF";
    c.board = static_cast<uint16_t>(type * 100 + 1);
    c.address = {2, 280, static_cast<int16_t>(type), 1};
    c.originLine = static_cast<uint8_t>(type + 1);
    c.originAddress = static_cast<uint8_t>(type * 3);
    c.bannerFile = type == 3 ? "C:\\OLVEX\\BANNER.TXT" : "";
    // | binds tighter than the conditional, so the whole chain of flags belongs to the part after
    // the colon: type 2 gets all 16 bits, the others the named ones.
    c.attributes = type == 2 ? 0xFFFF : kCcCrash | kCcHold | kCcPrivate | kCcDirect | kCcImmediate | kCcKill;
  }
  WriteBytes(cfgDir + "/OLVEX.CC", EncodeCarbonCopyFile(copies));
}

TEST_F(SettingsRoundTripTest, EveryFieldSetComesBackByteForByte) {
  WriteEveryField(tmp / "cfg");
  const std::string text = Export("cfg");
  ASSERT_NE(text.find("\n[End]\n"), std::string::npos) << text;
  // The summary comes first as the Export menu writes it, in UTF-8.
  EXPECT_TRUE(text.starts_with(";Main\n;\n;Addresses and netmailboards\n")) << text.substr(0, 200);
  EXPECT_NE(text.find("└LogLevel         : Full logging"), std::string::npos);
  // The export ends its lines with a bare line feed, although the import also takes lines with a
  // carriage return.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("SysopName = \"Jörg ☺Sysop⌂ \"quoted\"\""), std::string::npos);
  EXPECT_NE(text.find("MailerType = Binkley"), std::string::npos);
  EXPECT_NE(text.find("Node = 3:11/1 243"), std::string::npos);

  ASSERT_EQ(Import(text), 0);
  for (const char* f : kFiles) ExpectSameFile(tmp / ("cfg/" + std::string(f)), tmp / ("imported/" + std::string(f)));
  // The second export must give the same text. Alone this would miss a field that the text leaves
  // out, which the comparison of the binary files catches.
  EXPECT_EQ(Export("imported"), text);
}

TEST_F(SettingsRoundTripTest, TheDemoTreeComesBackAsOlvexcfgLoadsIt) {
  clock = false;  // the demo's newfile timestamp is a week before the real day
  ASSERT_EQ(RunCommand({MAKE_DEMO_BINARY, tmp / "demo"}).code, 0);
  std::filesystem::rename(tmp / "demo/OLVEX.CFG", tmp / "demo/Olvex.Cfg");
  // The tree made by SetUp has to go first, since create_symlink fails on a name that exists.
  // Drive C is then the demo directory itself.
  std::filesystem::remove_all(tmp / "drive");
  std::filesystem::create_symlink(tmp / "demo", tmp / "drive");
  const std::string text = Export("demo");
  ASSERT_EQ(Import(text), 0);
  ExpectSameFile(tmp / "demo/Olvex.Cfg", tmp / "imported/Olvex.Cfg");
  ExpectSameFile(tmp / "demo/OLVEX.NDE", tmp / "imported/OLVEX.NDE");
  // The demo's area has no flow start: the loader starts its counter today, and the
  // text holds the area as loaded.
  ComposeRun run;
  std::ostringstream out;
  run.screen = &out;
  run.clock = ReadClock(SystemClock{});
  AreaDatabase areas;
  ParseAreaDatabase(run, AsBytes(ReadBytes(tmp / "demo/OLVEX.ARE")), areas);
  // The expected bytes come from loading the demo file and encoding it again, since the original
  // bytes lack the flow start.
  EXPECT_EQ(ReadBytes(tmp / "imported/OLVEX.ARE"), EncodeAreaDatabase(areas));
  // The demo has no magic names and no carbon copies: the files made hold none.
  EXPECT_EQ(ReadBytes(tmp / "imported/OLVEX.FLS"), std::string(1, '\xFE'));
  // Carbon copies that are not used are zero bytes, and the file keeps its full number of records
  // even when it holds none.
  EXPECT_EQ(ReadBytes(tmp / "imported/OLVEX.CC"), std::string(kCarbonCopyRecordSize * kCarbonCopyCount, '\0'));
  EXPECT_EQ(Export("imported"), text);
}

TEST_F(SettingsRoundTripTest, AnEditToTheTextShowsInTheBinary) {
  WriteEveryField(tmp / "cfg");
  std::string text = Export("cfg");
  // Only the first occurrence is changed. A missing text fails the test, but the ASSERT returns
  // from the lambda alone, so the import would still run on the unedited text.
  auto replace = [&text](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("BoardName = \"Olvex Test BBS\"", "BoardName = \"Renamed BBS\"");
  // The newline is part of the search, so the new line lands directly under the tag and inside
  // that area's section.
  replace("Tag = \"NODEDIFF\"\n", "Tag = \"NODEDIFF\"\nNode = 1:1/1 RS\n");
  ASSERT_EQ(Import(text), 0);

  // The temporary string lives until the end of the whole expression, so the pointer into it is
  // still valid while the name is decoded.
  EXPECT_EQ(DecodeCounted(reinterpret_cast<const uint8_t*>(ReadBytes(tmp / "imported/Olvex.Cfg").data()) + cfg::kBoardName, 45),
            "Renamed BBS");
  ComposeRun run;
  std::ostringstream out;
  run.screen = &out;
  run.clock = ClockFromLocal(kNow);
  AreaDatabase areas;
  ParseAreaDatabase(run, AsBytes(ReadBytes(tmp / "imported/OLVEX.ARE")), areas);
  ASSERT_FALSE(areas.records.empty());
  TicAreaRecord* nodediff = FindArea(areas, "NODEDIFF");
  ASSERT_NE(nodediff, nullptr);
  // Calling front() on an empty list is undefined, so the test stops here in that case.
  ASSERT_FALSE(nodediff->nodes.empty());
  EXPECT_EQ(nodediff->nodes.front().address, (NetAddress{1, 1, 1, 0}));  // the lowest address comes first
  EXPECT_EQ(nodediff->nodes.front().access, kAccessReceive | kAccessSend);
}

TEST_F(SettingsRoundTripTest, ExistingFilesAreReplacedOnlyWithForce) {
  WriteEveryField(tmp / "cfg");
  const std::string text = Export("cfg");
  // The file in the way has a lower-case name, so the import must find it regardless of case and,
  // with --force, replace it under that name.
  WriteBytes(tmp / "imported/olvex.nde", "old");
  EXPECT_EQ(Import(text), 1);
  EXPECT_EQ(ReadBytes(tmp / "imported/olvex.nde"), "old");
  // One existing file stops the whole import: the configuration, which was not there before, is
  // not written either.
  EXPECT_FALSE(std::filesystem::exists(tmp / "imported/Olvex.Cfg"));
  EXPECT_EQ(Import(text, {"--force"}), 0);
  ExpectSameFile(tmp / "cfg/OLVEX.NDE", tmp / "imported/olvex.nde");
  // The import must not leave its lock file behind.
  EXPECT_FALSE(std::filesystem::exists(tmp / "imported/Olvex.Lck"));
}

TEST_F(SettingsRoundTripTest, TheExportFileIsTheOwnersOnly) {
  WriteEveryField(tmp / "cfg");
  ASSERT_EQ(Olvexcfg("cfg", {"--export=" + (tmp / "setup.txt")}).code, 0);
  struct stat st;
  ASSERT_EQ(stat((tmp / "setup.txt").c_str(), &st), 0);
  // The mask drops the file type from the mode, leaving the permissions: 0600 is read and write
  // for the owner and nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadBytes(tmp / "setup.txt"), Export("cfg"));
}

// ---- bad texts --------------------------------------------------------------------------

struct BadText {
  const char* name;
  const char* find;     // the line changed (first occurrence)
  const char* replace;  // its new text; nullptr: the text ends 5 characters before that line's end
  // Only the start of the message is compared, so an entry may stop before a part that varies, as
  // "(first at line " does.
  const char* message;  // what the error says after "line N: "
  int lineOffset = 0;   // the error's line relative to the changed line
};

// GoogleTest finds this by the argument's type and prints the name instead of the bytes of the
// struct.
void PrintTo(const BadText& b, std::ostream* os) { *os << b.name; }

class BadSettingsTest : public SettingsRoundTripTest, public ::testing::WithParamInterface<BadText> {};

TEST_P(BadSettingsTest, IsRefusedWithItsLineAndNothingIsWritten) {
  const BadText& b = GetParam();
  WriteEveryField(tmp / "cfg");
  std::string text = Export("cfg");
  const size_t at = text.find(b.find);
  ASSERT_NE(at, std::string::npos) << b.find;
  // The line is the number of line feeds before the match plus one, taken before the text is
  // changed.
  const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(at), '\n')) + 1;
  // Without a replacement the text is cut inside the line: "[Area]" has 6 characters and keeps
  // only "[", and the Description line ends at "Weekly node".
  if (b.replace) text.replace(at, std::string(b.find).size(), b.replace);
  else text.resize(at + std::string(b.find).size() - 5);

  SetupTree tree;
  SettingsError error;
  ASSERT_FALSE(ParseSettingsText(text, tree, error));
  const std::string want = "line " + std::to_string(line + b.lineOffset) + ": " + b.message;
  EXPECT_TRUE(error.Message().starts_with(want)) << error.Message() << "\n" << want;

  // The parser was called directly above; here the program has to refuse the same text with exit
  // code 1 and create no file at all, not even a lock file.
  EXPECT_EQ(Import(text), 1);
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "imported"));
}

// Most entries change one line and expect the error there. The duplicate name is reported one line
// above its Name line, hence -1, and its lower-case spelling shows that magic names are compared
// without regard to case. The values sit just past their limits: 256 where 255 is the highest, and
// 21 characters where 20 fit.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadSettingsTest,
    ::testing::Values(
        BadText{"UnknownSection", "[LogFiles]", "[LogFile]", "unknown section [LogFile]"},
        BadText{"BadAddress", "Address = 2:281/3\n", "Address = 2:281\n",
                "Address: expected an address zone:net/node or zone:net/node.point, found 2:281"},
        BadText{"NumberOutOfRange", "KeepLatest = 3", "KeepLatest = 256",
                "KeepLatest: expected a number 0..255, found 256"},
        BadText{"DuplicateMagicName", "Name = \"INFO\"", "Name = \"nodediff\"",
                "magic name NODEDIFF is given twice (first at line ", -1},
        BadText{"Truncated", "[Area]", nullptr, "a section header must end with ]"},
        BadText{"TruncatedInAText", "Description = \"Weekly nodediff\"", nullptr,
                "Description: expected a text in double quotes, found \"Weekly node"},
        BadText{"TextTooLong", "Password = \"PW\"", "Password = \"ABCDEFGHIJKLMNOPQRSTU\"",
                "Password: expected at most 20 characters, found \"ABCDEFGHIJKLMNOPQRSTU\""},
        BadText{"UnknownKey", "DupeDays = 45", "DupDays = 45", "unknown key DupDays in this section"},
        BadText{"UnknownFlag", "Flags = SearchRequests NewFiles", "Flags = Search",
                "Flags: expected names of bits (SearchRequests, NewFiles, or BitN for an unnamed bit N below "
                "8), found Search"}));

TEST(SettingsTextTest, ATextCutAtASectionEndIsRefused) {
  SetupTree tree;
  SettingsError error;
  // The blank line counts, so the last line is the fifth, and that is where the missing [End] is
  // reported.
  EXPECT_FALSE(ParseSettingsText("[Configuration]\nBoardName = \"X\"\n\n[Node]\nAddress = 1:1/1\n", tree, error));
  EXPECT_EQ(error.Message(), "line 5: the text ends before [End]: it is cut short");
  EXPECT_FALSE(ParseSettingsText("[End]\n[Node]\n", tree, error));
  EXPECT_EQ(error.Message(), "line 2: nothing may follow [End]");
  // A missing line has no place of its own, so the error names the section's header.
  EXPECT_FALSE(ParseSettingsText("[Node]\nSysopName = \"x\"\n[End]\n", tree, error));
  EXPECT_EQ(error.Message(), "line 1: this section needs a Address line");
  // A raw tab is refused in a text, since control bytes are written as their code page 437
  // characters.
  EXPECT_FALSE(ParseSettingsText("[Configuration]\nBoardName = \"A\tB\"\n[End]\n", tree, error));
  EXPECT_EQ(error.Message(), "line 2: BoardName: expected UTF-8 text of code page 437 characters, found \"A\tB\"");
  EXPECT_TRUE(ParseSettingsText("[Configuration]\r\nBoardName = \"A\"\r\n[End]\r\n", tree, error)) << error.Message();
  EXPECT_EQ(tree.cfg.BoardName(), "A");
}

TEST(SettingsTextTest, EveryByteHasItsOwnCharacter) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Getting all 256 bytes back is only possible if no two of them share a character, so a text
  // stands for exactly one byte string.
  const std::string text = Cp437ScreenText(all);
  std::string back;
  ASSERT_TRUE(Cp437FromScreenText(text, back));
  EXPECT_EQ(back, all);
  // 0xC3 opens a two-byte sequence, and the second byte is not there.
  EXPECT_FALSE(Cp437FromScreenText("\xC3", back));          // cut short
  // These two bytes would decode to 0x20, a blank, which UTF-8 allows only as a single byte.
  EXPECT_FALSE(Cp437FromScreenText("\xC0\xA0", back));      // overlong
  EXPECT_FALSE(Cp437FromScreenText("\xE2\x82\xAC", back));  // the euro sign is not in code page 437
}

}  // namespace
}  // namespace olvex::test
