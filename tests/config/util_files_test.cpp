// Directory test, file tests, the file move and external programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/external.h"
#include "config/files.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/as_user.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;

// Drives the directory test, the file search, the file move and the start of external programs
// against real temporary directories, then checks return codes, message texts and what is left on
// disk. The move tests share one fixture whose run object carries the paths of the last move from
// MoveFile to MoveResultText, so a text that names a path belongs to the call just before it.
// External programs start only between a successful InitSwapping and EndSwapping.
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The stamps used here have even seconds, because the packed DOS form counts seconds in steps of
// two and would lose an odd one.
uint32_t Packed(int y, int mo, int d, int h, int mi, int s) {
  return PackDosTime({y, mo, d, 0, h, mi, s});
}

TEST(DirectoryExists, RulesOfTheDirectoryTest) {
  test::TempDir root;
  fs::create_directories(root / "FD/IN");
  test::WriteBytes(root / "FD/FILE.TXT", "x");
  // With this mapping C:\FD\IN leads to FD/IN below the temporary directory, while D: stays
  // unmapped.
  test::ScopedEnv drives("OLVEX_DRIVES", "C=" + root.path());
  const std::string unix = root.path() + "/FD/IN";
  // Staying below 60 leaves room for the slash of the second form of this path, so a long
  // temporary directory cannot push either form over the limit of 60 characters.
  ASSERT_LT(unix.size(), 60u);
  const std::string longPath = "C:\\" + std::string(58, 'A');  // 61 characters
  const std::string justShort = "C:\\" + std::string(57, 'A');  // 60 characters, missing
  // The path is an in-out argument. A missing directory still gets its separator, a bare drive and
  // an empty path stay as they are, and a path of 61 characters comes back empty.
  struct Case {
    std::string path;
    bool present;
    std::string after;
  } cases[] = {
      {"C:\\FD\\IN", true, "C:\\FD\\IN\\"},
      {"C:\\FD\\IN\\", true, "C:\\FD\\IN\\"},
      {"c:\\fd\\in", true, "c:\\fd\\in\\"},  // names match without regard to case
      {"C:", true, "C:"},
      {"C:\\", true, "C:\\"},
      {"D:", false, "D:"},  // an unmapped drive names nothing
      {"D:\\FD", false, "D:\\FD\\"},
      {"C:\\FD\\OUT", false, "C:\\FD\\OUT\\"},
      {"", true, ""},
      {longPath, false, ""},
      {justShort, false, justShort + "\\"},
      {unix, true, unix + "/"},
      {unix + "/", true, unix + "/"},
      {root.path() + "/fd/nothere", false, root.path() + "/fd/nothere/"},
      {"/", true, "/"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    // DirectoryExists changes its argument, so each case works on a copy.
    std::string p = c.path;
    EXPECT_EQ(DirectoryExists(p), c.present);
    EXPECT_EQ(p, c.after);
  }
}

TEST(FileTests, SearchWithoutRegardToCase) {
  test::TempDir dir;
  test::WriteBytes(dir / "a.tic", "1");
  test::WriteBytes(dir / "B.TIC", "2");
  test::WriteBytes(dir / "c.txt", "3");
  test::WriteBytes(dir / ".hidden.tic", "4");
  fs::create_directory(dir / "sub");
  EXPECT_TRUE(FileExists(dir / "A.TIC"));
  EXPECT_TRUE(FileExists(dir / "sub"));
  EXPECT_FALSE(FileExists(dir / "d.tic"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(CountFiles(dir / "*.TIC"), 3);  // all attributes: the dot file counts
  // The five are a.tic, B.TIC, c.txt, .hidden.tic and sub: directories count, and so does a name
  // without a dot.
  EXPECT_EQ(CountFiles(dir / "*.*"), 5);
  EXPECT_EQ(CountFiles(dir / "*.zip"), 0);
  EXPECT_TRUE(FileInDirectory(dir / "*.*", "B.TIC"));
  EXPECT_TRUE(FileInDirectory(dir / "*.TIC", "A.TIC"));
  EXPECT_FALSE(FileInDirectory(dir / "*.TIC", "C.TXT"));  // not matched by the mask
  // The whole name must match; "a" is only the beginning of a.tic.
  EXPECT_FALSE(FileInDirectory(dir / "*.*", "a"));
}

class MoveFileTest : public ::testing::Test {
 protected:
  // Must stay declared before in and out, whose initializers read it.
  test::TempDir root;
  olvex::ConfigRun run;
  // Ends in a slash so that a file name can be appended directly; some tests pass root / "in"
  // instead, to show that MoveFile takes both forms.
  std::string in = root / "in/";
  std::string out = root / "out/";
  void SetUp() override {
    fs::create_directory(in);
    fs::create_directory(out);
  }
};

TEST_F(MoveFileTest, RenamesOnOneFileSystem) {
  test::WriteBytes(in + "A.ZIP", "payload");
  // Read before the move: a rename keeps the inode number, a copy to a new file would have
  // another.
  const ino_t inode = InodeOf(in + "A.ZIP");
  EXPECT_EQ(MoveFile(run, root / "out", root / "in", "A.ZIP", false), 0);
  EXPECT_FALSE(fs::exists(in + "A.ZIP"));
  EXPECT_EQ(test::ReadBytes(out + "A.ZIP"), "payload");
  EXPECT_EQ(InodeOf(out + "A.ZIP"), inode);  // renamed, not copied
}

TEST_F(MoveFileTest, KeepSourceCopiesWithTheTimeStamp) {
  test::WriteBytes(in + "A.ZIP", "payload");
  const uint32_t stamp = Packed(2001, 2, 3, 4, 5, 6);
  // An old, fixed time makes a copy that merely got the current time fail the comparison below.
  ASSERT_TRUE(SetFileTime(in + "A.ZIP", stamp));
  EXPECT_EQ(MoveFile(run, out, in, "A.ZIP", true), 0);
  EXPECT_EQ(test::ReadBytes(in + "A.ZIP"), "payload");
  EXPECT_EQ(test::ReadBytes(out + "A.ZIP"), "payload");
  uint32_t got = 0;
  ASSERT_TRUE(GetFileTime(out + "A.ZIP", got));
  EXPECT_EQ(got, stamp);
}

TEST_F(MoveFileTest, CopiesAcrossFileSystems) {
  const std::string shm = "/dev/shm";
  // On a single file system a plain rename would succeed and the copying branch would go untested.
  if (!fs::is_directory(shm) || SameFileSystem(shm, root.path()))
    GTEST_SKIP() << "no second file system beside " << root.path();
  // mkdtemp replaces the six X in place, so tmpl is the directory's real name from here on.
  std::string tmpl = shm + "/olvex-move-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  // Serves as a scope guard: the deleter removes the directory tree, not the string, even when a
  // failed ASSERT returns early. The error_code form keeps remove_all from throwing inside a
  // destructor.
  std::unique_ptr<std::string, void (*)(std::string*)> cleanup(&tmpl, [](std::string* p) {
    std::error_code ec;
    fs::remove_all(*p, ec);
  });
  // 20000 bytes are two blocks of 8192 and a rest of 3616, so full and partial blocks are both
  // copied; the marked first and last bytes reveal a lost or shifted end.
  std::string big(20000, 'z');  // more than two blocks of 8192
  big[0] = 'a';
  big[19999] = 'q';
  test::WriteBytes(in + "BIG.ARC", big);
  const uint32_t stamp = Packed(1995, 7, 8, 9, 10, 12);
  ASSERT_TRUE(SetFileTime(in + "BIG.ARC", stamp));
  EXPECT_EQ(MoveFile(run, tmpl, in, "BIG.ARC", false), 0);
  EXPECT_FALSE(fs::exists(in + "BIG.ARC"));
  EXPECT_EQ(test::ReadBytes(tmpl + "/BIG.ARC"), big);
  uint32_t got = 0;
  ASSERT_TRUE(GetFileTime(tmpl + "/BIG.ARC", got));
  EXPECT_EQ(got, stamp);
}

TEST_F(MoveFileTest, ExistingTargetStaysAndSoDoesTheSource) {
  test::WriteBytes(in + "A.ZIP", "new");
  test::WriteBytes(out + "a.zip", "old");  // same name in other case
  // An existing target is refused alike for a move and for a copy, and neither file is touched.
  for (bool keep : {false, true}) {
    EXPECT_EQ(MoveFile(run, out, in, "A.ZIP", keep), 253);
    EXPECT_EQ(test::ReadBytes(in + "A.ZIP"), "new");
    EXPECT_EQ(test::ReadBytes(out + "a.zip"), "old");
  }
  EXPECT_EQ(MoveResultText(run, 253), in + "A.ZIP exists in " + out);
}

TEST_F(MoveFileTest, ResultCodesAndTexts) {
  test::WriteBytes(in + "A.ZIP", "x");
  const std::string missing = root / "nodir";
  EXPECT_EQ(MoveFile(run, missing, in, "A.ZIP", false), 255);
  EXPECT_EQ(MoveResultText(run, 255), missing + " does not exist");
  // The same directory is now missing on the source side, which has a code of its own, 254 instead
  // of 255.
  EXPECT_EQ(MoveFile(run, out, missing, "A.ZIP", false), 254);
  EXPECT_EQ(MoveResultText(run, 254), missing + " does not exist");
  EXPECT_EQ(MoveFile(run, "", in, "A.ZIP", false), 248);
  EXPECT_EQ(MoveResultText(run, 248), "No destination path given");
  EXPECT_EQ(MoveFile(run, out, in, "B.ZIP", false), 251);
  EXPECT_EQ(MoveResultText(run, 251), in + "B.ZIP does not exist");
  // One directory written two ways: nothing to do.
  EXPECT_EQ(MoveFile(run, root / "in", in, "A.ZIP", false), 0);
  // The file must survive: deleting the source after such a move would destroy the only copy.
  EXPECT_TRUE(fs::exists(in + "A.ZIP"));
  EXPECT_EQ(MoveResultText(run, 249), "Not enough free space on destination drive");
  EXPECT_EQ(MoveResultText(run, 7), "Unknown");
}

TEST_F(MoveFileTest, UnreadableSourceIsNotCopied) {
  test::WriteBytes(in + "A.ZIP", "secret");
  // Mode 0 does not stop root from reading, hence the switch to an unprivileged user below.
  ASSERT_EQ(chmod((in + "A.ZIP").c_str(), 0), 0);
  // Opens the directories to everyone, so that only the mode of the file itself can make the copy
  // fail.
  for (const std::string& d : {root.path(), in, out}) ASSERT_EQ(chmod(d.c_str(), 0777), 0);
  const bool ok = test::AsUnprivileged([&] {
    if (access((in + "A.ZIP").c_str(), R_OK) == 0) return false;  // would prove nothing
    return MoveFile(run, out, in, "A.ZIP", true) == 250 &&
           MoveResultText(run, 250) == "Could not open " + in + "A.ZIP" &&
           !fs::exists(out + "A.ZIP");
  });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(fs::exists(in + "A.ZIP"));
  EXPECT_FALSE(fs::exists(out + "A.ZIP"));
}

TEST_F(MoveFileTest, DosFormPathsThroughTheDriveMap) {
  test::ScopedEnv drives("OLVEX_DRIVES", "C=" + root.path());
  test::WriteBytes(in + "FILE.TXT", "dos");
  EXPECT_EQ(MoveFile(run, "C:\\OUT", "C:\\IN\\", "FILE.TXT", false), 0);
  EXPECT_EQ(test::ReadBytes(out + "FILE.TXT"), "dos");
  // The recorded paths keep the DOS form, with the missing backslash added, and not the Unix path
  // they are mapped to.
  EXPECT_EQ(run.lastMove.destinationFile, "C:\\OUT\\FILE.TXT");
  EXPECT_EQ(run.lastMove.sourceFile, "C:\\IN\\FILE.TXT");
  EXPECT_EQ(MoveResultText(run, 252), "Could not move C:\\IN\\FILE.TXT to C:\\OUT\\FILE.TXT");
}

TEST(Swapping, ExternalProgramsNeedPreparedSwapping) {
  test::TempDir dir;
  olvex::ConfigRun run;
  const std::string marker = dir / "ran";
  // Before InitSwapping the call returns 1 and starts nothing; the absent marker file proves it.
  EXPECT_EQ(RunExternal(run, "/bin/sh", {"-c", "touch '" + marker + "'"}), 1);
  EXPECT_FALSE(fs::exists(marker));

  const std::string swap = dir / "Olvexswp.$$$";
  // A size of zero, an empty name and a directory that does not exist are each refused, and none
  // of them sets swapReady.
  EXPECT_FALSE(InitSwapping(run, 0, swap));
  EXPECT_FALSE(InitSwapping(run, 4096, ""));
  EXPECT_FALSE(InitSwapping(run, 4096, dir / "nodir/Olvexswp.$$$"));
  EXPECT_FALSE(run.swapReady);
  ASSERT_TRUE(InitSwapping(run, 4096, swap));
  EXPECT_TRUE(run.swapReady);
  EXPECT_TRUE(fs::exists(swap));
  EXPECT_FALSE(InitSwapping(run, 4096, swap));  // already prepared

  // The return value only tells that the program ran; its own exit code goes to lastExitCode.
  EXPECT_EQ(RunExternal(run, "/bin/sh", {"-c", "exit 3"}), 0);
  EXPECT_EQ(run.lastExitCode, 3);
  // The shell takes the first argument after the command text as $0, which hands over the marker
  // path without quoting it inside the command.
  EXPECT_EQ(RunExternal(run, "sh", {"-c", "touch \"$0\"", marker}), 0);  // found along PATH
  EXPECT_EQ(run.lastExitCode, 0);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_NE(RunExternal(run, "olvex-no-such-program", {}), 0);

  EndSwapping(run);
  EXPECT_FALSE(run.swapReady);
  EXPECT_FALSE(fs::exists(swap));
}

TEST(Swapping, TooLittleSpaceFails) {
  test::TempDir dir;
  olvex::ConfigRun run;
  const int64_t free = FreeSpaceOf(dir.path());
  ASSERT_GT(free, 0);
  // Asking for 1 GiB more than was measured keeps the request too large even if some space is
  // freed in between.
  EXPECT_FALSE(InitSwapping(run, free + (int64_t{1} << 30), dir / "Olvexswp.$$$"));
  EXPECT_FALSE(fs::exists(dir / "Olvexswp.$$$"));
}

}  // namespace
}  // namespace olvex
