// ZIC packing through the real Info-ZIP zip, read back with the real unzip; zip missing or
// failing, in a child process whose PATH is its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "config/address.h"
#include "config/external.h"
#include "config/files.h"
#include "config/text.h"
#include "filemgr/outbound.h"
#include "outbound_fixture.h"
#include "platform/process.h"

namespace olvex::test {
namespace {

bool HaveZip() { return !FindOnPath("zip").empty() && !FindOnPath("unzip").empty(); }

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The member names `unzip -l` lists, sorted.
std::vector<std::string> ListArchive(const std::string& archive) {
  std::vector<std::string> names;
  FILE* p = popen(("unzip -l " + ShellQuote(archive)).c_str(), "r");
  if (!p) return names;
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  size_t nameColumn = std::string::npos;
  int rules = 0;
  for (const std::string& line : SplitTextLines(out)) {
    if (nameColumn == std::string::npos) nameColumn = line.find("Name");
    if (line.rfind("---", 0) == 0) {
      ++rules;
    } else if (rules == 1 && nameColumn != std::string::npos && line.size() > nameColumn) {
      names.push_back(line.substr(nameColumn));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ZicTest : public OutboundTest {
 protected:
  void SetUp() override {
    OutboundTest::SetUp();
    ASSERT_TRUE(InitSwapping(run, 4096, tmp / "Olvexswp.$$$"));
  }
  void TearDown() override { EndSwapping(run); }

  // Two hatched files for a ZIC node 2:280/3 and a plain node 2:280/4; returns the names
  // of the TIC files made for the ZIC node, the second file's first.
  std::vector<std::string> QueueTwoFiles(FileSender& sender) {
    AddNode({2, 280, 3, 0}, "Zic Node", "A", {kNodeZic});
    AddNode({2, 280, 4, 0}, "Plain Node", "B");
    const TicAreaRecord area = Area("AREA", {{{2, 280, 3, 0}, kAccessSend}, {{2, 280, 4, 0}, kAccessSend}});
    TicInfo info;
    info.area = "AREA";
    SendFileToAreaNodes(run, sender, area, AddFile("first.zip", "one"), info);
    SendFileToAreaNodes(run, sender, area, AddFile("second.zip", "two"), info);
    std::filesystem::remove_all(Netmail());  // the plain node's attaches are not looked at here
    std::filesystem::create_directories(Netmail());
    std::vector<std::string> tics;
    for (const ZicCell& c : nodes.records[0].zicList)
      if (c.deleteAfterPacking) tics.push_back(NameAfterLastSeparator(c.path));
    return tics;
  }
  // Runs the packing in a child whose PATH is path; screen output goes to tmp/screen.
  void PackWithPath(FileSender& sender, const std::string& path) {
    EXPECT_EXIT(
        {
          setenv("PATH", path.c_str(), 1);
          std::ofstream out(tmp / "screen", std::ios::binary);
          run.screen = &out;
          PackZicFiles(run, sender);
          out.close();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
  std::vector<std::string> Subjects() {
    std::vector<std::string> s;
    for (const Attach& a : Attaches()) s.push_back(a.subject);
    return s;
  }
};

TEST_F(ZicTest, NodeWithTwoHatchedFilesGetsOneArchiveAndOneAttach) {
  if (!HaveZip()) GTEST_SKIP() << "Info-ZIP zip and unzip are not on PATH";
  FileSender sender(run, nodes);
  const std::vector<std::string> tics = QueueTwoFiles(sender);
  ASSERT_EQ(tics.size(), 2u);
  PackZicFiles(run, sender);

  const std::vector<std::string> archives = OutboundNames("zic");
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_EQ(archives[0].substr(0, 2), "ox");
  const std::string archive = Outbound() + archives[0];
  EXPECT_EQ(ListArchive(archive), Sorted({"first.zip", "second.zip", tics[0], tics[1]}));
  // The TIC files are in the archive and nowhere else; the plain node's stay.
  for (const std::string& t : tics) EXPECT_FALSE(std::filesystem::exists(Outbound() + t)) << t;
  EXPECT_EQ(OutboundNames("tic").size(), 2u);
  EXPECT_TRUE(nodes.records[0].zicList.empty());

  const std::vector<Attach> attaches = Attaches();
  ASSERT_EQ(attaches.size(), 1u);
  EXPECT_EQ(attaches[0].subject, archive);
  EXPECT_EQ(AddressText(attaches[0].destination, true), "2:280/3");
  EXPECT_EQ(attaches[0].attribute, 256 + 128 + 16);
  EXPECT_NE(screen.str().find("\xFE Archiving files for 2:280/3...\n" + std::string(79, '-') + "\n" +
                              std::string(79, '-') + "\n"),
            std::string::npos);
}

TEST_F(ZicTest, WithoutZipEveryQueuedFileGoesAsItsOwnAttach) {
  FileSender sender(run, nodes);
  const std::vector<std::string> tics = QueueTwoFiles(sender);
  std::filesystem::create_directories(tmp / "nobin");
  PackWithPath(sender, tmp / "nobin");

  EXPECT_TRUE(OutboundNames("zic").empty());
  // The queue from its head: the second file's TIC, the second file, the first's.
  EXPECT_EQ(Subjects(), (std::vector<std::string>{Outbound() + tics[0], Files() + "second.zip",
                                                  Outbound() + tics[1], Files() + "first.zip"}));
  for (const std::string& t : tics) EXPECT_TRUE(std::filesystem::exists(Outbound() + t)) << t;
  const std::string shown = ReadBytes(tmp / "screen");
  EXPECT_NE(shown.find("\xFE Could not execute zip (Error 2)\n\xFE Sending file as normal attach\n"),
            std::string::npos);
  // No run was started, so no closing rule.
  EXPECT_TRUE(shown.ends_with("attach\n\xFE Writing message to: Zic Node at 2:280/3\n")) << shown;
  size_t logged = 0;
  for (size_t p = Log().find("Could not execute zip"); p != std::string::npos;
       p = Log().find("Could not execute zip", p + 1))
    ++logged;
  EXPECT_EQ(logged, 4u);
}

TEST_F(ZicTest, WithoutPreparedSwappingNothingRuns) {
  FileSender sender(run, nodes);
  QueueTwoFiles(sender);
  EndSwapping(run);
  PackZicFiles(run, sender);
  EXPECT_TRUE(OutboundNames("zic").empty());
  EXPECT_EQ(Attaches().size(), 4u);
  EXPECT_NE(screen.str().find(" (Error 1)\n"), std::string::npos);
}

TEST_F(ZicTest, FileThatZipCannotAddTravelsAloneAndTheRestIsArchived) {
  if (!HaveZip()) GTEST_SKIP() << "Info-ZIP zip and unzip are not on PATH";
  // A zip that refuses second.zip and hands everything else to the real one.
  std::filesystem::create_directories(tmp / "bin");
  WriteBytes(tmp / "bin/zip", "#!/bin/sh\ncase \"$4\" in *second.zip) exit 18;; esac\nexec " +
                                  FindOnPath("zip") + " \"$@\"\n");
  chmod((tmp / "bin/zip").c_str(), 0755);
  FileSender sender(run, nodes);
  const std::vector<std::string> tics = QueueTwoFiles(sender);
  PackWithPath(sender, tmp / "bin");

  const std::vector<std::string> archives = OutboundNames("zic");
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_EQ(ListArchive(Outbound() + archives[0]), Sorted({"first.zip", tics[0], tics[1]}));
  EXPECT_EQ(Subjects(), (std::vector<std::string>{Files() + "second.zip", Outbound() + archives[0]}));
  EXPECT_NE(Log().find("Could not add " + Files() + "second.zip to ZICfile for 2:280/3 PkZip Error 18"),
            std::string::npos);
  EXPECT_NE(ReadBytes(tmp / "screen").find("\xFE PkZip reports error 18\n\xFE Sending file as normal attach\n"),
            std::string::npos);
}

TEST_F(ZicTest, ArchiveThatGotNothingIsNotSent) {
  std::filesystem::create_directories(tmp / "bin");
  WriteBytes(tmp / "bin/zip", "#!/bin/sh\nexit 12\n");
  chmod((tmp / "bin/zip").c_str(), 0755);
  FileSender sender(run, nodes);
  const std::vector<std::string> tics = QueueTwoFiles(sender);
  PackWithPath(sender, tmp / "bin");
  EXPECT_EQ(Subjects(), (std::vector<std::string>{Outbound() + tics[0], Files() + "second.zip",
                                                  Outbound() + tics[1], Files() + "first.zip"}));
  for (const std::string& t : tics) EXPECT_TRUE(std::filesystem::exists(Outbound() + t)) << t;
  // The last run was started: the closing rule follows the last attach.
  EXPECT_TRUE(ReadBytes(tmp / "screen").ends_with("Zic Node at 2:280/3\n" + std::string(79, '-') + "\n"));
}

TEST_F(ZicTest, ArchiveNamesSkipNamesPresentInAnyCase) {
  if (!HaveZip()) GTEST_SKIP() << "Info-ZIP zip and unzip are not on PATH";
  FileSender sender(run, nodes);
  QueueTwoFiles(sender);
  // The names the packing tries first, for the next few seconds.
  const uint32_t start = TicCounterStart(run);
  for (uint32_t c = start; c < start + 16 * 5; ++c) WriteBytes(Outbound() + UpperCase(ZicFileName(c)), "old");
  PackZicFiles(run, sender);
  const std::vector<std::string> ours = OutboundNames("zic");  // lower case: ours
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ListArchive(Outbound() + ours[0]).size(), 4u);
  EXPECT_EQ(ReadBytes(Outbound() + UpperCase(ZicFileName(start))), "old");
}

TEST(ZicNames, LowerCaseFromTheCounter) { EXPECT_EQ(ZicFileName(0x4F2A11BCu), "ox2a11bc.zic"); }

}  // namespace
}  // namespace olvex::test
