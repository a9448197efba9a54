// Directory search, file operations, atomic rewrites, open files and byte-range locks.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/dostime.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using test::DirectoryNames;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// Gathers a search into a map keyed by name, so a test compares the whole result at once whatever
// order the directory delivers. A name delivered twice would collapse into one entry here.
std::map<std::string, uint8_t> Listing(const std::string& pathAndMask, uint8_t attrs) {
  std::map<std::string, uint8_t> out;
  for (const auto& e : ListDirectory(pathAndMask, attrs)) out[e.name] = e.attr;
  return out;
}

class DirSearchTest : public ::testing::Test {
 protected:
  // Five files and two directories, differing in case, size, leading dot and write permission, so
  // that a mask and an attribute set can be told apart by what they leave out.
  void SetUp() override {
    WriteBytes(t / "a.msg", "12345");
    WriteBytes(t / "B.MSG", "");
    WriteBytes(t / ".hidden.msg", "h");
    WriteBytes(t / "ro.msg", "r");
    // Taking away the owner's write permission is what the searches below see as kAttrReadOnly.
    fs::permissions(t / "ro.msg", fs::perms::owner_read | fs::perms::group_read);
    WriteBytes(t / "readme.txt", "t");
    fs::create_directories(t / "dir.msg");
    fs::create_directories(t / ".git");
  }
  TempDir t;
};

TEST_F(DirSearchTest, NormalFilesAlwaysOthersOnlyWhenAsked) {
  // The mask is in upper case while most of the matching names are not, so these searches also
  // depend on matching without regard to case.
  const std::string mask = t / "*.MSG";
  using M = std::map<std::string, uint8_t>;
  // Asked for nothing special, the search still returns the read-only file: only the hidden file
  // and the directory have to be asked for.
  EXPECT_EQ(Listing(mask, 0),
            (M{{"a.msg", kAttrArchive}, {"B.MSG", kAttrArchive}, {"ro.msg", kAttrArchive | kAttrReadOnly}}));
  EXPECT_EQ(Listing(mask, kAttrHidden),
            (M{{"a.msg", kAttrArchive},
               {"B.MSG", kAttrArchive},
               {".hidden.msg", kAttrArchive | kAttrHidden},
               {"ro.msg", kAttrArchive | kAttrReadOnly}}));
  EXPECT_EQ(Listing(mask, kAttrDirectory),
            (M{{"a.msg", kAttrArchive},
               {"B.MSG", kAttrArchive},
               {"dir.msg", kAttrDirectory},
               {"ro.msg", kAttrArchive | kAttrReadOnly}}));
  // Every attribute: dot files and directories, never "." or "..".
  const auto all = Listing(t / "*.*", kAttrAll);
  // The five files and two directories of SetUp; "." and ".." would make it nine.
  EXPECT_EQ(all.size(), 7u);
  EXPECT_EQ(all.count("."), 0u);
  EXPECT_EQ(all.count(".."), 0u);
  // A leading dot alone makes an entry hidden, and a directory carries no archive bit as files do.
  EXPECT_EQ(all.at(".git"), kAttrDirectory | kAttrHidden);
  EXPECT_EQ(Listing(t / "*", kAttrAll).size(), 7u);
}

TEST_F(DirSearchTest, EntryFieldsAndFirstNext) {
  // The fourth value is the weekday counted from Sunday, here 2 for a Tuesday. The seconds are
  // even because a packed DOS time keeps them in steps of two.
  const LocalTime when{1993, 1, 5, 2, 13, 45, 30};
  ASSERT_TRUE(SetFileTime(t / "a.msg", PackDosTime(when)));
  DirSearch search;
  DirEntry e;
  // A mask without wildcards is a search for one name, still matched in any case.
  ASSERT_TRUE(search.First(t / "A.MSG", 0, e));
  EXPECT_EQ(e.name, "a.msg");
  EXPECT_EQ(e.size, 5);
  EXPECT_EQ(e.time, PackDosTime(when));
  EXPECT_FALSE(search.Next(e));
  EXPECT_FALSE(search.Next(e));  // stays at the end
  // First starts over.
  ASSERT_TRUE(search.First(t / "readme.*", 0, e));
  EXPECT_EQ(e.name, "readme.txt");
}

TEST_F(DirSearchTest, ForEachNameGivesTheNamesOfASearchOfEveryKind) {
  // A fifo and a link to nothing are the awkward kinds of entry: however ListDirectory treats them
  // under kAttrAll, ForEachName has to agree.
  ASSERT_EQ(mkfifo((t / "pipe.msg").c_str(), 0600), 0);
  fs::create_symlink(t / "gone", t / "dangling.msg");
  fs::create_directories(t / "c/FD/In");
  WriteBytes(t / "c/FD/In/Tk4f2a10.TIC", "tic");
  // The slash binds tighter than the plus, so this is "C=" followed by the path of the directory
  // c.
  ScopedEnv drives("OLVEX_DRIVES", "C=" + t / "c");
  const std::string dosMask = "c:\\fd\\in\\*.tic";
  for (const std::string& mask :
       {t / "*.MSG", t / "*.*", t / "*", t / "A.MSG", t / "readme.*", dosMask}) {
    std::vector<std::string> names, searched;
    EXPECT_TRUE(ForEachName(mask, [&](std::string_view n) { names.emplace_back(n); })) << mask;
    for (const DirEntry& e : ListDirectory(mask, kAttrAll)) searched.push_back(e.name);
    // Neither function promises an order here, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::sort(searched.begin(), searched.end());
    EXPECT_EQ(names, searched) << mask;
    // Two empty lists would compare equal, so each mask must also have found something.
    EXPECT_FALSE(names.empty()) << mask;
  }
  int calls = 0;
  // Counts across all three failing searches: a search that returns false must not have called
  // back even once.
  auto count = [&](std::string_view) { ++calls; };
  EXPECT_FALSE(ForEachName(t / "missing/*.*", count));
  EXPECT_FALSE(ForEachName("E:\\FD\\*.*", count));  // an unmapped drive
  EXPECT_FALSE(ForEachName(t / "", count));           // no mask
  EXPECT_EQ(calls, 0);
}

TEST_F(DirSearchTest, DosFormThroughDrivesAndMissingDirectories) {
  fs::create_directories(t / "c/FD/In");
  WriteBytes(t / "c/FD/In/Tk4f2a10.TIC", "tic");
  ScopedEnv drives("OLVEX_DRIVES", "C=" + t / "c");
  EXPECT_EQ(Listing("c:\\fd\\in\\*.tic", 0).count("Tk4f2a10.TIC"), 1u);
  // Without a trailing backslash the last part is the mask, not a directory to enter: this looks
  // in FD for an entry called IN and finds the directory itself.
  EXPECT_EQ(Listing("C:\\FD\\IN", kAttrDirectory).count("In"), 1u);
  EXPECT_TRUE(ListDirectory("C:\\FD\\OUT\\*.*", kAttrAll).empty());
  EXPECT_TRUE(ListDirectory("E:\\FD\\IN\\*.*", kAttrAll).empty());
  EXPECT_TRUE(ListDirectory("C:\\FD\\IN\\", kAttrAll).empty());  // no mask: nothing
}

TEST(DirSearch, SpecialFilesOnlyAsSystemEntries) {
  TempDir t;
  WriteBytes(t / "a.pkt", "");
  ASSERT_EQ(mkfifo((t / "pipe.pkt").c_str(), 0600), 0);  // opening it would block
  using M = std::map<std::string, uint8_t>;
  // Asking for hidden entries and directories is not enough to see the fifo; it comes with
  // kAttrAll below, marked as a system entry.
  EXPECT_EQ(Listing(t / "*.pkt", kAttrHidden | kAttrDirectory), (M{{"a.pkt", kAttrArchive}}));
  EXPECT_EQ(Listing(t / "*.pkt", kAttrAll), (M{{"a.pkt", kAttrArchive}, {"pipe.pkt", kAttrSystem}}));
}

TEST(DirSearch, BareMaskSearchesCurrentDirectory) {
  TempDir t;
  WriteBytes(t / "x.pkt", "");
  test::ScopedCwd cwd(t.path());
  EXPECT_EQ(Listing("*.PKT", 0).count("x.pkt"), 1u);
}

TEST(DirectoryLookup, NamesCaseInsensitivelyExactFirst) {
  TempDir tmp;
  fs::create_directories(tmp / "area/Sub");
  WriteBytes(tmp / "area/DOOM.ZIP", "12345");
  WriteBytes(tmp / "area/quake.zip", "q");
  // Two names that differ only in case need a case-sensitive file system. For "BOTH.TXT" neither
  // is exact, and "Both.TXT" wins because 'B' sorts before 'b'.
  WriteBytes(tmp / "area/Both.TXT", "upper");
  WriteBytes(tmp / "area/both.txt", "lower");
  // Lies one level above the looked-up directory, so "../OUTSIDE.TXT" and "D:OUTSIDE.TXT" point at
  // something real. Their misses below show that anything but a plain name is refused, not merely
  // absent.
  WriteBytes(tmp / "OUTSIDE.TXT", "o");
  ScopedEnv drives("OLVEX_DRIVES", "D=" + tmp.path());
  // The directory itself is given through a drive letter and in another case, so it has to be
  // resolved before any name in it can be found.
  DirectoryLookup lookup("D:\\AREA\\");
  const std::pair<const char*, const char*> cases[] = {
      {"DOOM.ZIP", "DOOM.ZIP"}, {"doom.zip", "DOOM.ZIP"}, {"QUAKE.ZIP", "quake.zip"},
      {"both.txt", "both.txt"},   // its own case wins
      {"BOTH.TXT", "Both.TXT"},   // else the smallest name
      {"sub", "Sub"},             // directories are found too
      {"NONE.ZIP", nullptr}, {"../OUTSIDE.TXT", nullptr}, {"..", nullptr}, {"", nullptr},
      {"D:OUTSIDE.TXT", nullptr},
  };
  for (const auto& [name, found] : cases) {
    DirEntry e;
    // Stops the test on a wrong result, so that e.name is read only after a find that was expected
    // and did happen.
    ASSERT_EQ(lookup.Find(name, e), found != nullptr) << name;
    if (found) {
      EXPECT_EQ(e.name, found) << name;
    }
  }
  DirEntry e;
  ASSERT_TRUE(lookup.Find("Doom.Zip", e));
  EXPECT_EQ(e.size, 5);
  EXPECT_EQ(e.attr & kAttrDirectory, 0);
  ASSERT_TRUE(lookup.Find("SUB", e));
  EXPECT_NE(e.attr & kAttrDirectory, 0);
  // A lookup on a missing directory can still be constructed; the failure shows in Find.
  EXPECT_FALSE(DirectoryLookup(tmp / "missing/").Find("DOOM.ZIP", e));
}

TEST(FileOps, TimeInfoCreateTruncateRemove) {
  TempDir t;
  const std::string f = t / "File.Dat";
  EXPECT_FALSE(PathExists(f));
  ASSERT_TRUE(CreateEmptyFile(f));
  EXPECT_TRUE(PathExists(t / "file.dat"));
  EXPECT_FALSE(IsDirectory(f));
  EXPECT_TRUE(IsDirectory(t.path()));

  WriteBytes(f, "0123456789");
  ASSERT_TRUE(TruncateFile(t / "FILE.DAT", 4));
  EXPECT_EQ(ReadBytes(f), "0123");
  // On an existing file this empties it: the four bytes left by the truncation are gone
  // afterwards.
  ASSERT_TRUE(CreateEmptyFile(f));
  EXPECT_EQ(ReadBytes(f), "");

  // An even number of seconds survives the round trip: 58 is stored as 29 steps of two and comes
  // back as 58. An odd one would lose a second.
  const uint32_t packed = PackDosTime({2001, 9, 30, 0, 23, 59, 58});
  ASSERT_TRUE(SetFileTime(t / "FILE.DAT", packed));
  uint32_t got = 0;
  ASSERT_TRUE(GetFileTime(f, got));
  EXPECT_EQ(got, packed);
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  // Checks the time with stat as well, so that SetFileTime and GetFileTime cannot agree with each
  // other on a wrong conversion.
  EXPECT_EQ(st.st_mtime, FromLocalTime({2001, 9, 30, 0, 23, 59, 58}));

  DirEntry e;
  ASSERT_TRUE(GetFileInfo(t / "file.dat", e));
  EXPECT_EQ(e.name, "File.Dat");  // as on disk
  EXPECT_EQ(e.time, packed);
  EXPECT_FALSE(GetFileInfo(t / "none", e));

  EXPECT_TRUE(RemoveFile(t / "FILE.DAT"));
  EXPECT_FALSE(PathExists(f));
  EXPECT_FALSE(RemoveFile(f));
  ASSERT_TRUE(MakeDirectory(t / "New"));
  EXPECT_TRUE(IsDirectory(t / "NEW"));
  EXPECT_FALSE(MakeDirectory(t / "new"));  // exists in another case
}

TEST(FileOps, RenameNoReplaceNeverReplaces) {
  TempDir t;
  WriteBytes(t / "from", "source");
  WriteBytes(t / "To", "target");
  // On a case-sensitive file system the kernel itself would accept "to" beside "To", so the
  // refusal has to come from a search for other spellings.
  EXPECT_FALSE(RenameNoReplace(t / "from", t / "to"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadBytes(t / "from"), "source");
  EXPECT_EQ(ReadBytes(t / "To"), "target");
  // The source is found in any case, while a free target name is taken exactly as given.
  EXPECT_TRUE(RenameNoReplace(t / "FROM", t / "moved"));
  EXPECT_FALSE(fs::exists(t / "from"));
  EXPECT_EQ(ReadBytes(t / "moved"), "source");
  EXPECT_FALSE(RenameNoReplace(t / "missing", t / "other"));

  // The target "to" is resolved to the existing "To", which keeps its spelling and gets the new
  // contents. Otherwise the directory would end up with both names.
  EXPECT_TRUE(ReplaceFile(t / "moved", t / "to"));
  EXPECT_EQ(DirectoryNames(t.path()), std::vector<std::string>{"To"});
  EXPECT_EQ(ReadBytes(t / "To"), "source");
}

TEST(FileOps, LinkNoReplaceGivesASecondNameAndIsLinkOfKnowsIt) {
  TempDir t;
  fs::create_directory(t / "dest");
  WriteBytes(t / "file", "source");
  WriteBytes(t / "dest/Taken", "theirs");
  EXPECT_FALSE(LinkNoReplace(t / "file", t / "dest/taken"));  // taken in another case
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadBytes(t / "dest/Taken"), "theirs");
  // A hard link: the source is found under another spelling, and the new name refers to the same
  // file, not to a copy.
  ASSERT_TRUE(LinkNoReplace(t / "FILE", t / "dest/File"));
  EXPECT_EQ(ReadBytes(t / "file"), "source");  // both names stand
  EXPECT_EQ(ReadBytes(t / "dest/File"), "source");

  EXPECT_TRUE(IsLinkOf(t / "dest", "File", t / "file"));
  EXPECT_FALSE(IsLinkOf(t / "dest", "FILE", t / "file"));    // only in exactly its case
  EXPECT_FALSE(IsLinkOf(t / "dest", "Taken", t / "file"));   // another file
  EXPECT_FALSE(IsLinkOf(t / "dest", "../file", t / "file"));  // no plain name
  fs::create_symlink(t / "file", t / "dest/pointer");
  EXPECT_FALSE(IsLinkOf(t / "dest", "pointer", t / "file"));  // links are not followed
  // The same bytes in a file of its own: IsLinkOf goes by the identity of the file, so equal
  // contents do not count.
  fs::copy_file(t / "file", t / "dest/copy");
  EXPECT_FALSE(IsLinkOf(t / "dest", "copy", t / "file"));
}

TEST(FileOps, CopyFileBlocksCopiesWholeAndNeverReplaces) {
  TempDir t;
  // 16484 bytes, no multiple of 8192, so a copy in blocks of that size has a short one at the end.
  std::string data(8192 * 2 + 100, '\0');
  // The term i * 7 repeats every 256 bytes, which would make all stretches of 8192 bytes alike.
  // Adding i / 8192 sets them apart: bytes 0, 8192 and 16384 are 0, 1 and 2, so a block that is
  // repeated or out of order shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 8192);
  WriteBytes(t / "src", data);
  ASSERT_TRUE(CopyFileBlocks(t / "SRC", t / "dst"));
  EXPECT_EQ(ReadBytes(t / "dst"), data);
  EXPECT_EQ(ReadBytes(t / "src"), data);

  WriteBytes(t / "old", "keep");
  EXPECT_FALSE(CopyFileBlocks(t / "src", t / "old"));
  EXPECT_EQ(ReadBytes(t / "old"), "keep");
  // The source has to be opened before the target is created, or a failed copy would leave an
  // empty file behind.
  EXPECT_FALSE(CopyFileBlocks(t / "missing", t / "new"));
  EXPECT_FALSE(fs::exists(t / "new"));

  WriteBytes(t / "empty", "");
  ASSERT_TRUE(CopyFileBlocks(t / "empty", t / "empty2"));
  EXPECT_EQ(fs::file_size(t / "empty2"), 0u);
}

TEST(FileOps, WriteFileAtomicReplacesAndLeavesNoTemporary) {
  TempDir t;
  const std::string f = t / "OLVEX.CFG";
  // The length is passed because of the zero byte inside: without it the string would end after
  // "new". All 8 bytes must reach the file.
  ASSERT_TRUE(WriteFileAtomic(f, std::string("new\0file", 8)));
  EXPECT_EQ(ReadBytes(f), std::string("new\0file", 8));
  // Mode 0640, set between the two writes: the rewrite has to carry the permissions of the old
  // file over to the new contents.
  fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WriteFileAtomic(t / "olvex.cfg", "second"));  // found case-insensitively
  EXPECT_EQ(ReadBytes(f), "second");
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(DirectoryNames(t.path()), std::vector<std::string>{"OLVEX.CFG"});

  // A rewrite that cannot be completed leaves what was there and no temporary.
  fs::create_directories(t / "Dir/inner");
  // A directory with something in it cannot be replaced by a file, so this fails after the
  // temporary may already have been written, and the listing below proves it was cleaned up.
  EXPECT_FALSE(WriteFileAtomic(t / "Dir", "x"));
  EXPECT_TRUE(fs::is_directory(t / "Dir/inner"));
  EXPECT_EQ(DirectoryNames(t.path()), (std::vector<std::string>{"Dir", "OLVEX.CFG"}));
  EXPECT_FALSE(WriteFileAtomic(t / "nodir/file", "x"));
  EXPECT_TRUE(WriteFileAtomic(t / "empty", ""));
  EXPECT_EQ(fs::file_size(t / "empty"), 0u);
}

TEST(FileOps, WriteFileAtomicThroughSymbolicLink) {
  TempDir t;
  fs::create_directories(t / "real");
  WriteBytes(t / "real/FILES.BBS", "old");
  fs::create_symlink(t / "real/FILES.BBS", t / "FILES.BBS");
  // The rewrite has to land in the file the link points to. Replacing the name FILES.BBS itself
  // would turn the link into a plain file and leave "old" in the real directory.
  ASSERT_TRUE(WriteFileAtomic(t / "files.bbs", "new"));
  EXPECT_TRUE(fs::is_symlink(t / "FILES.BBS"));
  EXPECT_EQ(ReadBytes(t / "real/FILES.BBS"), "new");
  EXPECT_EQ(DirectoryNames(t / "real"), std::vector<std::string>{"FILES.BBS"});
}

TEST(FileOps, IsRegularFileNoFollow) {
  TempDir t;
  WriteBytes(t / "file", "x");
  std::filesystem::create_symlink(t / "file", t / "link");
  std::filesystem::create_directory(t / "dir");
  EXPECT_TRUE(IsRegularFileNoFollow(t / "file"));
  // The link points to a regular file, yet the answer is about the entry itself.
  EXPECT_FALSE(IsRegularFileNoFollow(t / "link"));
  EXPECT_FALSE(IsRegularFileNoFollow(t / "dir"));
  EXPECT_FALSE(IsRegularFileNoFollow(t / "missing"));
}

TEST(PrivateDirectory, OnlyForThisUserAndGoneWithItsContents) {
  TempDir t;
  // Puts the private directory inside t, so that the prefix of its path is known below.
  ScopedEnv tmpdir("TMPDIR", t.path());
  std::string path;
  {
    // Lives in a scope of its own, so that its destructor has run before the checks at the end;
    // path is a copy that outlives it.
    PrivateDirectory dir;
    path = dir.path();
    ASSERT_FALSE(path.empty());
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(path.rfind(t.path() + "/olvex-", 0), 0u) << path;
    EXPECT_EQ(path.back(), '/');
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    WriteBytes(path + "OLVEX$$$.BAT", "x");
    std::filesystem::create_directory(path + "sub");
    // A link inside goes, what it points to stays.
    WriteBytes(t / "kept", "k");
    std::filesystem::create_symlink(t / "kept", path + "sub/link");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ReadBytes(t / "kept"), "k");
}

TEST(FileOps, ReadWholeFile) {
  TempDir t;
  // A zero byte, a byte above 127 and a line end: the contents must come back without stopping at
  // the zero and without any translation of line ends. The zero is also why the length is given.
  const std::string bytes("\x01\x00\xfe\r\n", 5);
  WriteBytes(t / "Bin", bytes);
  // Old contents must not survive: a successful read replaces them, and the failing one below
  // leaves the string empty.
  std::string out = "junk";
  ASSERT_TRUE(ReadWholeFile(t / "BIN", out));
  EXPECT_EQ(out, bytes);
  EXPECT_FALSE(ReadWholeFile(t / "missing", out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(ReadWholeFile(t.path(), out));
}

TEST(FileOps, DriveSpaceAndFileSystems) {
  TempDir t;
  // C is a drive that works, Q is mapped but leads nowhere, and E is not mapped at all; the last
  // two both give -1.
  ScopedEnv drives("OLVEX_DRIVES", "C=" + t.path() + ";Q=" + t / "absent");
  const int64_t size = DriveSize('c'), free = DriveFree('C');
  EXPECT_GT(size, 0);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, size);
  EXPECT_EQ(DriveSize('E'), -1);
  EXPECT_EQ(DriveFree('E'), -1);
  EXPECT_EQ(DriveSize('Q'), -1);  // mapped to a directory that is not there
  EXPECT_GT(FreeSpaceOf("C:\\"), 0);
  EXPECT_GT(FreeSpaceOf("C:\\NOT.YET"), 0);  // the directory of a file still to come
  EXPECT_EQ(FreeSpaceOf("E:\\"), -1);

  WriteBytes(t / "f", "");
  EXPECT_TRUE(SameFileSystem("C:\\", "C:\\F"));
  EXPECT_TRUE(SameFileSystem(t.path(), t / "new-file"));
  // On Linux /proc is a file system of its own, so it is a certain example of a different one.
  EXPECT_FALSE(SameFileSystem(t.path(), "/proc"));
  // A path that cannot be resolved shares a file system with nothing; the answer is false, not an
  // error.
  EXPECT_FALSE(SameFileSystem("E:\\", "C:\\"));
}

// One File object and one file on disk run through all the steps, so their order matters: the
// contents go from "abcdef" to "abXYef" to "abXYef++" and are emptied at the end.
TEST(OpenFile, ModesPositionsAndSizes) {
  TempDir t;
  const std::string f = t / "Data.Bin";
  File file;
  EXPECT_FALSE(file.Open(f, File::kRead));
  EXPECT_FALSE(file.Open(f, File::kReadWrite));
  EXPECT_FALSE(file.IsOpen());

  ASSERT_TRUE(file.Open(f, File::kCreateExcl));
  EXPECT_TRUE(file.Write("abcdef"));
  EXPECT_EQ(file.Tell(), 6);
  EXPECT_EQ(file.Size(), 6);
  file.Close();
  // The exclusive mode also refuses a name that is taken in another case.
  EXPECT_FALSE(file.Open(t / "DATA.BIN", File::kCreateExcl));

  ASSERT_TRUE(file.Open(t / "data.bin", File::kReadWrite));  // no truncation
  EXPECT_EQ(file.Size(), 6);
  ASSERT_TRUE(file.Seek(2));
  EXPECT_TRUE(file.Write("XY"));
  ASSERT_TRUE(file.Seek(0));
  char buf[16] = {};
  // Sixteen bytes are asked for and six are there: a short read gives the count it got, and the
  // next one, at the end, gives 0.
  EXPECT_EQ(file.Read(buf, 16), 6);
  EXPECT_EQ(std::string(buf, 6), "abXYef");
  EXPECT_EQ(file.Read(buf, 16), 0);
  ASSERT_TRUE(file.Seek(4));
  // From position 4 only two bytes are left, so an exact read of three fails where a plain Read
  // would have returned 2.
  EXPECT_FALSE(file.ReadExact(buf, 3));
  ASSERT_TRUE(file.Seek(1));
  EXPECT_TRUE(file.ReadExact(buf, 3));
  EXPECT_EQ(std::string(buf, 3), "bXY");
  EXPECT_FALSE(file.Seek(-1));
  EXPECT_TRUE(file.Sync());

  // Moves hand the descriptor over.
  File moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  moved.Close();

  ASSERT_TRUE(file.Open(f, File::kAppend));
  ASSERT_TRUE(file.Seek(0));
  EXPECT_TRUE(file.Write("++"));  // appends whatever the position
  // The position follows the appended bytes: 6 + 2, not the 0 + 2 that the Seek before would
  // suggest.
  EXPECT_EQ(file.Tell(), 8);
  file.Close();
  EXPECT_EQ(ReadBytes(f), "abXYef++");

  ASSERT_TRUE(file.Open(f, File::kRead));
  EXPECT_FALSE(file.Write("z"));
  ASSERT_TRUE(file.Open(f, File::kOpenOrCreate));  // reopening closes the first
  EXPECT_EQ(file.Size(), 8);
  // This mode empties an existing file, where kOpenOrCreate just before kept its 8 bytes.
  ASSERT_TRUE(file.Open(f, File::kCreate));
  EXPECT_EQ(file.Size(), 0);
  ASSERT_TRUE(file.Open(t / "fresh", File::kOpenOrCreate));
  EXPECT_TRUE(fs::exists(t / "fresh"));
  EXPECT_FALSE(file.Open(t.path(), File::kRead));  // a directory is not a file
}

TEST(WriteNewFile, TakenByAnyCaseVariantAndNeverOverwrites) {
  test::TempDir dir;
  test::WriteBytes(dir / "17.MSG", "theirs");
  test::WriteBytes(dir / "LongerNameWithManyLetters.Txt", "theirs too");
  const struct {
    const char* name;
    NewFileResult want;
  } cases[] = {
      {"17.msg", NewFileResult::kExists},
      {"17.MSG", NewFileResult::kExists},
      {"17.mSg", NewFileResult::kExists},
      {"longernamewithmanyletters.txt", NewFileResult::kExists},  // found by listing
      {"18.msg", NewFileResult::kCreated},
      {"../escape.msg", NewFileResult::kFailed},
      {"sub/x.msg", NewFileResult::kFailed},
  };
  // The cases share one directory and run in order. The name is passed apart from its directory,
  // so a name that contains a slash can be refused outright.
  for (const auto& c : cases) EXPECT_EQ(WriteNewFile(dir.path() + "/", c.name, "mine"), c.want) << c.name;
  EXPECT_EQ(test::ReadBytes(dir / "17.MSG"), "theirs");
  EXPECT_EQ(test::ReadBytes(dir / "LongerNameWithManyLetters.Txt"), "theirs too");
  EXPECT_EQ(test::ReadBytes(dir / "18.msg"), "mine");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/../escape.msg"));
  EXPECT_EQ(WriteNewFile(dir.path() + "/missing/", "1.msg", "x"), NewFileResult::kFailed);
}

// With the directory knowledge of a run, names are picked from the name set, which the run's
// own creations, moves and removals keep current; a name that must exist is looked for on
// the disk again, and the kernel still refuses every name another program took.
TEST(DirectoryKnowledge, NameSetsFollowTheRunAndTheDiskDecidesTheRest) {
  TempDir t;
  // No call below is handed this object: the file functions use it because it exists.
  DirectoryKnowledge knowledge;
  const std::string dir = t.path() + "/";
  WriteBytes(t / "17.MSG", "theirs");
  WriteBytes(t / "pair.txt", "lower");
  WriteBytes(t / "PAIR.TXT", "upper");
  EXPECT_EQ(WriteNewFile(dir, "17.msg", "mine"), NewFileResult::kExists);  // listed now

  // Two spellings of one name: each removal leaves the other one counted.
  ASSERT_TRUE(RemoveFile(dir + "pair.txt"));
  EXPECT_EQ(WriteNewFile(dir, "Pair.Txt", "mine"), NewFileResult::kExists);
  ASSERT_TRUE(RemoveFile(dir + "PAIR.TXT"));
  EXPECT_EQ(WriteNewFile(dir, "Pair.Txt", "mine"), NewFileResult::kCreated);
  ASSERT_TRUE(RemoveFile(dir + "Pair.Txt"));

  // The run's own names.
  EXPECT_EQ(WriteNewFile(dir, "18.msg", "mine"), NewFileResult::kCreated);
  EXPECT_EQ(WriteNewFile(dir, "18.MSG", "mine"), NewFileResult::kExists);
  File f;
  // Names created through File, not only those from WriteNewFile, must enter the set.
  ASSERT_TRUE(f.Open(dir + "NEW.TXT", File::kCreateExcl));
  f.Close();
  EXPECT_EQ(WriteNewFile(dir, "new.txt", "mine"), NewFileResult::kExists);
  // A rename changes the set twice: the old name becomes free and the new one is taken, as the
  // next two lines check.
  ASSERT_TRUE(RenameNoReplace(dir + "new.txt", dir + "Moved.Txt"));  // found in the set
  EXPECT_EQ(WriteNewFile(dir, "NEW.TXT", "mine"), NewFileResult::kCreated);
  EXPECT_EQ(WriteNewFile(dir, "moved.txt", "mine"), NewFileResult::kExists);
  ASSERT_TRUE(RemoveFile(dir + "MOVED.TXT"));
  EXPECT_EQ(WriteNewFile(dir, "moved.txt", "mine"), NewFileResult::kCreated);

  // Another program: its exact name is never overwritten; a file that must exist is found
  // although it came after the listing.
  WriteBytes(t / "19.msg", "theirs");
  EXPECT_EQ(WriteNewFile(dir, "19.msg", "mine"), NewFileResult::kExists);
  EXPECT_EQ(ReadBytes(t / "19.msg"), "theirs");
  WriteBytes(t / "21.MSG", "theirs");  // a short name: its case variants too
  EXPECT_EQ(WriteNewFile(dir, "21.msg", "mine"), NewFileResult::kExists);
  fs::remove(t / "21.MSG");
  WriteBytes(t / "late.bin", "theirs");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir + "LATE.BIN", bytes));
  EXPECT_EQ(bytes, "theirs");
  EXPECT_TRUE(PathExists(dir + "Late.Bin"));
  // The set still lists 17.MSG, so an answer from it alone would be a wrong yes.
  fs::remove(t / "17.MSG");  // gone behind the run's back: looked for again
  EXPECT_FALSE(PathExists(dir + "17.msg"));

  // A program the run starts may have made any name: everything is listed anew.
  int code = -1;
  // RunProgram returns 0 when the program could be run; its exit code goes to code. The single
  // quotes keep the shell from splitting the path.
  ASSERT_EQ(RunProgram("sh", {"-c", "echo x > '" + dir + "20.MSG'"}, code), 0);
  EXPECT_EQ(WriteNewFile(dir, "20.msg", "mine"), NewFileResult::kExists);
  EXPECT_EQ(ReadBytes(t / "20.MSG"), "x\n");
  // What is left after all the steps: the pair, 17.MSG and 21.MSG are gone. Upper case sorts first
  // in byte order, hence NEW.TXT before late.bin.
  EXPECT_EQ(DirectoryNames(t.path()),
            (std::vector<std::string>{"18.msg", "19.msg", "20.MSG", "NEW.TXT", "late.bin", "moved.txt"}));
}

// A directory spelt in another case is resolved once and then serves the names in it:
// existing ones in their case on disk, new ones in the case given.
TEST(DirectoryKnowledge, ADirectorySpeltInAnotherCaseServesEveryFileInIt) {
  TempDir t;
  fs::create_directories(t / "Fido/Out");
  WriteBytes(t / "Fido/Out/A.TIC", "a");
  DirectoryKnowledge knowledge;
  DirectoryKnowledge second;  // only the first one made counts
  const std::string dir = t.path() + "/FIDO/OUT/";
  // The first round has to resolve the directory, the later ones can use what is known by then;
  // all three must behave alike.
  for (int i = 0; i < 3; ++i) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(dir + "a.tic", bytes));
    EXPECT_EQ(WriteNewFile(dir, "b" + std::to_string(i) + ".tic", "b"), NewFileResult::kCreated);
  }
  EXPECT_EQ(WriteNewFile(dir, "B1.TIC", "b"), NewFileResult::kExists);
  EXPECT_EQ(DirectoryNames(t / "Fido/Out"), (std::vector<std::string>{"A.TIC", "b0.tic", "b1.tic", "b2.tic"}));
}

// A child process that holds a byte range of path for holdMillis, then exits.
class LockHolder {
 public:
  // Returns only after the child has reported through the pipe, so the range is held, or the
  // attempt has failed, before the test goes on. The hold time starts after that report. Tests
  // check locked() first, as a failed pipe or fork also ends up here.
  LockHolder(const std::string& path, int64_t pos, int64_t len, int holdMillis) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      File f;
      // Does not wait for the range: a holder that cannot get it at once reports 'n'.
      char ok = f.Open(path, File::kReadWrite) && f.LockRegion(pos, len, true, 0) ? 'y' : 'n';
      if (write(fds[1], &ok, 1) != 1) _exit(2);
      usleep(static_cast<useconds_t>(holdMillis) * 1000);
      // Leaves without running destructors or exit handlers, which belong to the parent's test run
      // and were merely copied by fork.
      _exit(0);  // the lock goes with the process
    }
    // With the parent's own write end closed, the read below returns 0 if the child dies without
    // reporting; otherwise it would block for ever.
    close(fds[1]);
    char c = 0;
    locked_ = read(fds[0], &c, 1) == 1 && c == 'y';
    close(fds[0]);
  }
  ~LockHolder() {
    // The check matters: pid_ is -1 when nothing was started, and kill with -1 would signal every
    // process this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // Waiting after the kill both reaps the child and makes sure its lock is gone once the
      // destructor returns.
      waitpid(pid_, nullptr, 0);
    }
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

// The steady clock is used because a change of the system time must not upset a measured wait.
double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(LockRegion, WaitsForAnotherProcessThenTakesTheRange) {
  TempDir t;
  WriteBytes(t / "MSGHDR.BBS", std::string(10, 'x'));
  File f;
  ASSERT_TRUE(f.Open(t / "msghdr.bbs", File::kReadWrite));
  // The range lies beyond the end of the file, as when a record is about to be appended.
  LockHolder holder(t / "MSGHDR.BBS", 100, 50, 300);
  ASSERT_TRUE(holder.locked());
  const auto start = std::chrono::steady_clock::now();
  // Bytes 120 to 129 lie inside the held range of 100 to 149. No bound is given, so the default
  // one has to outlast the holder's 300 ms.
  EXPECT_TRUE(f.LockRegion(120, 10, true));
  // Well below 300, since part of the hold time has already passed when the clock is started.
  EXPECT_GE(MillisSince(start), 100.0);  // it had to wait for the holder
  EXPECT_TRUE(f.LockRegion(120, 10, false));
}

TEST(LockRegion, GivesUpAfterTheBoundAndOtherRangesAreFree) {
  TempDir t;
  WriteBytes(t / "base", "");
  File f;
  ASSERT_TRUE(f.Open(t / "base", File::kReadWrite));
  // Held for far longer than the test needs; the destructor kills the child, so nobody waits out
  // the ten seconds.
  LockHolder holder(t / "base", 0, 64, 10000);
  ASSERT_TRUE(holder.locked());
  const auto start = std::chrono::steady_clock::now();
  // Asks for bytes 32 to 95, of which 32 to 63 are held: a partial overlap is enough to be kept
  // out.
  EXPECT_FALSE(f.LockRegion(32, 64, true, 200));
  const double waited = MillisSince(start);
  EXPECT_GE(waited, 150.0);
  // Far below the holder's 10000 ms, so the call came back because of its own bound and not
  // because the range became free.
  EXPECT_LT(waited, 5000.0);
  EXPECT_TRUE(f.LockRegion(64, 64, true, 0));  // next to the held range
  EXPECT_TRUE(f.LockRegion(64, 64, false));
  // A read-only file takes a shared lock, which a writer's lock still keeps out.
  File reader;
  ASSERT_TRUE(reader.Open(t / "base", File::kRead));
  EXPECT_FALSE(reader.LockRegion(0, 1, true, 0));
  EXPECT_TRUE(reader.LockRegion(200, 1, true, 0));
  EXPECT_FALSE(f.LockRegion(0, 0, true));   // an empty range is refused
  File closed;
  EXPECT_FALSE(closed.LockRegion(0, 1, true));
}

// Whether another process can take the range at once.
bool OtherProcessCanLock(const std::string& path, int64_t pos, int64_t len) {
  const pid_t pid = fork();
  if (pid == 0) {
    File f;
    _exit(f.Open(path, File::kReadWrite) && f.LockRegion(pos, len, true, 0) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LockRegion, HeldUntilUnlockedWhateverElseTheProcessCloses) {
  TempDir t;
  WriteBytes(t / "USERS.BBS", std::string(100, 'u'));
  File f;
  ASSERT_TRUE(f.Open(t / "users.bbs", File::kReadWrite));
  ASSERT_TRUE(f.LockRegion(10, 20, true));
  // The lock covers bytes 10 to 29: 25 is inside, and 30 is the first byte after it.
  EXPECT_FALSE(OtherProcessCanLock(t / "USERS.BBS", 25, 1));
  EXPECT_TRUE(OtherProcessCanLock(t / "USERS.BBS", 30, 5));
  // Another descriptor of the same file opened and closed meanwhile.
  {
    // Classic POSIX record locks would be lost here, since closing any descriptor of a file drops
    // all locks the process has on it. The lock of f must survive this and the ReadWholeFile
    // below.
    File other;
    ASSERT_TRUE(other.Open(t / "USERS.BBS", File::kRead));
  }
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(t / "USERS.BBS", bytes));
  EXPECT_FALSE(OtherProcessCanLock(t / "USERS.BBS", 10, 1));
  ASSERT_TRUE(f.LockRegion(10, 20, false));
  EXPECT_TRUE(OtherProcessCanLock(t / "USERS.BBS", 10, 20));
  // Closing the file lets go of its locks.
  ASSERT_TRUE(f.LockRegion(0, 5, true));
  f.Close();
  EXPECT_TRUE(OtherProcessCanLock(t / "USERS.BBS", 0, 5));
}

TEST(RegionLock, HoldsItsRangeForItsScopeAndOnTheWayOutOfAnError) {
  TempDir t;
  WriteBytes(t / "MSGTXT.BBS", std::string(300, 't'));
  File f;
  ASSERT_TRUE(f.Open(t / "MSGTXT.BBS", File::kReadWrite));
  {
    const RegionLock lock(f, 100, 50);
    // Held tells whether the range was obtained; the constructor itself has no result to return.
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(OtherProcessCanLock(t / "MSGTXT.BBS", 149, 1));
    EXPECT_TRUE(OtherProcessCanLock(t / "MSGTXT.BBS", 150, 1));
  }
  EXPECT_TRUE(OtherProcessCanLock(t / "MSGTXT.BBS", 100, 50));
  try {
    const RegionLock lock(f, 0, 10);
    // Unwinding destroys the lock object. Since f stays open, the range can be free afterwards
    // only because that destructor unlocked it.
    throw 2;
  } catch (int) {
  }
  EXPECT_TRUE(OtherProcessCanLock(t / "MSGTXT.BBS", 0, 10));
}

TEST(RegionLock, AtEndTakesTheEndAndExtendWidensFromThere) {
  TempDir t;
  WriteBytes(t / "FILE001.BBS", std::string(230, 'e'));  // two records of 110 and a part
  File f;
  ASSERT_TRUE(f.Open(t / "FILE001.BBS", File::kReadWrite));
  {
    // Starts at the end of the file, so 110 bytes cover 230 to 339 and byte 340 stays free.
    RegionLock lock = RegionLock::AtEnd(f, 110, 1);
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(lock.Position(), 230);
    EXPECT_FALSE(OtherProcessCanLock(t / "FILE001.BBS", 339, 1));
    EXPECT_TRUE(OtherProcessCanLock(t / "FILE001.BBS", 340, 1));
    // The new length counts from the same start: 120 bytes reach up to 349.
    EXPECT_TRUE(lock.Extend(120));
    EXPECT_FALSE(OtherProcessCanLock(t / "FILE001.BBS", 349, 1));
    EXPECT_TRUE(lock.Extend(50));  // narrower: the wider range stays
    EXPECT_FALSE(OtherProcessCanLock(t / "FILE001.BBS", 349, 1));
  }
  // The scope's end must release the widened range, not just the 110 bytes first taken.
  EXPECT_TRUE(OtherProcessCanLock(t / "FILE001.BBS", 230, 120));
  const RegionLock aligned = RegionLock::AtEnd(f, 10, 110);
  EXPECT_EQ(aligned.Position(), 220);  // the end rounded down to a whole record
}

TEST(StagedFile, AppearsWholeUnderTheFirstFreeNameAndLeavesNothingElse) {
  TempDir t;
  WriteBytes(t / "5.msg", "theirs");
  {
    StagedFile f;
    ASSERT_TRUE(f.Stage(t.path(), "whole message"));
    // Only the temporary is there, under a hidden name that no "*.msg" search finds.
    const std::vector<std::string> staged = DirectoryNames(t.path());
    // The names come sorted, and '.' comes before '5', so the temporary is the first of the two.
    ASSERT_EQ(staged.size(), 2u);
    EXPECT_EQ(staged[0].substr(0, 5), ".new.");
    EXPECT_TRUE(ListDirectory(t / "*.MSG", kAttrAll).size() == 1);
    // A taken name does not use up the staged file: it can be offered the next name until one is
    // free, and after that Place fails.
    EXPECT_EQ(f.Place("5.MSG"), NewFileResult::kExists);  // taken in another case
    EXPECT_EQ(f.Place("6.msg"), NewFileResult::kCreated);
    EXPECT_EQ(f.Place("7.msg"), NewFileResult::kFailed);  // placed already
  }
  EXPECT_EQ(ReadBytes(t / "5.msg"), "theirs");
  EXPECT_EQ(ReadBytes(t / "6.msg"), "whole message");
  EXPECT_EQ(DirectoryNames(t.path()), (std::vector<std::string>{"5.msg", "6.msg"}));
  // The mode of any new file (mkstemp's private mode is not kept).
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat((t / "6.msg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  {
    StagedFile unused;
    // Never placed, so the destructor has to remove the temporary. The directory is given with a
    // trailing slash here and without one above; both work.
    ASSERT_TRUE(unused.Stage(t.path() + "/", "never placed"));
  }
  EXPECT_EQ(DirectoryNames(t.path()), (std::vector<std::string>{"5.msg", "6.msg"}));
  StagedFile none;
  errno = 0;
  EXPECT_FALSE(none.Stage(t / "missing", "x"));
  EXPECT_EQ(errno, ENOENT);
}

TEST(StagedFile, AGroupIsFlushedTogetherThenPlacedAndNothingShowsBefore) {
  TempDir t;
  fs::create_directory(t / "other");
  WriteBytes(t / "TK01.TIC", "theirs");
  StagedFile a, b, c, late;
  // kWithGroup puts off the flush to disk, so that FlushStaged can do it once for several files,
  // even in different directories.
  ASSERT_TRUE(a.Stage(t.path(), "first", StagedFile::kWithGroup));
  ASSERT_TRUE(b.Stage(t / "other", "second", StagedFile::kWithGroup));
  ASSERT_TRUE(c.Stage(t.path(), "third", StagedFile::kWithGroup));
  EXPECT_EQ(ListDirectory(t / "*", 0).size(), 1u);  // TK01.TIC; the temporaries are hidden
  EXPECT_EQ(DirectoryNames(t / "other").size(), 1u);  // the hidden temporary alone

  // A null pointer in the group is skipped, so a caller need not filter its list.
  ASSERT_TRUE(FlushStaged({&a, &b, nullptr, &c}));
  EXPECT_EQ(a.Place("tk01.tic"), NewFileResult::kExists);  // taken in another case: still staged
  EXPECT_EQ(a.Place("tk02.tic"), NewFileResult::kCreated);
  EXPECT_EQ(b.Place("1.msg"), NewFileResult::kCreated);
  // One left unflushed by the group is flushed by its Place.
  ASSERT_TRUE(late.Stage(t.path(), "fourth", StagedFile::kWithGroup));
  EXPECT_EQ(late.Place("tk03.tic"), NewFileResult::kCreated);
  EXPECT_TRUE(FlushStaged({&a, &late}));  // placed ones are passed over
  EXPECT_EQ(ReadBytes(t / "tk02.tic"), "first");
  EXPECT_EQ(ReadBytes(t / "other/1.msg"), "second");
  EXPECT_EQ(ReadBytes(t / "tk03.tic"), "fourth");
  // Flushed but never placed, c still has its temporary, and Discard removes it before the listing
  // below.
  EXPECT_TRUE(c.Staged());
  c.Discard();
  EXPECT_EQ(DirectoryNames(t.path()), (std::vector<std::string>{"TK01.TIC", "other", "tk02.tic", "tk03.tic"}));

  // A group whose directory went cannot be flushed; that is an error, not a success.
  fs::create_directory(t / "gone");
  StagedFile d, e;
  ASSERT_TRUE(d.Stage(t / "gone", "x", StagedFile::kWithGroup));
  ASSERT_TRUE(e.Stage(t.path(), "y", StagedFile::kWithGroup));
  fs::remove_all(t / "gone");
  errno = 0;
  // One file of the group is fine and the other has lost its directory: a single failure makes the
  // whole flush fail, with errno telling why.
  EXPECT_FALSE(FlushStaged({&e, &d}));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(SyncFileSystems({t.path(), t / "other"}));
  EXPECT_FALSE(SyncFileSystems({t / "gone"}));

  // A large group is flushed by its file systems at once; each file is placed whole.
  std::vector<std::unique_ptr<StagedFile>> many;
  std::vector<StagedFile*> group;
  for (int i = 0; i < 40; ++i) {
    many.push_back(std::make_unique<StagedFile>());
    // Odd numbers go to the other directory and even ones to t, which is why m39 and m38 are
    // looked for in different places at the end.
    ASSERT_TRUE(many.back()->Stage(i % 2 ? t / "other" : t.path(), "file " + std::to_string(i), StagedFile::kWithGroup));
    group.push_back(many.back().get());
  }
  ASSERT_TRUE(FlushStaged(group));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(many[static_cast<size_t>(i)]->Place("m" + std::to_string(i)), NewFileResult::kCreated);
  EXPECT_EQ(ReadBytes(t / "other/m39"), "file 39");
  EXPECT_EQ(ReadBytes(t / "m38"), "file 38");
}

TEST(RemoveDeadTemporaries, OnlyThoseOfStoppedProcessesOfThisHost) {
  TempDir t;
  const std::string host = HostName();
  const std::string dead = std::to_string(test::DeadPid()), self = std::to_string(ProcessId());
  // The form looked for is a leading dot, a label, the process id, "@", the host, "-" and six
  // characters. The entries depart from it one way at a time, or name a process that still runs.
  const std::vector<std::string> names = {
      ".Olvex.His." + dead + "@" + host + "-Ab12Cd",     // stopped run: removed
      ".new." + dead + "@" + host + "-zzzzzz",           // stopped run: removed
      ".new." + self + "@" + host + "-qqqqqq",           // a live run: kept
      ".new." + dead + "@other-host.example-Ab12Cd",      // another machine's: kept
      ".OLVEX.CFG.XXX" + dead + "@" + host,               // not our form: kept
      "Olvex.His." + dead + "@" + host + "-Ab12Cd",      // not hidden: kept
      ".x." + self + "@" + host + "-reused",             // our pid, written before we started
  };
  for (const std::string& n : names) WriteBytes(t / n, "x");
  // Our own process id is alive, but a file from 1995 is older than this process, so an earlier
  // process with the same number must have written it.
  ASSERT_TRUE(SetFileTime(t / names.back(), PackDosTime({1995, 1, 2, 1, 3, 4, 6})));
  // A private directory of a stopped run goes with what is in it; a live run's stays.
  const std::string deadDir = ".unpack." + dead + "@" + host + "-Ab12Cd";
  fs::create_directory(t / deadDir);
  WriteBytes(t / (deadDir + "/member.txt"), "x");
  fs::create_directory(t / (".unpack." + self + "@" + host + "-Qq12Qq"));

  std::vector<std::string> removed = RemoveDeadTemporaries(t.path());
  std::sort(removed.begin(), removed.end());
  // The two files of the stopped run, the old file with the reused number and the stopped run's
  // directory; the result holds bare names without the path.
  std::vector<std::string> want = {names[0], names[1], names[6], deadDir};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(removed, want);
  for (const std::string& n : want) EXPECT_FALSE(fs::exists(t / n)) << n;
  // Seven files and two directories less the four removed leaves five.
  EXPECT_EQ(DirectoryNames(t.path()).size(), names.size() + 2 - want.size());
  EXPECT_TRUE(RemoveDeadTemporaries(t / "missing").empty());
}

TEST(RemoveIfUnchanged, RemovesOnlyWhatWasSeen) {
  TempDir t;
  const std::string f = t / "Olvex.Lck";
  WriteBytes(f, "host 1\n");
  errno = 0;
  EXPECT_FALSE(RemoveIfUnchanged(f, "host 2\n"));  // another holder meanwhile
  EXPECT_EQ(errno, ESTALE);
  // What was seen is only the beginning of what is there, so the comparison has to cover the whole
  // file, not just the length passed in.
  EXPECT_FALSE(RemoveIfUnchanged(f, "host 1"));  // longer than seen
  EXPECT_TRUE(fs::exists(f));
  EXPECT_TRUE(RemoveIfUnchanged(t / "OLVEX.LCK", "host 1\n"));
  EXPECT_FALSE(fs::exists(f));
  // A file that is already gone counts as not removed by this call, so two callers cannot both
  // believe they removed it.
  EXPECT_FALSE(RemoveIfUnchanged(f, "host 1\n"));
}

TEST(RemoveIfUnchanged, OfManyProcessesRacingForOneFileOnlyOneRemovesIt) {
  // Each round: a stale file, eight processes that saw it, and a winner that puts its own
  // file in place at once. The winner's file must survive the others.
  constexpr int kRounds = 20, kProcesses = 8;
  TempDir t;
  const std::string f = t / "Olvex.Lck";
  for (int round = 0; round < kRounds; ++round) {
    WriteBytes(f, "stale");
    // The pipe is a starting gate: nothing is ever written to it, and the children wait until
    // every write end is closed.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcesses; ++p) {
      const pid_t pid = fork();
      if (pid == 0) {
        // Each child inherits the write end. If one kept it open, the reads would never see the
        // end of the pipe and no child would start.
        close(gate[1]);
        char c;
        while (read(gate[0], &c, 1) > 0) {}
        if (!RemoveIfUnchanged(f, "stale")) _exit(1);
        // The new contents differ from "stale", so a process that comes later must notice the
        // change and leave the file alone.
        WriteBytes(f, "winner " + std::to_string(p));
        _exit(0);
      }
      kids.push_back(pid);
    }
    close(gate[0]);
    // Closes the parent's write end and thereby releases all the children at nearly the same
    // moment.
    close(gate[1]);
    int winners = 0;
    for (pid_t pid : kids) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++winners;
    }
    ASSERT_EQ(winners, 1) << "round " << round;
    // The name must still hold a winner's file: a late removal by one of the losers would have
    // taken it away.
    ASSERT_EQ(ReadBytes(f).substr(0, 7), "winner ");
  }
}

}  // namespace
}  // namespace olvex
