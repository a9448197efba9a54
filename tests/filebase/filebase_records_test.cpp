// The Ezycom and RemoteAccess 2.00 file bases. Fixtures are laid out byte by byte at the
// offsets of the FILEnnn.BBS, FDBn.HDR, FDBn.IDX and FDBn.TXT layouts, and records written
// are read back at those offsets, not through the codecs under test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "config/files.h"
#include "config/text.h"
#include "filebase/filebase.h"
#include "platform/dostime.h"
#include "platform/files.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using test::Get16;
using test::Get32;
using test::GetCounted;
using test::Put16;
using test::Put32;

// Leaving out the time gives midnight, which suits comparisons with Ezycom dates, since their word
// holds no time of day. DOS time counts seconds in steps of two, so the tests that pass seconds
// use even ones.
uint32_t Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return PackDosTime({y, mo, d, 0, h, mi, s});
}

// ---- byte helpers, at the offsets of the layouts ----
// A counted string; the unused bytes of the field are filled with junk that must not show.
void PutCs(std::string& b, size_t off, size_t cap, const std::string& s) {
  // The length byte is taken from s unchecked, so s must fit in cap. A longer string would be cut
  // by the loop below but still claim its full length.
  b[off] = static_cast<char>(s.size());
  // "FOO.ZIP" in a field of 12 becomes the byte 7, the name and five '#'. A reader that ignored
  // the length would return the '#' bytes too.
  for (size_t i = 0; i < cap; ++i) b[off + 1 + i] = i < s.size() ? s[i] : '#';
}
bool Zero(const std::string& b, size_t off, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (b[off + i] != 0) return false;
  return true;
}

// Ezycom file record: name 0, description 13, size 64, date word 68, flags 70, uploader 72.
std::string EzycomRecord(const std::string& name, const std::string& description, uint32_t size,
                         uint16_t dateWord, uint8_t flags = 0) {
  // Starting from zeros leaves byte 71 and the two bytes behind the uploader field (72 + 1 + 35 =
  // 108) at 0.
  std::string r(110, '\0');
  PutCs(r, 0, 12, name);
  PutCs(r, 13, 50, description);
  Put32(r, 64, size);
  Put16(r, 68, dateWord);
  // Bit 0x20 marks a record as deleted; the other bits have to survive a removal.
  r[70] = static_cast<char>(flags);
  PutCs(r, 72, 35, "Some Uploader");
  return r;
}

// RA 2.00 header: name 0, size 13, CRC 17, uploader 21, upload date 57, file date 61, last
// download 65, counter 69, attribute 71, TXT offset 170.
std::string RaHeader(const std::string& name, uint32_t size, uint32_t uploadDate, uint32_t fileDate,
                     uint32_t textOffset, uint8_t attr = 0) {
  // Bytes 72 to 169 stay zero, so the keyword fields from offset 88 on are empty counted strings
  // unless a test fills them in.
  std::string r(194, '\0');
  PutCs(r, 0, 12, name);
  Put32(r, 13, size);
  Put32(r, 17, 0xDEADBEEF);
  PutCs(r, 21, 35, "Some Uploader");
  Put32(r, 57, uploadDate);
  Put32(r, 61, fileDate);
  Put32(r, 65, uploadDate);
  Put16(r, 69, 7);
  // Here bit 0x01 is the deletion mark, unlike Ezycom's 0x20.
  r[71] = static_cast<char>(attr);
  Put32(r, 170, textOffset);
  return r;
}

// RA 2.00 index: name 0, upload date 13, TXT offset 37.
std::string RaIndex(const std::string& name, uint32_t uploadDate, uint32_t textOffset) {
  // An index record has no deletion mark in this layout, so whether a file is live can only be
  // seen in its header.
  std::string r(41, '\0');
  PutCs(r, 0, 12, name);
  Put32(r, 13, uploadDate);
  Put32(r, 37, textOffset);
  return r;
}

FileEntry Entry(const std::string& name, const std::string& description, int32_t size,
                uint32_t date, uint32_t crc = 0) {
  FileEntry e;
  e.name = name;
  e.description = description;
  e.size = size;
  e.date = date;
  e.crc = crc;
  return e;
}

// 5 January 1993 as an Ezycom date word: (13 << 9) + (0 << 5) + 4.
constexpr uint16_t kJan5th1993 = 6660;

// Every test gets its own temporary directory as the file base path, so the area numbers used in
// one test cannot collide with those of another.
class FileBaseRecordsTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Declared before run, which keeps a pointer to it, so the stream is destroyed after run and the
  // pointer stays valid throughout.
  std::ostringstream screen;
  olvex::ConfigRun run;

  void SetUp() override {
    run.screen = &screen;
    run.cfg.SetText(cfg::kFileBasePath, 40, dir.path() + "/");
    run.cfg.SetText(cfg::kUploaderName, 36, "Upload Bot");
  }
  // Creates the directories on the way to rel but not the file itself. The tests use it for the
  // RemoteAccess directories as well.
  std::string Ezy(const std::string& rel) {
    fs::create_directories(fs::path(dir / rel).parent_path());
    return dir / rel;
  }
};

// Offsets in these files are multiples of the record size, so a codec buffer of another size would
// shift every record behind the first.
TEST_F(FileBaseRecordsTest, RecordSizes) {
  EXPECT_EQ(EzycomFileRecord{}.raw.size(), 110u);
  EXPECT_EQ(RaHeaderRecord{}.raw.size(), 194u);
  EXPECT_EQ(RaIndexRecord{}.raw.size(), 41u);
}

// The Ezycom cases fit a directory number of area / 200 + 1: 199 gives 1, 250 gives 2 and 1000
// gives 6. The Ezycom number is padded to three digits, the RemoteAccess number is not. A missing
// separator after the base path is added, and it follows the style of that path.
TEST_F(FileBaseRecordsTest, FileNamesOfAnArea) {
  struct Case {
    const char* base;
    int area;
    const char* ezycom;
    const char* raHeader;
  } cases[] = {
      {"C:\\EZY\\", 5, "C:\\EZY\\AREA1\\FILE005.BBS", "C:\\EZY\\HDR\\FDB5.HDR"},
      {"C:\\EZY", 250, "C:\\EZY\\AREA2\\FILE250.BBS", "C:\\EZY\\HDR\\FDB250.HDR"},
      {"", 199, "AREA1\\FILE199.BBS", "HDR\\FDB199.HDR"},
      {"", 1000, "AREA6\\FILE1000.BBS", "HDR\\FDB1000.HDR"},
      {"/srv/bbs/files", 42, "/srv/bbs/files/AREA1/FILE042.BBS", "/srv/bbs/files/HDR/FDB42.HDR"},
  };
  for (const Case& c : cases) {
    run.cfg.SetText(cfg::kFileBasePath, 40, c.base);
    EXPECT_EQ(EzycomAreaFileName(run, c.area), c.ezycom);
    EXPECT_EQ(RaAreaFileName(run, "HDR", c.area), c.raHeader);
  }
  run.cfg.SetText(cfg::kFileBasePath, 40, "C:\\RA\\");
  EXPECT_EQ(RaAreaFileName(run, "IDX", 7), "C:\\RA\\IDX\\FDB7.IDX");
  EXPECT_EQ(RaAreaFileName(run, "TXT", 7), "C:\\RA\\TXT\\FDB7.TXT");
}

TEST_F(FileBaseRecordsTest, EzycomLookupOfAHandMadeBase) {
  // Stored in lower case on disk and named through a drive letter: found all the same.
  test::ScopedEnv drives("OLVEX_DRIVES", "E=" + dir.path());
  // The drive letter E is mapped to the temporary directory by the environment variable set above.
  run.cfg.SetText(cfg::kFileBasePath, 40, "E:\\");
  run.cfg.SetByte(cfg::kFileBaseType, kFileBaseEzycom);
  // The first FOO.ZIP carries the deletion bit, so the lookup has to pass over it and over BAR.ZIP
  // to reach the third record. The 50 trailing bytes are less than a record.
  test::WriteBytes(Ezy("area1/file005.bbs"),
                   EzycomRecord("FOO.ZIP", "Old version, deleted", 1, kJan5th1993, 0x20) +
                       EzycomRecord("BAR.ZIP", "Bar", 2, kJan5th1993) +
                       EzycomRecord("FOO.ZIP", "Some tool", 4321, (13 << 9) + (11 << 5) + 30) +
                       std::string(50, 'x'));  // a record cut short
  FileEntry e = Entry("foo.zip", "", 0, 0);
  LookupDescription(run, "", 5, e);
  EXPECT_EQ(e.description, "Some tool");
  EXPECT_EQ(e.size, 4321);
  // Month and day count from 0 and the year from 1980, so (13 << 9) + (11 << 5) + 30 is 31
  // December 1993.
  EXPECT_EQ(e.date, Date(1993, 12, 31));

  // Size and date start out nonzero so that a lookup that finds nothing but still writes to the
  // entry would be noticed.
  FileEntry missing = Entry("NONE.ZIP", "", 5, 6);
  LookupDescription(run, "", 5, missing);
  EXPECT_EQ(missing.description, "");
  EXPECT_EQ(missing.size, 5);
  EXPECT_EQ(missing.date, 6u);
}

TEST_F(FileBaseRecordsTest, EzycomInsertAppendsARecord) {
  const std::string base = Ezy("AREA2/FILE250.BBS");
  const std::string first = EzycomRecord("OLD.ZIP", "Old", 1, kJan5th1993);
  test::WriteBytes(base, first);
  const std::string longText(60, 'd');
  // The description is longer than its field and the date has a time of day; the record can hold
  // neither in full.
  InsertDescription(run, "", "", 250, Entry("NEW.ZIP", longText, 99999, Date(1993, 1, 5, 13, 14, 16)),
                    kFileBaseEzycom);
  const std::string b = test::ReadBytes(base);
  ASSERT_EQ(b.size(), 220u);
  EXPECT_EQ(b.substr(0, 110), first);
  EXPECT_EQ(GetCounted(b, 110 + 0), "NEW.ZIP");
  EXPECT_EQ(GetCounted(b, 110 + 13), std::string(50, 'd'));  // cut to 50
  EXPECT_EQ(Get32(b, 110 + 64), 99999u);
  // Only the day survives: 13:14:16 has no place in the date word.
  EXPECT_EQ(Get16(b, 110 + 68), kJan5th1993);
  EXPECT_EQ(b[110 + 70], 0);
  EXPECT_EQ(b[110 + 71], 0);
  EXPECT_EQ(GetCounted(b, 110 + 72), "Upload Bot");
  EXPECT_TRUE(Zero(b, 110 + 108, 2));
}

TEST_F(FileBaseRecordsTest, EzycomInsertKeepsRecordsAligned) {
  // A writer that stopped halfway left 40 bytes; the new record starts at the next boundary.
  const std::string base = Ezy("AREA1/FILE001.BBS");
  // The file is 150 bytes long, which is not a multiple of 110. The next boundary is 220, so the
  // finished file measures 330 bytes.
  test::WriteBytes(base, EzycomRecord("OLD.ZIP", "Old", 1, kJan5th1993) + std::string(40, 'x'));
  InsertDescription(run, "", "", 1, Entry("NEW.ZIP", "New", 5, Date(1993, 1, 5)), kFileBaseEzycom);
  const std::string b = test::ReadBytes(base);
  ASSERT_EQ(b.size(), 330u);
  // The fragment is left as it was; only the space behind it may be used for padding.
  EXPECT_EQ(b.substr(110, 40), std::string(40, 'x'));
  EXPECT_EQ(GetCounted(b, 220), "NEW.ZIP");
}

TEST_F(FileBaseRecordsTest, EzycomAppendWaitsForTheBbsLock) {
  // Another process (the BBS) holds the lock on the 110 bytes at the end while it appends a
  // record there; the insertion waits and then appends behind that record.
  const std::string base = Ezy("AREA1/FILE002.BBS");
  const std::string first = EzycomRecord("OLD.ZIP", "Old", 1, kJan5th1993);
  const std::string theirs = EzycomRecord("BBS.ZIP", "Uploaded meanwhile", 2, kJan5th1993);
  test::WriteBytes(base, first);
  // The child reports through this pipe once it has tried for the lock. Without that signal the
  // parent could insert before there is any lock to wait for.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A separate process is needed because fcntl locks belong to a process and do not conflict with
  // locks of the same process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(base.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // The range is 110 to 219, exactly where the next record goes after the single existing one,
    // so both writers want the same bytes.
    fl.l_start = 110;
    fl.l_len = 110;
    const bool ok = fd >= 0 && fcntl(fd, F_SETLKW, &fl) == 0;
    const char c = ok ? 'y' : 'n';
    // The child leaves with _exit on every path, so it never runs the test framework's code or the
    // destructor of the temporary directory it shares with the parent.
    if (write(ready[1], &c, 1) != 1 || !ok) _exit(1);
    // The pause gives the parent time to start its insertion and run into the lock while the file
    // still has its old length.
    usleep(300 * 1000);
    // The record is written before the lock is released, so whoever gets the lock next finds the
    // file already 220 bytes long.
    const bool written = pwrite(fd, theirs.data(), theirs.size(), 110) == 110;
    fl.l_type = F_UNLCK;
    fcntl(fd, F_SETLK, &fl);
    _exit(written ? 0 : 1);
  }
  char c = 0;
  // Blocks until the child has answered, so the insertion below starts with the lock in place.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  InsertDescription(run, "", "", 2, Entry("NEW.ZIP", "Ours", 3, Date(1993, 1, 5)), kFileBaseEzycom);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string b = test::ReadBytes(base);
  // Three records of 110 bytes. Had the insertion kept an end position found before the wait, it
  // would have overwritten the other record and left 220.
  ASSERT_EQ(b.size(), 330u);
  EXPECT_EQ(b.substr(0, 110), first);
  EXPECT_EQ(b.substr(110, 110), theirs);
  EXPECT_EQ(GetCounted(b, 220), "NEW.ZIP");
}

// Holds a write lock on one byte of a file in another process until Release().
class ForeignLock {
 public:
  // Two pipes link the processes: the child answers on ready_ whether it got the lock, and the
  // parent ends the hold through done_. The constructor returns only after that answer, so held()
  // is settled from then on.
  ForeignLock(const std::string& path, off_t offset) {
    if (pipe(ready_) != 0 || pipe(done_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      const int fd = open(path.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = offset;
      fl.l_len = 1;
      // Does not wait: if the byte is already locked the child reports 'n' and the test fails at
      // once instead of hanging.
      const bool ok = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
      const char c = ok ? 'y' : 'n';
      if (write(ready_[1], &c, 1) != 1 || !ok) _exit(1);
      char d;
      // The child sleeps in this read while it holds the lock. It needs no explicit unlock, since
      // the system drops a process's fcntl locks when it exits.
      _exit(read(done_[0], &d, 1) == 1 ? 0 : 1);
    }
    char c = 0;
    // A failed fork leaves child_ negative, and the test on it comes first so that the parent does
    // not read from a pipe nobody will write to.
    held_ = child_ > 0 && read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  // Also covers a test that stops at a failed assertion before it reaches its own Release().
  ~ForeignLock() { Release(); }
  bool held() const { return held_; }
  void Release() {
    // Nothing to do when no child was started or when an earlier call has already released it.
    if (child_ <= 0) return;
    const char d = 'd';
    // If the byte cannot be sent, the child would never leave its read and the wait below would
    // never end, so it is killed instead.
    if (write(done_[1], &d, 1) != 1) kill(child_, SIGKILL);
    // Once the child has been reaped its lock is certainly gone, so the file is free when
    // Release() returns.
    waitpid(child_, nullptr, 0);
    // Turns later calls, including the one from the destructor, into no-ops, so no descriptor is
    // closed twice.
    child_ = -1;
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) close(fd);
  }

 private:
  int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
  pid_t child_ = -1;
  bool held_ = false;
};

TEST_F(FileBaseRecordsTest, AppendsLockExactlyTheRangesOfTheirRecords) {
  // Each append locks the bytes it names and no more: the Ezycom record (110), the TXT text
  // (256), the HDR (194) and IDX (41) records. A lock another process holds on the first
  // byte behind that range must not stop the append.
  test::ScopedCwd cwd(dir.path());
  const uint32_t d = Date(1993, 1, 5);
  const struct {
    const char* file;  // the file whose next byte is held
    // The old file size plus the length of the range the append locks. For the TXT file that is 10
    // + 256 = 266: the append may lock bytes 10 to 265 and must leave 266 alone.
    off_t held;
  } cases[] = {
      {"AREA1/FILE004.BBS", 110 + 110},
      {"TXT/FDB5.TXT", 10 + 256},
      {"HDR/FDB5.HDR", 194 + 194},
      {"IDX/FDB5.IDX", 41 + 41},
  };
  for (const auto& c : cases) {
    // All four files are written afresh each round, since the appends of the round before would
    // have moved their ends and with them the held offset.
    test::WriteBytes(Ezy("AREA1/FILE004.BBS"), EzycomRecord("OLD.ZIP", "Old", 1, kJan5th1993));
    test::WriteBytes(Ezy("HDR/FDB5.HDR"), RaHeader("OLD.ZIP", 1, d, d, 0));
    test::WriteBytes(Ezy("IDX/FDB5.IDX"), RaIndex("OLD.ZIP", d, 0));
    test::WriteBytes(Ezy("TXT/FDB5.TXT"), std::string("Old text.") + '\0');
    ForeignLock lock(dir / c.file, c.held);
    ASSERT_TRUE(lock.held()) << c.file;
    const FileEntry e = Entry("NEW.ZIP", "New", 5, d);
    // Both insertions run while the foreign lock is held. One of them touches the file in
    // question; the other shows that its own files are unaffected.
    InsertDescription(run, "", "", 4, e, kFileBaseEzycom);
    InsertDescription(run, "", "", 5, e, kFileBaseRa);
    lock.Release();
    EXPECT_EQ(fs::file_size(dir / "AREA1/FILE004.BBS"), 220u) << c.file;
    // The locked range is 256 bytes, but only the text and its 0 byte are written: 10 + 4 = 14 for
    // "New".
    EXPECT_EQ(fs::file_size(dir / "TXT/FDB5.TXT"), 14u) << c.file;
    EXPECT_EQ(fs::file_size(dir / "HDR/FDB5.HDR"), 388u) << c.file;
    EXPECT_EQ(fs::file_size(dir / "IDX/FDB5.IDX"), 82u) << c.file;
  }
}

TEST_F(FileBaseRecordsTest, EzycomRemoveMarksTheFirstLiveRecord) {
  const std::string base = Ezy("AREA1/FILE003.BBS");
  const std::string r0 = EzycomRecord("FOO.ZIP", "Deleted before", 1, kJan5th1993, 0x20);
  const std::string r1 = EzycomRecord("FOO.ZIP", "Current", 2, kJan5th1993, 0x01);
  const std::string r2 = EzycomRecord("FOO.ZIP", "Newer copy", 3, kJan5th1993);
  test::WriteBytes(base, r0 + r1 + r2);
  // The name is given in lower case to show that removal, like lookup, ignores case.
  RemoveDescription(run, "", 3, "foo.zip", kFileBaseEzycom);
  std::string b = test::ReadBytes(base);
  ASSERT_EQ(b.size(), 330u);
  EXPECT_EQ(b.substr(0, 110), r0);
  std::string marked = r1;
  marked[70] = 0x21;  // bit 5 added, the other flags kept
  EXPECT_EQ(b.substr(110, 110), marked);
  EXPECT_EQ(b.substr(220, 110), r2);
  // With two records now marked, the same call moves on to the third, so each call removes one
  // copy at a time.
  RemoveDescription(run, "", 3, "FOO.ZIP", kFileBaseEzycom);
  b = test::ReadBytes(base);
  EXPECT_EQ(static_cast<uint8_t>(b[220 + 70]), 0x20);
}

TEST_F(FileBaseRecordsTest, MissingBaseFilesAreNeitherReadNorCreated) {
  // Not even the AREA1 directory exists at this point.
  InsertDescription(run, "", "", 9, Entry("NEW.ZIP", "x", 1, Date(1993, 1, 5)), kFileBaseEzycom);
  RemoveDescription(run, "", 9, "NEW.ZIP", kFileBaseEzycom);
  EXPECT_FALSE(fs::exists(dir / "AREA1/FILE009.BBS"));
  // RemoteAccess: all three files must be there, or nothing is written to any.
  test::WriteBytes(Ezy("HDR/FDB9.HDR"), "");
  test::WriteBytes(Ezy("IDX/FDB9.IDX"), "");
  // The TXT file is the missing one. A header or index record written without it would point to a
  // text that is not there.
  InsertDescription(run, "", "", 9, Entry("NEW.ZIP", "x", 1, Date(1993, 1, 5)), kFileBaseRa);
  EXPECT_EQ(fs::file_size(dir / "HDR/FDB9.HDR"), 0u);
  EXPECT_EQ(fs::file_size(dir / "IDX/FDB9.IDX"), 0u);
  EXPECT_FALSE(fs::exists(dir / "TXT/FDB9.TXT"));
}

TEST_F(FileBaseRecordsTest, AreaZeroIsNeverReadOrWritten) {
  // Complete files for area 0 are put in place, each with a matching record, so only the area
  // number can be what stops the calls.
  const std::string ezy = EzycomRecord("FOO.ZIP", "Ezycom text", 1, kJan5th1993);
  const std::string hdr = RaHeader("FOO.ZIP", 1, Date(1993, 1, 5), Date(1993, 1, 5), 0);
  const std::string idx = RaIndex("FOO.ZIP", Date(1993, 1, 5), 0);
  const std::string txt = std::string("RA text") + '\0';
  test::WriteBytes(Ezy("AREA1/FILE000.BBS"), ezy);
  test::WriteBytes(Ezy("HDR/FDB0.HDR"), hdr);
  test::WriteBytes(Ezy("IDX/FDB0.IDX"), idx);
  test::WriteBytes(Ezy("TXT/FDB0.TXT"), txt);
  for (int type : {kFileBaseEzycom, kFileBaseRa}) {
    // The lookup takes the type of the base from the configuration, while insertion and removal
    // are given it as an argument, so both have to be set in step.
    run.cfg.SetByte(cfg::kFileBaseType, static_cast<uint8_t>(type));
    FileEntry e = Entry("FOO.ZIP", "", 0, 0);
    LookupDescription(run, "", 0, e);
    EXPECT_EQ(e.description, "") << type;
    InsertDescription(run, "", "", 0, Entry("NEW.ZIP", "x", 1, Date(1993, 1, 5)), type);
    RemoveDescription(run, "", 0, "FOO.ZIP", type);
  }
  EXPECT_EQ(test::ReadBytes(dir / "AREA1/FILE000.BBS"), ezy);
  EXPECT_EQ(test::ReadBytes(dir / "HDR/FDB0.HDR"), hdr);
  EXPECT_EQ(test::ReadBytes(dir / "IDX/FDB0.IDX"), idx);
  EXPECT_EQ(test::ReadBytes(dir / "TXT/FDB0.TXT"), txt);
}

TEST_F(FileBaseRecordsTest, RaLookupOfAHandMadeBase) {
  run.cfg.SetByte(cfg::kFileBaseType, kFileBaseRa);
  const uint32_t d = Date(1993, 1, 5);
  // TXT: junk, then the descriptions, each ended by a 0 byte; the last one runs on.
  std::string txt = std::string("junk") + '\0' + "Old foo" + '\0' + "Current foo" + '\0' +
                    "Bar text" + '\0' + std::string(300, 'r');
  // The texts start at 5, 13, 25 and 34: "junk" and its 0 byte take 5 bytes, "Old foo" 8, "Current
  // foo" 12 and "Bar text" 9. The headers and index records below use these offsets.
  test::WriteBytes(Ezy("TXT/FDB12.TXT"), txt);
  test::WriteBytes(Ezy("HDR/FDB12.HDR"), RaHeader("FOO.ZIP", 1, d, d, 5, 0x01) +
                                             RaHeader("FOO.ZIP", 2, d, d, 13, 0) +
                                             RaHeader("BAR.ZIP", 3, d, d, 25, 0) +
                                             RaHeader("LONG.ZIP", 4, d, d, 34, 0) +
                                             RaHeader("LOST.ZIP", 5, d, d, 9999, 0));
  // The index records stand in the same order as the headers, and both FOO.ZIP entries look alike
  // here except for their offsets.
  test::WriteBytes(Ezy("IDX/FDB12.IDX"), RaIndex("FOO.ZIP", d, 5) + RaIndex("FOO.ZIP", d, 13) +
                                             RaIndex("BAR.ZIP", d, 25) + RaIndex("LONG.ZIP", d, 34) +
                                             RaIndex("LOST.ZIP", d, 9999));
  struct Case {
    const char* name;
    std::string description;
  } cases[] = {
      {"FOO.ZIP", "Current foo"},  // the first one's header marks it deleted
      {"bar.zip", "Bar text"},
      {"LONG.ZIP", std::string(255, 'r')},  // at most 255 bytes are read
      {"LOST.ZIP", ""},                     // offset beyond the end
      {"NONE.ZIP", ""},
  };
  for (const Case& c : cases) {
    FileEntry e = Entry(c.name, "", 0, 0);
    LookupDescription(run, "", 12, e);
    EXPECT_EQ(e.description, c.description) << c.name;
    EXPECT_EQ(e.size, 0) << "only the Ezycom base gives sizes";
  }
}

TEST_F(FileBaseRecordsTest, RaInsertAppendsTextHeaderAndIndex) {
  test::ScopedCwd cwd(dir.path());
  const uint32_t d = Date(1993, 1, 5);
  const std::string hdr0 = RaHeader("OLD.ZIP", 1, d, d, 0);
  const std::string idx0 = RaIndex("OLD.ZIP", d, 0);
  const std::string txt0 = std::string("Old text.") + '\0';  // 10 bytes
  test::WriteBytes(Ezy("HDR/FDB3.HDR"), hdr0);
  test::WriteBytes(Ezy("IDX/FDB3.IDX"), idx0);
  test::WriteBytes(Ezy("TXT/FDB3.TXT"), txt0);

  // The upload date comes from the clock, so it can only be pinned between a reading before and
  // one after the insertion.
  const uint32_t before = CurrentPackedTime(run);
  InsertDescription(run, "", "", 3,
                    Entry("NEW.ZIP", "A new tool", 54321, Date(1993, 1, 5, 10, 20, 30), 0x12345678),
                    kFileBaseRa);
  const uint32_t after = CurrentPackedTime(run);

  const std::string txt = test::ReadBytes(dir / "TXT/FDB3.TXT");
  EXPECT_EQ(txt, txt0 + "A new tool" + '\0');
  const std::string h = test::ReadBytes(dir / "HDR/FDB3.HDR");
  ASSERT_EQ(h.size(), 2 * 194u);
  EXPECT_EQ(h.substr(0, 194), hdr0);
  const size_t r = 194;
  EXPECT_EQ(GetCounted(h, r + 0), "NEW.ZIP");
  EXPECT_EQ(Get32(h, r + 13), 54321u);
  EXPECT_EQ(Get32(h, r + 17), 0x12345678u);
  EXPECT_EQ(GetCounted(h, r + 21), "Upload Bot");
  const uint32_t uploaded = Get32(h, r + 57);
  EXPECT_GE(uploaded, before);
  EXPECT_LE(uploaded, after);
  EXPECT_EQ(Get32(h, r + 61), Date(1993, 1, 5, 10, 20, 30));
  // A new file counts as last downloaded at the moment of its upload, with a download counter of
  // 0.
  EXPECT_EQ(Get32(h, r + 65), uploaded);
  EXPECT_EQ(Get16(h, r + 69), 0);
  EXPECT_EQ(h[r + 71], 0);
  EXPECT_EQ(h[r + 72], 0);  // empty counted string
  // Each of the five keyword fields of 16 bytes holds a counted string of one space: the length
  // byte 1, then ' '. They are not left empty.
  for (size_t k : {88u, 104u, 120u, 136u, 152u}) EXPECT_EQ(h.substr(r + k, 2), std::string("\x01 ")) << k;
  EXPECT_EQ(Get16(h, r + 168), 0);
  // The old length of the TXT file, where the new text begins.
  EXPECT_EQ(Get32(h, r + 170), 10u);
  EXPECT_TRUE(Zero(h, r + 174, 20));

  const std::string x = test::ReadBytes(dir / "IDX/FDB3.IDX");
  ASSERT_EQ(x.size(), 2 * 41u);
  EXPECT_EQ(x.substr(0, 41), idx0);
  EXPECT_EQ(GetCounted(x, 41 + 0), "NEW.ZIP");
  // The very value found in the header, so the two records must share one reading of the clock.
  EXPECT_EQ(Get32(x, 41 + 13), uploaded);
  EXPECT_TRUE(Zero(x, 41 + 17, 20));
  EXPECT_EQ(Get32(x, 41 + 37), 10u);
  // The temporary directory is also the working directory here, so a file of this name left behind
  // in the current directory would show up.
  EXPECT_FALSE(fs::exists(dir / "OLVEXTMP.TIM"));

  // Read back through the lookup as well.
  run.cfg.SetByte(cfg::kFileBaseType, kFileBaseRa);
  FileEntry e = Entry("NEW.ZIP", "", 0, 0);
  LookupDescription(run, "", 3, e);
  EXPECT_EQ(e.description, "A new tool");
}

TEST_F(FileBaseRecordsTest, RaInsertCutsTheTextTo254) {
  test::ScopedCwd cwd(dir.path());
  test::WriteBytes(Ezy("HDR/FDB4.HDR"), "");
  test::WriteBytes(Ezy("IDX/FDB4.IDX"), "");
  test::WriteBytes(Ezy("TXT/FDB4.TXT"), "");
  InsertDescription(run, "", "", 4, Entry("A.ZIP", std::string(255, 'z'), 1, Date(1993, 1, 5)),
                    kFileBaseRa);
  // With its 0 byte the text takes 255 bytes, which is also the most a lookup reads, so the
  // terminator is still within reach.
  EXPECT_EQ(test::ReadBytes(dir / "TXT/FDB4.TXT"), std::string(254, 'z') + '\0');
  const std::string h = test::ReadBytes(dir / "HDR/FDB4.HDR");
  ASSERT_EQ(h.size(), 194u);
  // The first text in an empty TXT file starts at offset 0, so 0 is a valid offset and does not
  // mean that there is no text.
  EXPECT_EQ(Get32(h, 170), 0u);
}

TEST_F(FileBaseRecordsTest, RaRemoveMarksTheFirstLiveHeader) {
  const uint32_t d = Date(1993, 1, 5);
  const std::string r0 = RaHeader("FOO.ZIP", 1, d, d, 0, 0x01);
  const std::string r1 = RaHeader("FOO.ZIP", 2, d, d, 0, 0x04);
  const std::string r2 = RaHeader("BAR.ZIP", 3, d, d, 0, 0);
  // Only the HDR file is created, so the removal has to manage without the index and text files.
  test::WriteBytes(Ezy("HDR/FDB8.HDR"), r0 + r1 + r2);
  RemoveDescription(run, "", 8, "FOO.ZIP", kFileBaseRa);
  const std::string b = test::ReadBytes(dir / "HDR/FDB8.HDR");
  std::string marked = r1;
  marked[71] = 0x05;
  // Comparing the whole file shows that just one byte changed: 0x04 became 0x05, and the record
  // already deleted and the other file kept theirs.
  EXPECT_EQ(b, r0 + marked + r2);
}

// Ezycom: the description decides; records marked deleted are never reported.
TEST_F(FileBaseRecordsTest, EzycomDescriptionSearch) {
  run.cfg.SetByte(cfg::kFileBaseType, kFileBaseEzycom);
  // GONE.ZIP has 0x24, so the deletion bit must be tested by itself and not by comparing the whole
  // flags byte. "game" and "GAME" both have to match, whatever their case.
  test::WriteBytes(Ezy("AREA1/FILE007.BBS"),
                   EzycomRecord("DOOM.ZIP", "Doom, the game", 1234, kJan5th1993) +
                       EzycomRecord("OLD.ZIP", "Old game, deleted", 1, kJan5th1993, 0x20) +
                       EzycomRecord("GONE.ZIP", "Game gone and flagged", 1, kJan5th1993, 0x24) +
                       EzycomRecord("TOOL.ZIP", "A tool", 1, kJan5th1993) +
                       EzycomRecord("CHESS.ZIP", "Board GAME", 77, (13 << 9) + (11 << 5) + 30) +
                       std::string(60, 'x'));  // a record cut short
  std::vector<FileEntry> found = SearchDescriptions(run, "", "", 7, "GAME", SIZE_MAX);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "DOOM.ZIP");
  EXPECT_EQ(found[0].description, "Doom, the game");
  EXPECT_EQ(found[0].size, 1234);
  EXPECT_EQ(found[0].date, Date(1993, 1, 5));
  EXPECT_EQ(found[1].name, "CHESS.ZIP");
  EXPECT_EQ(found[1].date, Date(1993, 12, 31));
  // The last argument limits the number of results, so the search stops after DOOM.ZIP.
  EXPECT_EQ(SearchDescriptions(run, "", "", 7, "GAME", 1).size(), 1u);
  EXPECT_TRUE(SearchDescriptions(run, "", "", 8, "GAME", SIZE_MAX).empty());  // no such file
  EXPECT_TRUE(SearchDescriptions(run, "", "", 0, "GAME", SIZE_MAX).empty());  // area 0
}

// RemoteAccess 2.00: the keywords, or the long description unless Fast Description Search
// is on; only live records with a name.
TEST_F(FileBaseRecordsTest, RaDescriptionSearch) {
  run.cfg.SetByte(cfg::kFileBaseType, kFileBaseRa);
  const uint32_t up = Date(1995, 1, 1), fd = Date(1994, 6, 7, 8, 9, 10);
  // The texts start at 0, 18, 31 and 40, the offsets given in the headers below.
  const std::string texts = std::string("Doom, the shooter") + '\0' + "A chess game" + '\0' +
                            "Old game" + '\0' + "Racing" + '\0';
  // Takes the header by value and returns the changed copy. The fields lie 16 bytes apart from 88
  // on, and there is room for five; a sixth would run into the bytes from 168.
  auto withKeywords = [](std::string h, std::initializer_list<const char*> words) {
    size_t off = 88;
    for (const char* w : words) {
      PutCs(h, off, 15, w);
      off += 16;
    }
    return h;
  };
  // OLD.ZIP is deleted and the fourth record has no name, so neither may appear although their
  // keywords match. CAR.ZIP matches in neither place, and the last 100 bytes are not a full
  // record.
  test::WriteBytes(Ezy("HDR/FDB3.HDR"),
                   withKeywords(RaHeader("DOOM.ZIP", 1000, up, fd, 0), {"SHOOTER", "Games", "3D"}) +
                       RaHeader("CHESS.ZIP", 2000, up, fd, 18) +
                       withKeywords(RaHeader("OLD.ZIP", 1, up, fd, 31, 0x01), {"GAMES"}) +
                       withKeywords(RaHeader("", 1, up, fd, 40), {"GAMES"}) +
                       RaHeader("CAR.ZIP", 3, up, fd, 40) + std::string(100, 'x'));
  test::WriteBytes(Ezy("TXT/FDB3.TXT"), texts);

  // "game" is found inside the keyword "Games", so a part of a keyword is enough and case does not
  // matter.
  std::vector<FileEntry> found = SearchDescriptions(run, "", "", 3, "game", SIZE_MAX);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "DOOM.ZIP");  // by its keyword
  EXPECT_EQ(found[0].description, "Doom, the shooter");
  EXPECT_EQ(found[0].size, 1000);
  // The date reported is the file date at offset 61, not the upload date; the two differ here so
  // that a mix-up would show.
  EXPECT_EQ(found[0].date, fd);
  EXPECT_EQ(found[1].name, "CHESS.ZIP");  // by its long description
  EXPECT_EQ(found[1].description, "A chess game");

  run.cfg.SetSwitch(kSwFastDescriptionSearch, true);
  // CHESS.ZIP drops out because only its long description has the word.
  found = SearchDescriptions(run, "", "", 3, "GAME", SIZE_MAX);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "DOOM.ZIP");
  // Even a match by keyword takes its description from the TXT file.
  EXPECT_EQ(found[0].description, "Doom, the shooter");

  // Without its TXT file the area yields nothing.
  fs::remove(dir / "TXT/FDB3.TXT");
  // Tried with the switch on and then off: a matching keyword is not enough when the text file is
  // gone.
  EXPECT_TRUE(SearchDescriptions(run, "", "", 3, "GAME", SIZE_MAX).empty());
  run.cfg.SetSwitch(kSwFastDescriptionSearch, false);
  EXPECT_TRUE(SearchDescriptions(run, "", "", 3, "GAME", SIZE_MAX).empty());
}

// A TXT file longer than one read, offsets in order and one pointing back, and one whose
// text runs to the end of the file without its 0 byte.
TEST_F(FileBaseRecordsTest, RaDescriptionSearchThroughALargeText) {
  run.cfg.SetByte(cfg::kFileBaseType, kFileBaseRa);
  std::string hdr, txt;
  std::vector<uint32_t> offsets;
  for (int i = 0; i < 3000; ++i) {
    // Noted before the text is added, so it is the position where this record's text starts.
    offsets.push_back(static_cast<uint32_t>(txt.size()));
    // Matches fall on 5, 705, 1405, 2105 and 2805, spread over the whole file so that texts far
    // from the start are searched as well.
    const std::string d = (i % 700 == 5 ? "Wanted text " : "Other text ") + std::to_string(i);
    hdr += RaHeader("F" + std::to_string(i) + ".ZIP", 1, 0, 0, offsets.back());
    txt += d + std::string(40, ' ') + '\0';
  }
  // Guards the fixture itself: if the texts were shortened, the test would otherwise pass without
  // needing more than one read.
  ASSERT_GT(txt.size(), 2u * 65536);
  // Follows headers whose offsets are near the end of the text, so the search has to go back to a
  // part it has already passed.
  hdr += RaHeader("BACK.ZIP", 1, 0, 0, offsets[5]);
  // The size at this moment is where the last text will start, so the offset has to be taken
  // before the text is added.
  hdr += RaHeader("END.ZIP", 1, 0, 0, static_cast<uint32_t>(txt.size()));
  txt += "Wanted at the end";
  test::WriteBytes(Ezy("HDR/FDB9.HDR"), hdr);
  test::WriteBytes(Ezy("TXT/FDB9.TXT"), txt);
  for (bool fast : {false, true}) {
    run.cfg.SetSwitch(kSwFastDescriptionSearch, fast);
    std::vector<std::string> got;
    for (const FileEntry& f : SearchDescriptions(run, "", "", 9, "WANTED", SIZE_MAX))
      got.push_back(f.name + "=" + Trim(f.description));
    if (fast) {
      EXPECT_TRUE(got.empty());  // the records have no keywords
      continue;
    }
    // Results come in the order of the headers, not of the texts, so BACK.ZIP stands near the end
    // although its text lies near the start. Trim removes the 40 spaces of padding.
    EXPECT_EQ(got, (std::vector<std::string>{"F5.ZIP=Wanted text 5", "F705.ZIP=Wanted text 705",
                                             "F1405.ZIP=Wanted text 1405",
                                             "F2105.ZIP=Wanted text 2105",
                                             "F2805.ZIP=Wanted text 2805", "BACK.ZIP=Wanted text 5",
                                             "END.ZIP=Wanted at the end"}));
  }
}

}  // namespace
}  // namespace olvex
