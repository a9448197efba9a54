// File services over POSIX with DOS semantics. Every path argument is a stored path
// (DOS or Unix form); translation to the host happens inside.
#pragma once
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace olvex {

// DOS attribute bits.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,  // dot files
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrAll = 0x37,  // hidden, system and directories included
};

struct DirEntry {
  std::string name;  // name as on disk
  int64_t size = 0;
  uint32_t time = 0;  // packed DOS time of mtime (local)
  uint8_t attr = 0;
};

// Directory search by mask (the last component of pathAndMask) and attribute: as DOS,
// normal files always match; hidden (dot) files and directories only when asked for.
// "." and ".." are never returned.
class DirSearch {
 public:
  DirSearch();
  ~DirSearch();
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;
  bool First(std::string_view pathAndMask, uint8_t attrs, DirEntry& out);
  bool Next(DirEntry& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Calls fn with the name of every entry that matches the mask (the last component of
// pathAndMask), of every kind (as a search with kAttrAll), in directory order; no entry is
// looked at beyond its name, so the cost is the directory's reading alone. False when the
// directory cannot be read.
bool ForEachName(std::string_view pathAndMask, const std::function<void(std::string_view)>& fn);

// As ForEachName, in no particular order, from the name set that the run keeps of the
// directory (DirectoryKnowledge), so that one listing serves every caller of a run; fresh
// lists the directory again first (another program changed it). Without directory
// knowledge, ForEachName.
bool ForEachKnownName(std::string_view pathAndMask, bool fresh,
                      const std::function<void(std::string_view)>& fn);

// All entries of a search, in directory order.
std::vector<DirEntry> ListDirectory(std::string_view pathAndMask, uint8_t attrs);

bool PathExists(std::string_view path);        // file or directory
bool IsDirectory(std::string_view path);
// True when the path itself names a regular file: a symbolic link is never followed.
bool IsRegularFileNoFollow(std::string_view path);
// Whether dir holds name, in exactly this case, as another name of the regular file at path
// (a hard link of it; links are not followed). Never reads the directory.
bool IsLinkOf(std::string_view dir, std::string_view name, std::string_view path);
[[nodiscard]] bool GetFileInfo(std::string_view path, DirEntry& out);

// Looks up names in one directory as a path names them: case-insensitively, the name in
// exactly its case first, else the smallest name that matches. A name present in its own
// case costs one stat; the directory is read once, at the first name that is not. A name
// that is not a plain name (IsPlainName) is never found.
class DirectoryLookup {
 public:
  explicit DirectoryLookup(std::string_view dir);
  [[nodiscard]] bool Find(std::string_view name, DirEntry& out);

 private:
  std::string host_;  // the directory's host path, with a trailing '/'
  bool listed_ = false;
  std::unordered_map<std::string, std::string> byFolded_;  // lower case -> smallest name
};
[[nodiscard]] bool GetFileTime(std::string_view path, uint32_t& packed);
[[nodiscard]] bool SetFileTime(std::string_view path, uint32_t packed);
[[nodiscard]] bool GetModifiedTime(std::string_view path, int64_t& unixSeconds);  // mtime as Unix time
[[nodiscard]] bool CreateEmptyFile(std::string_view path);   // create or truncate
[[nodiscard]] bool TruncateFile(std::string_view path, int64_t size);
bool RemoveFile(std::string_view path);
[[nodiscard]] bool RenameNoReplace(std::string_view from, std::string_view to);  // never replaces
// Gives the file a second name (a hard link), never replacing one: EEXIST when taken;
// EXDEV, EPERM or EOPNOTSUPP where the file systems cannot link it.
[[nodiscard]] bool LinkNoReplace(std::string_view from, std::string_view to);
[[nodiscard]] bool ReplaceFile(std::string_view from, std::string_view to);      // rename over
[[nodiscard]] bool MakeDirectory(std::string_view path);
// Copies by blocks of 8192 bytes with the source's time stamp, flushes the copy and puts it
// in place whole (a hidden temporary of ours until then); never replaces an existing target.
[[nodiscard]] bool CopyFileBlocks(std::string_view from, std::string_view to);
// True when two stored paths name the same file: the same inode when both exist, else the
// same host path.
bool SameFile(std::string_view a, std::string_view b);
bool SameFileSystem(std::string_view a, std::string_view b);
int64_t DriveSize(char letter);  // -1 when the drive does not exist
int64_t DriveFree(char letter);
int64_t FreeSpaceOf(std::string_view path);  // statvfs of the directory, -1 on failure

// Identity and change stamp of a directory (st_dev, st_ino, st_size, mtime and ctime in
// nanoseconds): equal stamps mean no entry was added or removed, as far as the file
// system's time stamp resolution can tell.
struct DirectoryStamp {
  uint64_t device = 0, inode = 0;
  int64_t size = 0, modifiedNs = 0, changedNs = 0;
  bool operator==(const DirectoryStamp&) const = default;
};
[[nodiscard]] bool GetDirectoryStamp(std::string_view path, DirectoryStamp& out);
// The same of a host directory ("" for the current one).
[[nodiscard]] bool GetHostDirectoryStamp(const std::string& host, DirectoryStamp& out);

// Whether a stamp known since takenNs (real time, ns) still stands for a directory whose
// stamp is now, at the real time nowNs: equal stamps are trusted when the known one was
// taken at least kStampSettleNs after the directory's last change (a later change shows in
// its time stamps), or while that change is still recent: a burst of changes of the run's
// own keeps what it knows, and the first look after a pause reads the directory again,
// which finds a change that fell into the same time stamp tick as one of ours.
constexpr int64_t kStampSettleNs = 2'000'000'000;  // covers 2-second (FAT) time stamps
bool StampTrusted(const DirectoryStamp& known, int64_t takenNs, const DirectoryStamp& now, int64_t nowNs);
// The real time in nanoseconds, for StampTrusted.
int64_t RealTimeNs();

// A file that other programs pick up by its name appears whole or not at all: it is
// written and flushed under a temporary name that they ignore, then put into place under its
// name without replacing anything.
//   StagedFile f;
//   if (!f.Stage(dir, bytes)) ...;           // errno says why
//   while (f.Place(NextName()) == NewFileResult::kExists) {}
// A name counts as taken when it or any case variant of it exists ("17.MSG" takes "17.msg").
// The temporary is removed by the destructor when it was not placed.
//
// Files written together are flushed together: each is staged with kWithGroup (written, not
// yet flushed), FlushStaged flushes them all at once, and then each is placed.
enum class NewFileResult { kCreated, kExists, kFailed };
class StagedFile {
 public:
  enum Flush { kNow, kWithGroup };
  StagedFile() = default;
  ~StagedFile() { Discard(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Writes bytes to a new temporary file in dir (a stored path; empty: the current
  // directory) and, with kNow, flushes it to disk. False, with errno, when that fails;
  // nothing stays.
  [[nodiscard]] bool Stage(std::string_view dir, std::string_view bytes, Flush flush = kNow);
  // Puts the staged file into its directory under the plain name; one staged kWithGroup
  // and not yet flushed by FlushStaged is flushed first. kExists leaves it staged for
  // another name; kFailed sets errno.
  [[nodiscard]] NewFileResult Place(std::string_view name);
  bool Staged() const { return !temp_.empty(); }
  void Discard();

 private:
  friend bool FlushStaged(const std::vector<StagedFile*>& files);
  std::string dir_, temp_;  // host paths
  bool flushed_ = false;
};

// Flushes staged files together: a few file by file, their writes started at once; a
// larger group by one syncfs of each file system it is on. False, with errno, when a flush
// failed; the files stay staged and unflushed then. Files not staged are passed over.
[[nodiscard]] bool FlushStaged(const std::vector<StagedFile*>& files);

// Flushes each file system that holds one of the paths (stored paths of files or
// directories) once (syncfs): what was placed, changed or removed there is on the disk.
// False, with errno, when a flush failed or a path does not exist.
[[nodiscard]] bool SyncFileSystems(const std::vector<std::string>& paths);

// Stage and Place under one name.
[[nodiscard]] NewFileResult WriteNewFile(std::string_view dir, std::string_view name, std::string_view bytes);

// Temporary files of this program are named "." + base + "." + pid + "@" + host + "-" and
// six random characters, in the directory of the file they become or replace. Removes those
// in dir whose process on this host no longer runs, left by a run that was killed (and a
// private directory so named, with what is in it); returns their names.
std::vector<std::string> RemoveDeadTemporaries(std::string_view dir);

// Removes path when it still holds exactly the bytes expected. Two callers that race to
// remove the same file take turns on a byte-range lock of it, and each looks again under the
// lock, so only one removes it and neither removes a file that took its place. False (errno
// set) when the file was not removed; ESTALE when it changed or was replaced meanwhile.
[[nodiscard]] bool RemoveIfUnchanged(std::string_view path, std::string_view expected);

// A directory that only this user may enter (mode 0700), made under $TMPDIR (else /tmp)
// and removed with everything in it when the object goes; its path is a host path with a
// trailing '/', empty when it could not be made.
class PrivateDirectory {
 public:
  PrivateDirectory();
  // One inside parent (a stored path) instead, named as this program's temporary files are,
  // so that RemoveDeadTemporaries removes one that a killed run left.
  explicit PrivateDirectory(std::string_view parent);
  ~PrivateDirectory();
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Whole-file helpers.
// Reads a whole file; false (errno set, EISDIR for a directory) when it cannot be read.
[[nodiscard]] bool ReadWholeFile(std::string_view path, std::string& out);
// What a replacement has made sure of when it returns. kDurable: the new contents survive
// a crash (the directory is flushed too), so a later step may rely on them, such as
// removing the input that they answer. kAtomic: only that a crash leaves the old file or
// the new one, each whole; the new name reaches the disk with the file system's next flush.
enum class Replace { kDurable, kAtomic };
// Writes a temporary file in the same directory, flushes it and renames it over path:
// at every moment the old or the new file exists whole. ownerOnly: mode 0600 (a file that
// holds passwords), else the old file's mode or the usual one.
[[nodiscard]] bool WriteFileAtomic(std::string_view path, std::string_view bytes, bool ownerOnly = false,
                                   Replace how = Replace::kDurable);

// WriteFileAtomic in two steps, for changes that must all be written before any of them is
// put into place: Prepare writes and flushes the new contents beside path (false, errno
// set, when that fails; nothing stays), Commit renames them over path. A replacement that
// was prepared and not committed is removed by Discard or the destructor.
class PreparedReplacement {
 public:
  PreparedReplacement() = default;
  ~PreparedReplacement() { Discard(); }
  PreparedReplacement(const PreparedReplacement&) = delete;
  PreparedReplacement& operator=(const PreparedReplacement&) = delete;
  bool Prepare(std::string_view path, std::string_view bytes, bool ownerOnly = false);
  bool Commit(Replace how = Replace::kDurable);
  void Discard();
  bool Prepared() const { return !temp_.empty(); }

 private:
  std::string host_, temp_;
};

// An open file (shared, deny-none). Moves only.
class File {
 public:
  enum Mode {
    kRead,        // existing file, read only
    kReadWrite,   // existing file, read and write, no truncation
    kCreate,      // create or truncate, read and write
    kCreateExcl,  // create exclusively
    kOpenOrCreate,  // read and write, created when missing
    kAppend,      // write at the end, created when missing
  };
  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  [[nodiscard]] bool Open(std::string_view path, Mode mode);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  // Reads up to n bytes; returns the count (0 at end, -1 on error).
  int64_t Read(void* buf, int64_t n);
  [[nodiscard]] bool ReadExact(void* buf, int64_t n);
  [[nodiscard]] bool Write(const void* buf, int64_t n);
  [[nodiscard]] bool Write(std::string_view s) { return Write(s.data(), static_cast<int64_t>(s.size())); }
  [[nodiscard]] bool Seek(int64_t pos);
  int64_t Tell() const;
  int64_t Size() const;
  [[nodiscard]] bool Sync();
  // Flushes the file's data (and the size it needs to be read back) to the disk.
  [[nodiscard]] bool DataSync();
  // Cuts or extends the file to size bytes.
  [[nodiscard]] bool Truncate(int64_t size);
  // fcntl byte-range lock (write lock) or unlock. Retries for a bounded time when another
  // process holds the range (waitMillis, about 10 s); false when it could not be taken.
  bool LockRegion(int64_t pos, int64_t len, bool lock, int waitMillis = 10000);
  // Writes n bytes at pos while holding a lock on exactly that range; a lock that cannot be
  // had does not stop the write.
  [[nodiscard]] bool WriteLocked(int64_t pos, const void* buf, int64_t n);
  // Locks len bytes at the end of the file as it stands once the lock is held: the lock is
  // taken at the current size (rounded down to a multiple of align) and, when another writer
  // appended meanwhile, taken again at the new end. Returns that position; locked tells
  // whether the lock is held (when it cannot be had, the caller goes on at the end as found).
  int64_t LockAtEnd(int64_t len, int64_t align, bool& locked);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int64_t pos_ = 0;
};

// Test seam for writes. The n-th write of file contents (File::Write, a staged, atomic or
// copied file) of this process from now on
// (n = 1: the next one) writes only its first `partial` bytes and then fails with err, as a
// full disk or an I/O error fails it; with exitCode 0 or more the process ends there
// instead (_exit), as a kill would end it. n = 0 disarms the fault. FileWriteCount() is the
// number of those writes so far, so a test can count the writes of an operation and
// then stop it at each of them.
struct WriteFault {
  int64_t n = 0;
  int64_t partial = 0;
  int err = ENOSPC;
  int exitCode = -1;
};
void InjectWriteFault(const WriteFault& fault);
// Test seam: while on, SameFileSystem answers false, so that a move copies as it does
// between two file systems.
void InjectCrossDevice(bool on);
int64_t FileWriteCount();

// A byte-range lock of an open file held for the life of the object: taken when it is
// made, released when it goes (on every way out, a numbered error included). Held() tells
// whether the lock could be had; the shared bases go on without it when it could not.
class RegionLock {
 public:
  // len bytes at pos (File::LockRegion).
  RegionLock(File& file, int64_t pos, int64_t len) : RegionLock(file, pos, len, false) {
    held_ = file.LockRegion(pos, len, true);
  }
  // len bytes at the end of the file as it stands once the lock is held (File::LockAtEnd);
  // Position() tells where that is.
  static RegionLock AtEnd(File& file, int64_t len, int64_t align) {
    bool held = false;
    const int64_t pos = file.LockAtEnd(len, align, held);
    return RegionLock(file, pos, len, held);
  }
  ~RegionLock() {
    if (held_) file_.LockRegion(pos_, len_, false);
  }
  RegionLock(const RegionLock&) = delete;
  RegionLock& operator=(const RegionLock&) = delete;

  bool Held() const { return held_; }
  int64_t Position() const { return pos_; }
  // Widens the held range to len bytes from the same position; false, with the narrower
  // range still held, when the wider one cannot be had.
  bool Extend(int64_t len) {
    if (!held_ || len <= len_) return held_;
    if (!file_.LockRegion(pos_, len, true)) return false;
    len_ = len;
    return true;
  }

 private:
  RegionLock(File& file, int64_t pos, int64_t len, bool held)
      : file_(file), pos_(pos), len_(len), held_(held) {}

  File& file_;
  int64_t pos_, len_;
  bool held_;
};

// Reads up to count whole records of recordSize bytes, from record first on, and appends
// them to out; returns how many whole records were read (0 at the end of the file).
size_t ReadRecords(File& f, size_t recordSize, uint64_t first, size_t count, std::string& out);

}  // namespace olvex
