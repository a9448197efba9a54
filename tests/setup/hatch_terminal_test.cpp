// The hatch dialog in the real olvexcfg (tmux): a file hatched into an area with a node
// served by attach, a node with ZIC archives and a node that only sends. The dialog's
// screens, the hatch node list and its edge cases.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

#include "config/address.h"
#include "config/external.h"
#include "config/files.h"
#include "config/text.h"
#include "databases/databases.h"
#include "olvexcfg_fixture.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/attaches.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"

namespace olvex::test {
namespace {

const std::string kOutbound = "c/FD/TICOUT/", kNetmail = "c/FD/NETMAIL/", kArea = "c/FILES/NODEDIFF/";
const std::string kDescription = "Nodelist difference for day 23";

// What a hatch left behind: the files of the outbound, the members of its ZIC archives and
// the attaches, with every name the counter made (TIC and ZIC names) and every time of the
// moment (Path lines, message identities) put in words, so that two hatches of the same file
// at different moments compare equal.
struct Hatched {
  std::vector<std::string> outbound;                  // name, then the contents (TIC files)
  std::map<std::string, std::vector<std::string>> archives;  // name: members with contents
  std::vector<std::string> attaches;                  // every field of every attach
};

std::string Normalized(std::string text, const std::map<std::string, std::string>& names) {
  for (const auto& [name, word] : names)
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), word);
  text = std::regex_replace(text, std::regex("(Path \\S+) \\d+ \\w{3} \\w{3} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4} GMT"),
                            "$1 <now> GMT");
  return std::regex_replace(text, std::regex("(\x01MSGID: \\S+) [0-9A-Fa-f]{8}"), "$1 <serial>");
}

Hatched CollectHatched(const std::string& root) {
  Hatched h;
  std::vector<std::string> files = DirectoryNames(root + kOutbound);
  std::sort(files.begin(), files.end());
  std::map<std::string, std::vector<std::string>> members;
  std::vector<std::string> tics, zics;
  for (const std::string& f : files) {
    const std::string ext = f.substr(f.size() - 4);
    if (ext == ".zic") {
      zics.push_back(f);
      const CommandResult list = RunCommand({"unzip", "-Z1", root + kOutbound + f});
      EXPECT_EQ(list.code, 0) << f;
      for (const std::string& m : Lines(list.out)) {
        members[f].push_back(m);
        if (m.ends_with(".tic")) tics.push_back(m);
      }
    }
    if (ext == ".tic") tics.push_back(f);
  }
  // The counter counts up, so names sort in the order in which they were made.
  std::sort(tics.begin(), tics.end());
  std::map<std::string, std::string> names;
  for (size_t i = 0; i < tics.size(); ++i) names[tics[i]] = "<tic " + std::to_string(i + 1) + ">";
  for (size_t i = 0; i < zics.size(); ++i) names[zics[i]] = "<zic " + std::to_string(i + 1) + ">";

  for (const std::string& f : files) {
    h.outbound.push_back(Normalized(f, names));
    if (f.ends_with(".tic")) h.outbound.push_back(Normalized(ReadBytes(root + kOutbound + f), names));
  }
  for (const auto& [zic, list] : members)
    for (const std::string& m : list)
      h.archives[Normalized(zic, names)].push_back(
          Normalized(m, names) + ":\n" + Normalized(RunCommand({"unzip", "-p", root + kOutbound + zic, m}).out, names));
  for (const Attach& a : ReadAttaches(root + kNetmail))
    h.attaches.push_back(std::to_string(a.number) + " from " + a.from + " to " + a.to + " at " +
                         AddressText(a.destination, true) + " from " + AddressText(a.origin, true) + " attribute " +
                         std::to_string(a.attribute) + " subject " + Normalized(a.subject, names) + "\n" +
                         Normalized(a.text, names));
  return h;
}

class HatchTerminalTest : public OlvexcfgTest {
 protected:
  void SetUp() override {
    OlvexcfgTest::SetUp();
    if (IsSkipped()) return;
    for (const std::string& d : {kOutbound, kNetmail, kArea, std::string("c/FILES/OTHER/"), std::string("work/")})
      std::filesystem::create_directories(tmp / d);
    ConfigBuilder b(tmp / "cfg");
    // A recent newfile timestamp, which the loader leaves as it is: the configuration is
    // unchanged unless something changes it.
    b.Basics().Address(2, {2, 280, 1, 5}, 2).FileBaseType(1).NewfileTimestamp(PackDosTime({2026, 6, 14, 0, 12, 0, 0}));
    b.NetmailPath("C:\\FD\\NETMAIL\\").OutboundPath("C:\\FD\\TICOUT\\");
    b.Write("Olvex.Cfg");

    NodeDatabase nodes;
    nodes.records.push_back(Node({2, 280, 5, 0}, "Bob Node", "BOBPW", {}));
    nodes.records.push_back(Node({2, 280, 6, 0}, "Zic Node", "ZICPW", {kNodeZic}));
    nodes.records.push_back(Node({2, 280, 7, 0}, "Sender Only", "SENDPW", {}));
    nodes.records.push_back(Node({2, 290, 1, 0}, "Other Node", "OTHERPW", {}));
    WriteBytes(tmp / "cfg/OLVEX.NDE", EncodeNodeDatabase(nodes));

    AreaDatabase areas;
    areas.records.push_back(Area("NODEDIFF", "Weekly nodediff", 'A', "C:\\FILES\\NODEDIFF\\",
                                 {{{2, 280, 5, 0}, kAccessSend},
                                  {{2, 280, 6, 0}, kAccessSend | kAccessReceive},
                                  {{2, 280, 7, 0}, kAccessReceive}}));
    areas.records.push_back(Area("OTHER", "Other files", 'B', "C:\\FILES\\OTHER\\", {{{2, 290, 1, 0}, kAccessSend}}));
    WriteBytes(tmp / "cfg/OLVEX.ARE", EncodeAreaDatabase(areas));

    WriteBytes(tmp / (kArea + "NODEDIFF.A23"), std::string(3000, 'n'));
    ASSERT_TRUE(SetFileTime(tmp / (kArea + "NODEDIFF.A23"), PackDosTime({2026, 6, 12, 5, 9, 30, 10})));
    WriteBytes(tmp / (kArea + "FILES.BBS"), "NODEDIFF.A23 " + kDescription + "\r\n");
  }

  static NodeRecord Node(const NetAddress& a, const std::string& sysop, const std::string& pw,
                         std::initializer_list<int> flags) {
    NodeRecord n;
    n.SetAddress(a);
    n.SetSysopName(sysop);
    n.SetPassword(pw);
    for (int f : flags) n.SetFlag(f, true);
    return n;
  }
  static TicAreaRecord Area(const std::string& tag, const std::string& desc, char group, const std::string& dest,
                            std::vector<AreaNodeEntry> nodes) {
    TicAreaRecord a;
    a.SetAreatag(tag);
    a.SetDescription(desc);
    a.SetGroup(group);
    a.SetDestination(dest);
    a.SetListFile(dest + "FILES.BBS");
    a.nodes = std::move(nodes);
    return a;
  }
  void StartHatch(const std::vector<std::string>& args = {"-H"}) {
    TmuxSession::Options options;
    options.cwd = tmp / "work";
    options.env.emplace("OLVEX_DRIVES", "C=" + tmp / "c");
    Start(args, options);
  }

  // The dialog over the start screen: labels, ">>>", the values given by row.
  static TextScreen Dialog(const std::map<int, std::string>& values, const std::string& status,
                           const std::string& bar = "") {
    TextScreen s = StartScreen(status, kBanner, bar);
    s.Box(2, 6, 78, 19);
    const std::pair<int, const char*> labels[] = {{7, "Areatag"},         {8, "Source path"}, {9, "File name"},
                                                  {10, "Description"},     {11, "Origin address"},
                                                  {12, "Replaces"},        {13, "Nodes"},      {18, "Go"}};
    for (const auto& [row, label] : labels) {
      std::string l = label;
      l.resize(15, ' ');
      s.Put(4, row, l + ":");
    }
    s.Put(21, 18, ">>>");
    for (const auto& [row, value] : values) s.Put(row == 14 || row == 15 ? 18 : 21, row, value);
    return s;
  }
  void Down(int times) {
    for (int i = 0; i < times; ++i) tmux->SendKeys({"Down"});
  }
  void Up(int times) {
    for (int i = 0; i < times; ++i) tmux->SendKeys({"Up"});
  }
  void HatchInTheDialog();
  // From field 3: NODEDIFF.A23 (the second file), then the address chooser of field 5,
  // left with the key given.
  void ChooseFileThenOrigin(const std::string& key) {
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("NODEDIFF.A23  " + kDescription));
    tmux->SendKeys({"Down", "Enter"});
    Down(2);
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("Press space to choose Address"));
    tmux->SendKeys({key});
  }
  std::map<std::string, std::string> Env() const {
    return {{"OLVEX_DRIVES", "C=" + tmp / "c"}, {"OLVEX", tmp / "cfg"}, {"OLVEX_CLOCK", "2026-06-15 12:00:00"}};
  }
};

// The TIC file the hatch of NODEDIFF.A23 gives a 4D node with its password: the file's
// CRC and its date in seconds (local time taken as it is), the moment of the Path line in
// words.
std::string ExpectedTic(const std::string& password) {
  const std::string contents(3000, 'n');
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08lX",
                crc32(0, reinterpret_cast<const Bytef*>(contents.data()), static_cast<uInt>(contents.size())));
  using namespace std::chrono;
  const int64_t date = sys_days{year{2026} / 6 / 12}.time_since_epoch().count() * 86400 + 9 * 3600 + 30 * 60 + 10;
  return "Area NODEDIFF\r\nOrigin 2:280/1\r\nFrom 2:280/1\r\nFile NODEDIFF.A23\r\nDesc " + kDescription +
         "\r\nCRC " + crc + "\r\nDate " + std::to_string(date) +
         "\r\nCreated by Olvex 2.22g1 on Linux, a file manager for FidoNet nodes\r\nPath 2:280/1 <now> GMT\r\nPw " +
         password + "\r\n";
}

// olvexcfg -H: the area, the file, the origin, Go, Esc (which packs the ZIC archive and
// ends the program).
void HatchTerminalTest::HatchInTheDialog() {
  StartHatch();
  ExpectScreen(Dialog({}, "Areatag of file area"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Choose area to hatch file(s) in..."));
  tmux->SendKeys({"Enter"});
  Down(2);
  ChooseFileThenOrigin("Space");
  ExpectScreen(Dialog({{7, "NODEDIFF"}, {8, "C:\\FILES\\NODEDIFF\\"}, {9, "NODEDIFF.A23"}, {10, kDescription},
                       {11, "2:280/1"}, {13, "2:280/5(S) 6(RS) 7(R)"}},
                      "Origin address to use in tick control file"));
  Down(3);
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("NODEDIFF.A23 hatched in NODEDIFF: sent to 2 nodes"));
  tmux->SendKeys({"Enter"});
  // The dialog again (the Go field's help), then Esc, which packs and ends the program: the
  // wait is for what stands before the key, never for a screen that the key takes away.
  ASSERT_TRUE(tmux->WaitForText("Create file attaches"));
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(), 0);
  ExpectTerminalRestored();
}

// A TIC and an attach of the file and the TIC for 2:280/5; an archive of the file and its
// TIC, in one attach, for the ZIC node; nothing for the node that only sends into the area.
TEST_F(HatchTerminalTest, TheFileGoesToTheAreasNodesByAttachAndByZicArchive) {
  HatchInTheDialog();
  const Hatched h = CollectHatched(tmp / "");
  EXPECT_EQ(h.outbound, (std::vector<std::string>{"<zic 1>", "<tic 1>", ExpectedTic("BOBPW")}));
  const std::map<std::string, std::vector<std::string>> archives = {
      {"<zic 1>", {"<tic 2>:\n" + ExpectedTic("ZICPW"), "NODEDIFF.A23:\n" + std::string(3000, 'n')}}};
  EXPECT_EQ(h.archives, archives);
  ASSERT_EQ(h.attaches.size(), 2u);
  const std::string kludges = "\n\x01INTL 2:280/5 2:280/1\r\x01PID: Olvex 2.22g1\r\x01MSGID: 2:280/1 <serial>\r";
  EXPECT_NE(h.attaches[0].find(" from John Sysop to Bob Node at 2:280/5 from 2:280/1 attribute 400 subject "
                               "C:\\FILES\\NODEDIFF\\NODEDIFF.A23 C:\\FD\\TICOUT\\<tic 1>" + kludges),
            std::string::npos)
      << h.attaches[0];
  EXPECT_NE(h.attaches[1].find(" from John Sysop to Zic Node at 2:280/6 from 2:280/1 attribute 400 subject "
                               "C:\\FD\\TICOUT\\<zic 1>\n\x01INTL 2:280/6 2:280/1\r"),
            std::string::npos)
      << h.attaches[1];
}

// The same file hatched by olvex -H (-SM: from where it is) from an empty outbound and
// netmail folder gives the same TIC files, attaches and archive, but for the names the
// counter makes and the moment.
TEST_F(HatchTerminalTest, TheDialogWritesWhatOlvexHWritesForTheSameFile) {
  HatchInTheDialog();
  const Hatched dialog = CollectHatched(tmp / "");
  // The same file through olvex -H, from an empty outbound and netmail folder.
  std::filesystem::rename(tmp / kOutbound, tmp / "dialog-outbound");
  std::filesystem::rename(tmp / kNetmail, tmp / "dialog-netmail");
  std::filesystem::create_directories(tmp / kOutbound);
  std::filesystem::create_directories(tmp / kNetmail);
  WriteBytes(tmp / "c/HATCH.TXT", "Area NODEDIFF\r\nFile C:\\FILES\\NODEDIFF\\NODEDIFF.A23\r\nDesc " + kDescription +
                                      "\r\nOrigin 2:280/1\r\n");
  const BinaryResult h = RunOlvexBinary(tmp / "work", {"-H=C:\\HATCH.TXT", "-SM"}, Env());
  ASSERT_EQ(h.code, 0) << h.output;
  const Hatched processor = CollectHatched(tmp / "");
  EXPECT_EQ(dialog.outbound, processor.outbound);
  EXPECT_EQ(dialog.archives, processor.archives);
  EXPECT_EQ(dialog.attaches, processor.attaches);
}

// From the menu: another area brings its own nodes; a changed source path is listed; the
// hatch node list keeps its changes; Go does nothing without an origin; Go twice sends two
// TIC files; a node without the Send mark and a node taken off the list get nothing.
TEST_F(HatchTerminalTest, TheHatchNodeListAndGoFromTheMenu) {
  WriteBytes(tmp / "c/FILES/OTHER/OTHER.ZIP", "other");
  const std::string areasBefore = ReadBytes(tmp / "cfg/OLVEX.ARE");
  StartHatch({});
  ExpectScreen(StartScreen());
  OpenEntry(4, 4);
  ExpectScreen(Dialog({}, "Areatag of file area", kBar));
  tmux->SendKeys({"Enter"});
  TextScreen areas = Dialog({}, "Choose area to hatch file(s) in...", kBar);
  areas.Box(10, 4, 70, 20).Put(57, 4, "Areas (   2)");
  areas.Put(11, 5, "A " + Padded("NODEDIFF", 21) + "Weekly nodediff");
  areas.Put(11, 6, "B " + Padded("OTHER", 21) + "Other files");
  ExpectScreen(areas);
  tmux->SendKeys({"Down", "Enter"});
  ExpectScreen(Dialog({{7, "OTHER"}, {8, "C:\\FILES\\OTHER\\"}, {13, "2:290/1(S)"}}, "Areatag of file area", kBar));

  // The source path of another directory: its files are listed (FILES.BBS first).
  tmux->SendKeys({"Down", "Enter"});
  for (int i = 0; i < 15; ++i) tmux->SendKeys({"DC"});
  tmux->SendText("C:\\FILES\\NODEDIFF\\");
  tmux->SendKeys({"Enter", "Down", "Enter"});
  // Descriptions still come from the area's list file, which does not name the file.
  ASSERT_TRUE(tmux->WaitForText(" NODEDIFF.A23 "));
  tmux->SendKeys({"Escape"});  // any key takes the current file
  ASSERT_TRUE(tmux->WaitForText("File name      : FILES.BBS"));

  // The area NODEDIFF: the file is dropped, the nodes are the area's.
  tmux->SendKeys({"Up", "Up", "Enter"});
  ASSERT_TRUE(tmux->WaitForText("Choose area to hatch file(s) in..."));
  tmux->SendKeys({"Enter"});
  ExpectScreen(Dialog({{7, "NODEDIFF"}, {8, "C:\\FILES\\NODEDIFF\\"}, {13, "2:280/5(S) 6(RS) 7(R)"}},
                      "Areatag of file area", kBar));
  // 2:280/5 taken off the list; entering Nodes again shows the list as it was left.
  Down(6);
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Ins=Add nodes | Del=Delete | Esc=Leave"));
  tmux->SendKeys({"DC"});
  ASSERT_TRUE(Escape("2:280/6(RS)"));
  ASSERT_TRUE(tmux->WaitForText("Nodes          : 2:280/6(RS) 7(R)"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Ins=Add nodes | Del=Delete | Esc=Leave"));
  ASSERT_TRUE(Escape("2:280/6(RS)"));

  // The file, then Go without an origin: the chooser left with Enter gives the zero address.
  Up(4);
  ChooseFileThenOrigin("Enter");
  ASSERT_TRUE(tmux->WaitForText("Origin address : 0:0/0"));
  Down(3);
  tmux->SendKeys({"Enter"});
  // With the origin: Go twice.
  Up(3);
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("Press space to choose Address"));
  tmux->SendKeys({"Space"});
  ASSERT_TRUE(tmux->WaitForText("Origin address : 2:280/1"));
  Down(3);
  for (int go = 0; go < 2; ++go) {  // each Go says what it sent
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("NODEDIFF.A23 hatched in NODEDIFF: sent to 1 node"));
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitForText("Create file attaches"));
  }
  tmux->SendKeys({"Escape"});  // the dialog closes: the menu is what to wait for
  ExpectScreen(WithMenu(kMenus[3], "Hatch files"));

  const Hatched h = CollectHatched(tmp / "");
  ASSERT_EQ(h.outbound, std::vector<std::string>{"<zic 1>"});
  ASSERT_EQ(h.archives.size(), 1u);
  std::vector<std::string> members = h.archives.begin()->second;
  std::sort(members.begin(), members.end());  // "<tic 1>", "<tic 2>", "NODEDIFF.A23"
  ASSERT_EQ(members.size(), 3u);
  EXPECT_TRUE(members[0].starts_with("<tic 1>:\nArea NODEDIFF\r\n")) << members[0];
  EXPECT_TRUE(members[1].starts_with("<tic 2>:\nArea NODEDIFF\r\n")) << members[1];
  EXPECT_EQ(members[2], "NODEDIFF.A23:\n" + std::string(3000, 'n'));
  ASSERT_EQ(h.attaches.size(), 1u);
  EXPECT_NE(h.attaches[0].find(" to Zic Node at 2:280/6 "), std::string::npos) << h.attaches[0];
  EXPECT_EQ(ReadBytes(tmp / "cfg/OLVEX.ARE"), areasBefore);  // the dialog changed only its copies
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(tmux->WaitForText("Definitions of net items"));
  tmux->SendKeys({"Escape"});
  EXPECT_EQ(tmux->WaitForExit(), 0);  // no save question
}

}  // namespace
}  // namespace olvex::test
