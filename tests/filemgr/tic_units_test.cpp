// The TIC unit around the toss: what the outbound cleaning keeps for a unit still to be
// finished and for the ZIC queue, a file whose path no attach subject can carry, and a list
// that cannot be written (the TIC stays, the run ends with error 2, the next run finishes).
#include <gtest/gtest.h>

#include <filesystem>

#include "config/output.h"
#include "filemgr/outbound.h"
#include "filemgr/tic_in.h"
#include "tic_in_fixture.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

TEST_F(TicInTest, CleaningKeepsFilesAQueueOrAnInboundTicStillNames) {
  PutInbound("abc.tic", HelloTic().Set("File", "passed.zip").Text());
  WriteBytes(Cfg("Olvex.Zqu"), "2:280/3 1 " + Outbound() + "tk000001.tic\r\n2:280/3 0 " + Outbound() + "Queued.Zip\r\n");
  for (const char* n : {"PASSED.ZIP", "tk000001.tic", "Queued.Zip", "passed.zip.old", "orphan.tic"})
    WriteBytes(Outbound() + n, "x");
  CleanOutbound(run);
  // A name a TIC gives is matched whole, whatever its case; a queue line as a subject is.
  EXPECT_EQ(DirectoryNames(Outbound()), (std::vector<std::string>{"PASSED.ZIP", "Queued.Zip", "tk000001.tic"}));
}

TEST_F(TicInTest, AFileNoAttachSubjectCanNameIsListedAndLoggedForTheNode) {
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  AddTestArea().SetListFile(Dest() + "FILES.BBS");
  // A destination may have 60 characters, a file name more: together longer than a subject.
  const std::string name(72 - Dest().size(), 'n');
  PutInbound(name, kHello);
  PutInbound("abc.tic", HelloTic().Set("File", name).Text());
  WriteDatabases();
  ASSERT_EQ(RunEndCode([&] { ProcessTicFiles(run); }), -1);

  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(Dest() + name), kHello);
  EXPECT_EQ(ReadBytes(Dest() + "FILES.BBS"), name + " [00] A test file\r\n");  // the whole name
  EXPECT_TRUE(Attaches().empty());
  EXPECT_TRUE(OutboundNames("tic").empty());
  EXPECT_TRUE(Contains(Log(), Dest() + name + " cannot be named in a file attach; it is not sent to 2:280/3 (TESTAREA)"))
      << Log();
}

TEST_F(TicInTest, AListThatCannotBeWrittenKeepsTheTicAndEndsTheRunAtLogLevelZero) {
  SetLogLevel(0);
  run.cfg.SetByte(cfg::kFileBaseType, 1);
  TicAreaRecord& a = AddTestArea({kAreaSaveInfo});
  a.SetListFile(Files() + "lists/FILES.BBS");  // a directory that is not there yet
  PutHello(HelloTic());
  WriteDatabases();
  EXPECT_EQ(RunEndCode([&] { ProcessTicFiles(run); }), 2);
  EXPECT_TRUE(Contains(screen.str(), "Could not write " + Files() + "lists/FILES.BBS")) << screen.str();
  EXPECT_TRUE(Contains(Log(), "Could not write " + Files() + "lists/FILES.BBS")) << Log();
  EXPECT_TRUE(Contains(Log(), "The TIC files of 1 accepted files stay in the inbound for the next run")) << Log();
  // The file is placed and sent; its TIC, record and dupe key wait for the list.
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{"abc.tic"});
  EXPECT_EQ(ReadBytes(Dest() + "hello.txt"), kHello);
  const size_t sent = Attaches().size();
  EXPECT_GT(sent, 0u);
  EXPECT_TRUE(ReadTicks(Cfg("Olvex.TCI")).empty());
  EXPECT_TRUE(ReadDupeKeys(Cfg("OLVEX.DUP")).empty());

  // With the directory there, the next run finishes the unit: listed, recorded, sent again.
  fs::create_directories(Files() + "lists");
  EXPECT_EQ(RunEndCode([&] { ProcessTicFiles(run); }), -1);
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(Files() + "lists/FILES.BBS"), "hello.txt    [00] A test file\r\n");
  EXPECT_EQ(ReadTicks(Cfg("Olvex.TCI")).size(), 1u);
  EXPECT_EQ(ReadDupeKeys(Cfg("OLVEX.DUP")), std::vector<uint32_t>{AreaKey(kHello, "TESTAREA")});
  EXPECT_EQ(Attaches().size(), 2 * sent);

  // The same TIC once more, without its file: the unit is done (its dupe key is kept), so
  // the TIC just goes, as that of a run that stopped before it could remove it would.
  SetLogLevel(1);
  PutInbound("abd.tic", HelloTic().Text());
  EXPECT_EQ(RunEndCode([&] { ProcessTicFiles(run); }), -1);
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{});
  EXPECT_EQ(Attaches().size(), 2 * sent);
  EXPECT_EQ(ReadTicks(Cfg("Olvex.TCI")).size(), 1u);
  EXPECT_TRUE(Contains(Log(), Dest() + "hello.txt was placed and recorded by an earlier run")) << Log();
}

TEST_F(TicInTest, AResumedUnitWithoutACrcInItsTicIsNotFound) {
  AddTestArea();
  WriteBytes(Dest() + "hello.txt", kHello);  // as if placed, but nothing proves it was this file
  PutInbound("abc.tic", HelloTic().Remove("Crc").Text());
  WriteDatabases();
  ProcessTicFiles(run);
  EXPECT_EQ(DirectoryNames(Inbound()), std::vector<std::string>{"abc.BAD"});
  EXPECT_TRUE(Contains(Log(), Inbound() + "HELLO.TXT not found")) << Log();
  EXPECT_TRUE(Attaches().empty());
}

}  // namespace
}  // namespace olvex::test
