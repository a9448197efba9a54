// File services over POSIX with DOS semantics.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/ascii.h"
#include "platform/dir_stream.h"
#include "platform/dostime.h"
#include "platform/name_sets.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace olvex {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Splits a search argument into its directory part (with the separator) and the mask.
void SplitSearchPath(std::string_view pathAndMask, std::string& dir, std::string& mask) {
  size_t cut = std::string_view::npos;
  for (size_t i = pathAndMask.size(); i-- > 0;)
    if (IsSep(pathAndMask[i])) {
      cut = i;
      break;
    }
  const bool drive = pathAndMask.size() >= 2 && pathAndMask[1] == ':' &&
                     ((pathAndMask[0] | 0x20) >= 'a' && (pathAndMask[0] | 0x20) <= 'z');
  if (cut != std::string_view::npos) {
    dir = std::string(pathAndMask.substr(0, cut + 1));
    mask = std::string(pathAndMask.substr(cut + 1));
  } else if (drive) {
    dir = std::string(pathAndMask.substr(0, 2));
    mask = std::string(pathAndMask.substr(2));
  } else {
    dir.clear();
    mask = std::string(pathAndMask);
  }
}

// Host directory of a host path (the part before its last '/'), "." when there is none.
std::string HostParent(const std::string& host) {
  std::string p = host;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t cut = p.rfind('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return p.substr(0, cut);
}

std::string HostBase(const std::string& host) {
  std::string p = host;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t cut = p.rfind('/');
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

uint8_t AttributesOf(const std::string& name, const struct stat& st) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
  else if (S_ISREG(st.st_mode)) attr |= kAttrArchive;
  else attr |= kAttrSystem;  // devices, pipes, sockets: nothing a DOS program would open
  if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
  if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
  return attr;
}

void FillEntry(const std::string& name, const struct stat& st, DirEntry& out) {
  out.name = name;
  out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  out.time = PackedFromUnix(st.st_mtime);
  out.attr = AttributesOf(name, st);
}

bool StatStored(std::string_view path, struct stat& st) { return names::StatFor(path, st, true); }

int OpenHost(const std::string& host, int flags, mode_t mode = 0666) {
  int fd;
  do fd = ::open(host.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The test seam's state (InjectWriteFault): process-wide like the writes it counts.
WriteFault injected;
int64_t writeCount = 0;
bool crossDevice = false;  // InjectCrossDevice

// Every write of a file's contents (File::Write, staged and atomic files, copies) passes
// here, so that the seam can stop any of them.
bool WriteCounted(int fd, const char* p, size_t n) {
  ++writeCount;
  if (injected.n > 0 && --injected.n == 0) {
    WriteAll(fd, p, std::min(n, static_cast<size_t>(std::max<int64_t>(injected.partial, 0))));
    if (injected.exitCode >= 0) _exit(injected.exitCode);
    errno = injected.err;
    return false;
  }
  return WriteAll(fd, p, n);
}

bool SyncDirectory(const std::string& dir) {
  const int fd = OpenHost(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a directory
  ::close(fd);
  return ok;
}

// Flushes closed files (host paths): the write-back of all of them is started first, so
// that each flush waits for writes already under way.
bool FlushHostFiles(const std::vector<std::string>& hosts) {
  std::vector<int> fds;
  bool ok = true;
  int saved = 0;
  for (const std::string& host : hosts) {
    const int fd = OpenHost(host, O_RDONLY);
    if (fd < 0) {
      ok = false;
      saved = errno;
      break;
    }
    (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // only a head start
    fds.push_back(fd);
  }
  for (const int fd : fds) {
    if (ok && fdatasync(fd) != 0) {
      ok = false;
      saved = errno;
    }
    ::close(fd);
  }
  errno = saved;
  return ok;
}


// One syncfs of each file system that holds one of the host paths.
bool SyncHostFileSystems(const std::vector<std::string>& hosts) {
  std::vector<dev_t> done;
  for (const std::string& host : hosts) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return false;
    if (std::find(done.begin(), done.end(), st.st_dev) != done.end()) continue;
    const int fd = OpenHost(host, O_RDONLY);
    if (fd < 0) return false;
    const bool ok = syncfs(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (!ok) return false;
    done.push_back(st.st_dev);
  }
  return true;
}

int RenameNoReplaceHost(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u));
#endif
}

// Moves src to dst (host paths) unless dst exists: EEXIST then.
bool MoveNoReplaceHost(const std::string& src, const std::string& dst) {
  if (RenameNoReplaceHost(src.c_str(), dst.c_str()) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  // The file system cannot rename without replacing: a hard link fails on an existing
  // target just as well.
  if (link(src.c_str(), dst.c_str()) == 0) {
    if (unlink(src.c_str()) == 0) return true;
    const int saved = errno;
    unlink(dst.c_str());
    errno = saved;
    return false;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  // Neither (FAT-like file systems without links): test, then rename.
  struct stat st;
  if (lstat(dst.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(src.c_str(), dst.c_str()) == 0;
}

// Mode of a new file: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

constexpr size_t kTempRandom = 6;  // the "XXXXXX" of mkstemp

// Creates a temporary file of ours for base in the host directory dir (with its trailing
// '/', or empty for the current directory) with the given mode; its path goes to temp.
// The mkstemp template of a temporary of ours for base in the host directory dir.
std::string TemporaryTemplate(const std::string& dir, const std::string& base) {
  return dir + "." + base + "." + std::to_string(ProcessId()) + "@" + HostName() + "-" +
         std::string(kTempRandom, 'X');
}

int CreateTemporary(const std::string& dir, const std::string& base, mode_t mode, std::string& temp) {
  temp = TemporaryTemplate(dir, base);
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (fchmod(fd, mode) != 0) {  // mkstemp makes the file private
    const int saved = errno;
    ::close(fd);
    unlink(temp.c_str());
    errno = saved;
    return -1;
  }
  return fd;
}

// Writes bytes into the open temporary fd, flushes it to disk (unless told not to) and
// closes it; on failure the temporary is removed and errno tells why.
bool FillTemporary(int fd, const std::string& temp, std::string_view bytes, bool flush = true) {
  bool ok = WriteCounted(fd, bytes.data(), bytes.size()) && (!flush || fsync(fd) == 0);
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

// The owner of a temporary file of ours, read back from its name; false for other names.
bool TemporaryOwner(std::string_view name, std::string& host, int& pid) {
  if (name.size() < kTempRandom + 5 || name[0] != '.' || name[name.size() - kTempRandom - 1] != '-')
    return false;
  const size_t hostEnd = name.size() - kTempRandom - 1;
  const size_t at = name.rfind('@', hostEnd);
  if (at == std::string_view::npos || at == 0) return false;
  const size_t dot = name.rfind('.', at - 1);
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == at || at - dot > 10) return false;
  int64_t value = 0;
  for (size_t i = dot + 1; i < at; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    value = value * 10 + (name[i] - '0');
  }
  host = std::string(name.substr(at + 1, hostEnd - at - 1));
  pid = static_cast<int>(value);
  return !host.empty();
}

bool SameHost(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// A stored directory as a host directory with its trailing '/' ("" for the current one).
bool HostDirectory(std::string_view dir, std::string& host) {
  if (dir.empty()) {
    host.clear();
    return true;
  }
  host = HostPath(dir);
  if (host.empty()) {
    errno = ENOENT;
    return false;
  }
  if (host.back() != '/') host += '/';
  return true;
}

}  // namespace

// ---- directory search ---------------------------------------------------------------------

struct DirSearch::Impl {
  DirStream dir;
  std::string mask;
  uint8_t attrs = 0;
};

DirSearch::DirSearch() : impl_(std::make_unique<Impl>()) {}
DirSearch::~DirSearch() = default;

bool DirSearch::First(std::string_view pathAndMask, uint8_t attrs, DirEntry& out) {
  impl_->dir.reset();
  std::string dirPart, mask;
  SplitSearchPath(pathAndMask, dirPart, mask);
  if (mask.empty()) return false;
  std::string host = dirPart.empty() ? std::string(".") : HostPath(dirPart);
  if (host.empty()) return false;
  impl_->dir = OpenDirStream(host);
  if (!impl_->dir) return false;
  impl_->mask = std::move(mask);
  impl_->attrs = attrs;
  return Next(out);
}

bool DirSearch::Next(DirEntry& out) {
  if (!impl_->dir) return false;
  const bool wantDirs = impl_->attrs & kAttrDirectory;
  const bool wantHidden = impl_->attrs & kAttrHidden;
  const bool wantSystem = impl_->attrs & kAttrSystem;
  DIR* const dir = impl_->dir.get();
  while (dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    if (n[0] == '.' && !wantHidden) continue;
    if (e->d_type == DT_DIR && !wantDirs) continue;
    if (!MatchMask(impl_->mask, n)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), n, &st, 0) != 0 && fstatat(dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;  // vanished meanwhile
    if (S_ISDIR(st.st_mode) && !wantDirs) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !wantSystem) continue;
    FillEntry(n, st, out);
    return true;
  }
  impl_->dir.reset();
  return false;
}

bool ForEachName(std::string_view pathAndMask, const std::function<void(std::string_view)>& fn) {
  std::string dirPart, mask;
  SplitSearchPath(pathAndMask, dirPart, mask);
  if (mask.empty()) return false;
  const std::string host = dirPart.empty() ? std::string(".") : HostPath(dirPart);
  if (host.empty()) return false;
  const DirStream dir = OpenDirStream(host);
  if (!dir) return false;
  while (dirent* e = readdir(dir.get())) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    if (MatchMask(mask, n)) fn(n);
  }
  return true;
}

bool ForEachKnownName(std::string_view pathAndMask, bool fresh,
                      const std::function<void(std::string_view)>& fn) {
  if (!names::Kept()) return ForEachName(pathAndMask, fn);
  std::string dirPart, mask;
  SplitSearchPath(pathAndMask, dirPart, mask);
  if (mask.empty()) return false;
  std::string host;
  if (!dirPart.empty()) {
    host = HostPath(dirPart);
    if (host.empty()) return false;
  }
  return names::ForEach(host, fresh, [&](const std::string& n) {
    if (MatchMask(mask, n)) fn(n);
  });
}

std::vector<DirEntry> ListDirectory(std::string_view pathAndMask, uint8_t attrs) {
  std::vector<DirEntry> out;
  DirSearch search;
  DirEntry e;
  for (bool ok = search.First(pathAndMask, attrs, e); ok; ok = search.Next(e)) out.push_back(e);
  return out;
}

// ---- single files ---------------------------------------------------------------------------

bool PathExists(std::string_view path) {
  struct stat st;
  return StatStored(path, st);
}

bool IsDirectory(std::string_view path) {
  struct stat st;
  return StatStored(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFileNoFollow(std::string_view path) {
  struct stat st;
  return names::StatFor(path, st, false) && S_ISREG(st.st_mode);
}

bool IsLinkOf(std::string_view dir, std::string_view name, std::string_view path) {
  std::string hostDir = HostPath(dir);
  const std::string host = HostPath(path);
  if (hostDir.empty() || host.empty() || !IsPlainName(name)) return false;
  if (hostDir.back() != '/') hostDir += '/';
  struct stat a, b;
  return lstat((hostDir + std::string(name)).c_str(), &a) == 0 && lstat(host.c_str(), &b) == 0 &&
         S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool GetFileInfo(std::string_view path, DirEntry& out) {
  struct stat st;
  std::string host;
  if (!names::StatFor(path, st, true, &host)) return false;
  FillEntry(HostBase(host), st, out);
  return true;
}

DirectoryLookup::DirectoryLookup(std::string_view dir) : host_(HostPath(dir)) {
  if (!host_.empty() && host_.back() != '/') host_ += '/';
}

bool DirectoryLookup::Find(std::string_view name, DirEntry& out) {
  if (host_.empty() || !IsPlainName(name)) return false;
  auto fold = [](std::string_view s) {
    std::string f(s);
    for (char& c : f)
      c = AsciiLower(c);
    return f;
  };
  struct stat st;
  std::string found(name);
  if (stat((host_ + found).c_str(), &st) != 0) {
    if (!listed_) {
      listed_ = true;
      if (const DirStream d = OpenDirStream(host_)) {
        while (dirent* e = readdir(d.get())) {
          const std::string n = e->d_name;
          if (n == "." || n == "..") continue;
          auto [it, added] = byFolded_.emplace(fold(n), n);
          if (!added && n < it->second) it->second = n;
        }
      }
    }
    const auto it = byFolded_.find(fold(name));
    if (it == byFolded_.end()) return false;
    found = it->second;
    if (stat((host_ + found).c_str(), &st) != 0) return false;
  }
  FillEntry(found, st, out);
  return true;
}

bool GetFileTime(std::string_view path, uint32_t& packed) {
  struct stat st;
  if (!StatStored(path, st)) return false;
  packed = PackedFromUnix(st.st_mtime);
  return true;
}

bool GetModifiedTime(std::string_view path, int64_t& unixSeconds) {
  struct stat st;
  if (!StatStored(path, st)) return false;
  unixSeconds = static_cast<int64_t>(st.st_mtime);
  return true;
}

bool SetFileTime(std::string_view path, uint32_t packed) {
  const std::string host = HostPath(path);
  if (host.empty()) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time is left alone
  times[1].tv_sec = FromLocalTime(UnpackDosTime(packed));
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, host.c_str(), times, 0) == 0;
}

bool CreateEmptyFile(std::string_view path) {
  const std::string host = HostPath(path);
  if (host.empty()) return false;
  const int fd = OpenHost(host, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  names::Added(host);
  return ::close(fd) == 0;
}

bool TruncateFile(std::string_view path, int64_t size) {
  const std::string host = HostPath(path);
  return !host.empty() && size >= 0 && truncate(host.c_str(), size) == 0;
}

bool RemoveFile(std::string_view path) {
  const std::string host = HostPath(path);
  if (host.empty() || unlink(host.c_str()) != 0) return false;
  names::Removed(host);
  return true;
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
  const std::string src = HostPath(from), dst = names::HostPathFor(to, names::Use::kForNew);
  if (src.empty() || dst.empty()) {
    errno = ENOENT;
    return false;
  }
  if (MoveNoReplaceHost(src, dst)) {
    names::Removed(src);
    names::Added(dst);
    return true;
  }
  if (errno == EEXIST) {
    const int saved = errno;
    names::Taken(dst);
    errno = saved;
  }
  return false;
}

bool LinkNoReplace(std::string_view from, std::string_view to) {
  const std::string src = HostPath(from), dst = names::HostPathFor(to, names::Use::kForNew);
  if (src.empty() || dst.empty()) {
    errno = ENOENT;
    return false;
  }
  const bool linked = link(src.c_str(), dst.c_str()) == 0;
  const int saved = errno;
  if (linked || saved == EEXIST) names::Added(dst);  // either way the name is taken now
  errno = saved;
  return linked;
}

bool ReplaceFile(std::string_view from, std::string_view to) {
  const std::string src = HostPath(from), dst = HostPath(to);
  if (src.empty() || dst.empty() || rename(src.c_str(), dst.c_str()) != 0) return false;
  names::Removed(src);
  names::Added(dst);
  return true;
}

bool MakeDirectory(std::string_view path) {
  const std::string host = names::HostPathFor(path, names::Use::kForNew);
  if (host.empty() || mkdir(host.c_str(), 0777) != 0) return false;
  names::Added(host);
  return true;
}

bool CopyFileBlocks(std::string_view from, std::string_view to) {
  const std::string src = HostPath(from), dst = names::HostPathFor(to, names::Use::kForNew);
  if (src.empty() || dst.empty()) return false;
  const int in = OpenHost(src, O_RDONLY);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0) {
    ::close(in);
    return false;
  }
  // Written under a temporary name of ours in the target's directory and put in place
  // whole: a copy cut short is never seen under the name, and one a killed run left is
  // removed by the next run (RemoveDeadTemporaries).
  const std::string dir = HostParent(dst);
  std::string temp;
  const int out = CreateTemporary(dir == "/" ? dir : dir + "/", HostBase(dst), NewFileMode(), temp);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char block[8192];
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteCounted(out, block, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  // The copy keeps the source's time stamp.
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  if (ok && (futimens(out, times) != 0 || fsync(out) != 0)) ok = false;
  int saved = errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  ::close(in);
  if (ok && !MoveNoReplaceHost(temp, dst)) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    if (saved == EEXIST) names::Taken(dst);  // another program took the name meanwhile
    unlink(temp.c_str());  // the copy is ours: no half file stays behind
    errno = saved;
    return false;
  }
  names::Added(dst);
  SyncDirectory(dir);  // the new name is on disk too before a source goes
  return true;
}

bool SameFile(std::string_view a, std::string_view b) {
  const std::string ha = HostPath(a), hb = HostPath(b);
  if (ha.empty() || hb.empty()) return false;
  struct stat sa, sb;
  if (stat(ha.c_str(), &sa) == 0 && stat(hb.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  return ha == hb;
}

bool SameFileSystem(std::string_view a, std::string_view b) {
  if (crossDevice) return false;
  auto deviceOf = [](std::string_view p, dev_t& dev) {
    const std::string host = HostPath(p);
    if (host.empty()) return false;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 && stat(HostParent(host).c_str(), &st) != 0) return false;
    dev = st.st_dev;
    return true;
  };
  dev_t da, db;
  return deviceOf(a, da) && deviceOf(b, db) && da == db;
}

int64_t DriveSize(char letter) {
  const std::string root = DriveRoot(letter);
  struct statvfs vfs;
  if (root.empty() || statvfs(root.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t DriveFree(char letter) {
  const std::string root = DriveRoot(letter);
  struct statvfs vfs;
  if (root.empty() || statvfs(root.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t FreeSpaceOf(std::string_view path) {
  const std::string host = HostPath(path);
  if (host.empty()) return -1;
  struct statvfs vfs;
  if (statvfs(host.c_str(), &vfs) != 0 && statvfs(HostParent(host).c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

// ---- whole files ----------------------------------------------------------------------------

PrivateDirectory::PrivateDirectory() {
  std::string base = GetEnv("TMPDIR");
  if (base.empty() || base[0] != '/') base = "/tmp";
  if (base.back() != '/') base += '/';
  std::string templ = base + "olvex-XXXXXX";
  if (mkdtemp(templ.data())) path_ = templ + '/';  // mkdtemp makes it 0700
}

PrivateDirectory::PrivateDirectory(std::string_view parent) {
  std::string host;
  if (!HostDirectory(parent, host)) return;
  std::string templ = TemporaryTemplate(host, "unpack");
  if (mkdtemp(templ.data())) path_ = templ + '/';
}

PrivateDirectory::~PrivateDirectory() {
  if (path_.empty()) return;
  std::error_code ec;  // remove_all removes links, never what they point to
  std::filesystem::remove_all(path_, ec);
  names::Forget();
}

bool ReadWholeFile(std::string_view path, std::string& out) {
  out.clear();
  const std::string host = HostPath(path);
  if (host.empty()) return false;
  const int fd = OpenHost(host, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

bool PreparedReplacement::Prepare(std::string_view path, std::string_view bytes, bool ownerOnly) {
  Discard();
  std::string host = HostPath(path);
  if (host.empty()) return false;
  // A symbolic link stays a link: the file it names is the one rewritten.
  struct stat link;
  if (lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* target = realpath(host.c_str(), nullptr)) {
      host = target;
      free(target);
    }
  }
  const std::string dir = HostParent(host);
  // A new file gets the usual mode; a replacement the old file's mode and, where allowed,
  // its owner and group (a BBS may share the file through its group).
  struct stat old;
  const bool replacing = stat(host.c_str(), &old) == 0;
  std::string temp;
  const int fd = CreateTemporary(dir == "/" ? dir : dir + "/", HostBase(host),
                                 ownerOnly   ? 0600
                                 : replacing ? old.st_mode & 07777
                                             : NewFileMode(),
                                 temp);
  if (fd < 0) return false;
  if (replacing && fchown(fd, old.st_uid, old.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not permitted: the new file keeps our own owner and group.
  }
  if (!FillTemporary(fd, temp, bytes)) return false;
  host_ = std::move(host);
  temp_ = std::move(temp);
  return true;
}

bool PreparedReplacement::Commit(Replace how) {
  if (temp_.empty()) return false;
  if (rename(temp_.c_str(), host_.c_str()) != 0) {
    const int saved = errno;
    Discard();
    errno = saved;
    return false;
  }
  temp_.clear();
  names::Added(host_);
  if (how == Replace::kDurable) SyncDirectory(HostParent(host_));
  return true;
}

void PreparedReplacement::Discard() {
  if (temp_.empty()) return;
  const int saved = errno;
  unlink(temp_.c_str());
  temp_.clear();
  errno = saved;
}

bool WriteFileAtomic(std::string_view path, std::string_view bytes, bool ownerOnly, Replace how) {
  PreparedReplacement r;
  return r.Prepare(path, bytes, ownerOnly) && r.Commit(how);
}

// ---- files that appear whole -----------------------------------------------------------

bool StagedFile::Stage(std::string_view dir, std::string_view bytes, Flush flush) {
  Discard();
  std::string host, temp;
  if (!HostDirectory(dir, host)) return false;
  const int fd = CreateTemporary(host, "new", NewFileMode(), temp);
  if (fd < 0) return false;
  if (!FillTemporary(fd, temp, bytes, flush == kNow)) return false;
  dir_ = std::move(host);
  temp_ = std::move(temp);
  flushed_ = flush == kNow;
  return true;
}

NewFileResult StagedFile::Place(std::string_view name) {
  const std::string plain(name);
  if (temp_.empty() || !IsPlainName(plain)) {
    errno = EINVAL;
    return NewFileResult::kFailed;
  }
  if (!flushed_) {
    if (!FlushHostFiles({temp_})) return NewFileResult::kFailed;
    flushed_ = true;
  }
  if (names::VariantExists(dir_, plain)) return NewFileResult::kExists;
  if (!MoveNoReplaceHost(temp_, dir_ + plain)) {
    if (errno != EEXIST) return NewFileResult::kFailed;
    names::Taken(dir_ + plain);  // another program took it meanwhile
    return NewFileResult::kExists;
  }
  names::Added(dir_ + plain);
  temp_.clear();
  return NewFileResult::kCreated;
}

void StagedFile::Discard() {
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

namespace {

// Up to this many files a group is flushed file by file, their writes started together;
// more take one syncfs of their file system. A syncfs also writes out whatever else is
// dirty there (other programs' files), which costs more than a few flushes of our own.
constexpr size_t kFileByFileLimit = 16;

}  // namespace

bool FlushStaged(const std::vector<StagedFile*>& files) {
  std::vector<StagedFile*> pending;
  for (StagedFile* f : files)
    if (f && !f->temp_.empty() && !f->flushed_) pending.push_back(f);
  if (pending.empty()) return true;
  std::vector<std::string> paths;
  for (const StagedFile* f : pending)
    if (pending.size() <= kFileByFileLimit) paths.push_back(f->temp_);
    else if (std::find(paths.begin(), paths.end(), f->dir_) == paths.end()) paths.push_back(f->dir_);
  if (!(pending.size() <= kFileByFileLimit ? FlushHostFiles(paths) : SyncHostFileSystems(paths))) return false;
  for (StagedFile* f : pending) f->flushed_ = true;
  return true;
}

bool SyncFileSystems(const std::vector<std::string>& paths) {
  std::vector<std::string> hosts;
  for (const std::string& p : paths) hosts.push_back(HostPath(p));
  return SyncHostFileSystems(hosts);
}

NewFileResult WriteNewFile(std::string_view dir, std::string_view name, std::string_view bytes) {
  if (!IsPlainName(name)) return NewFileResult::kFailed;
  StagedFile f;
  if (!f.Stage(dir, bytes)) return NewFileResult::kFailed;
  return f.Place(name);
}

std::vector<std::string> RemoveDeadTemporaries(std::string_view dir) {
  std::vector<std::string> removed;
  std::string host;
  if (!HostDirectory(dir, host)) return removed;
  // The names alone pick the candidates; one listing of the run serves this sweep and the
  // callers that look for names in the same directory after it.
  std::vector<std::string> candidates;
  const std::string self = HostName();
  std::string owner;
  int pid = 0;
  auto consider = [&](std::string_view name) {
    if (TemporaryOwner(name, owner, pid) && SameHost(owner, self)) candidates.emplace_back(name);
  };
  if (!ForEachKnownName(host + "*", false, consider)) return removed;
  for (const std::string& name : candidates) {
    const std::string path = host + name;
    struct stat st;
    if (!TemporaryOwner(name, owner, pid) || lstat(path.c_str(), &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
      continue;
    if (ProcessRunning(pid, st.st_mtime)) continue;
    std::error_code ec;  // remove_all removes links, never what they point to
    if (S_ISDIR(st.st_mode) ? std::filesystem::remove_all(path, ec) == 0 || ec : unlink(path.c_str()) != 0)
      continue;
    removed.push_back(name);
    names::Removed(path);
  }
  return removed;
}

bool RemoveIfUnchanged(std::string_view path, std::string_view expected) {
  const std::string host = HostPath(path);
  if (host.empty()) {
    errno = ENOENT;
    return false;
  }
  File f;
  if (!f.Open(path, File::kReadWrite)) return false;
  // Whoever holds the lock decides; one that waited looks again and finds the file gone
  // or replaced.
  if (!f.LockRegion(0, 1, true, 2000)) return false;
  std::string now(expected.size() + 1, '\0');
  struct stat opened, named;
  const int64_t n = f.Seek(0) ? f.Read(now.data(), static_cast<int64_t>(now.size())) : -1;
  const bool same = n == static_cast<int64_t>(expected.size()) &&
                    std::string_view(now.data(), expected.size()) == expected &&
                    fstat(f.fd(), &opened) == 0 && lstat(host.c_str(), &named) == 0 &&
                    opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  if (!same) {
    errno = ESTALE;
    return false;
  }
  if (unlink(host.c_str()) != 0) return false;  // the lock goes with the file when f closes
  names::Removed(host);
  return true;
}

// ---- open files -----------------------------------------------------------------------------

File::~File() { Close(); }

File::File(File&& o) noexcept : fd_(o.fd_), pos_(o.pos_) {
  o.fd_ = -1;
  o.pos_ = 0;
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    pos_ = o.pos_;
    o.fd_ = -1;
    o.pos_ = 0;
  }
  return *this;
}

bool File::Open(std::string_view path, Mode mode) {
  Close();
  // Only a file made exclusively is known to be new; every other mode may meet a file
  // that is there.
  const std::string host =
      names::HostPathFor(path, mode == kCreateExcl ? names::Use::kForNew : names::Use::kMustExist);
  if (host.empty()) {
    errno = ENOENT;
    return false;
  }
  int flags = 0;
  switch (mode) {
    case kRead: flags = O_RDONLY; break;
    case kReadWrite: flags = O_RDWR; break;
    case kCreate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case kCreateExcl: flags = O_RDWR | O_CREAT | O_EXCL; break;
    case kOpenOrCreate: flags = O_RDWR | O_CREAT; break;
    case kAppend: flags = O_WRONLY | O_CREAT | O_APPEND; break;
  }
  fd_ = OpenHost(host, flags);
  if (fd_ < 0) {
    if (errno == EEXIST) {
      names::Taken(host);
      errno = EEXIST;
    }
    return false;
  }
  if (flags & O_CREAT) names::Added(host);
  struct stat st;
  if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    errno = EISDIR;
    return false;
  }
  pos_ = 0;
  return true;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pos_ = 0;
}

int64_t File::Read(void* buf, int64_t n) {
  if (fd_ < 0 || n < 0) return -1;
  char* p = static_cast<char*>(buf);
  int64_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd_, p + done, static_cast<size_t>(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (r == 0) break;
    done += r;
  }
  pos_ += done;
  return done;
}

bool File::ReadExact(void* buf, int64_t n) { return Read(buf, n) == n; }

void InjectWriteFault(const WriteFault& fault) { injected = fault; }
void InjectCrossDevice(bool on) { crossDevice = on; }
int64_t FileWriteCount() { return writeCount; }

bool File::Write(const void* buf, int64_t n) {
  if (fd_ < 0 || n < 0) return false;
  if (!WriteCounted(fd_, static_cast<const char*>(buf), static_cast<size_t>(n))) return false;
  pos_ += n;
  return true;
}

bool File::Seek(int64_t pos) {
  if (fd_ < 0 || pos < 0 || lseek(fd_, pos, SEEK_SET) < 0) return false;
  pos_ = pos;
  return true;
}

int64_t File::Tell() const {
  if (fd_ < 0) return -1;
  return lseek(fd_, 0, SEEK_CUR);  // the kernel's position (appends move it to the end)
}

int64_t File::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::Sync() { return fd_ >= 0 && fsync(fd_) == 0; }
bool File::DataSync() { return fd_ >= 0 && fdatasync(fd_) == 0; }

bool File::Truncate(int64_t size) {
  if (fd_ < 0 || size < 0) return false;
  int rc;
  do rc = ftruncate(fd_, size);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool File::LockRegion(int64_t pos, int64_t len, bool lock, int waitMillis) {
  if (fd_ < 0 || pos < 0 || len <= 0) return false;
  // Open-file-description locks where the kernel has them: they belong to this open file,
  // so closing another descriptor of the same file elsewhere in the process (a second
  // File, ReadWholeFile) does not drop them, and they conflict with classic fcntl locks
  // of other programs all the same. Classic locks otherwise.
  auto setLock = [this](struct flock& fl) {
#ifdef F_OFD_SETLK
    fl.l_pid = 0;
    if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINVAL) return false;
#endif
    return fcntl(fd_, F_SETLK, &fl) == 0;
  };
  struct flock fl {};
  fl.l_whence = SEEK_SET;
  fl.l_start = pos;
  fl.l_len = len;
  if (!lock) {
    fl.l_type = F_UNLCK;
    return setLock(fl);
  }
  // A write lock needs a file open for writing; a read-only file takes a read lock,
  // which still keeps every writer out.
  const int access = fcntl(fd_, F_GETFL) & O_ACCMODE;
  fl.l_type = access == O_RDONLY ? F_RDLCK : F_WRLCK;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
  while (true) {
    if (setLock(fl)) return true;
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool File::WriteLocked(int64_t pos, const void* buf, int64_t n) {
  if (!Seek(pos)) return false;
  RegionLock lock(*this, pos, n);
  return Write(buf, n);
}

size_t ReadRecords(File& f, size_t recordSize, uint64_t first, size_t count, std::string& out) {
  if (count == 0 || recordSize == 0 ||
      !f.Seek(static_cast<int64_t>(first) * static_cast<int64_t>(recordSize)))
    return 0;
  const size_t old = out.size();
  out.resize(old + recordSize * count);
  const int64_t got = f.Read(out.data() + old, static_cast<int64_t>(recordSize * count));
  const size_t whole = got > 0 ? static_cast<size_t>(got) / recordSize : 0;
  out.resize(old + whole * recordSize);
  return whole;
}

int64_t File::LockAtEnd(int64_t len, int64_t align, bool& locked) {
  // A writer that keeps finding the end moved gives up after this many tries.
  constexpr int kTries = 1000;
  if (align < 1) align = 1;
  auto end = [&] { return std::max<int64_t>(Size(), 0) / align * align; };
  int64_t pos = end();
  locked = false;
  for (int tries = 0; tries < kTries; ++tries) {
    locked = LockRegion(pos, len, true);
    if (!locked || end() == pos) return pos;
    LockRegion(pos, len, false);
    locked = false;
    pos = end();
  }
  return pos;
}

}  // namespace olvex
