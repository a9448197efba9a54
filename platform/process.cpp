// Environment, external programs, interrupt keys and file checksums.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/paths.h"

extern char** environ;

namespace olvex {

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, int& exitCode) {
  exitCode = 0;
  if (program.empty()) return ENOENT;
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child gets the usual interrupt keys back even while this process ignores them.
  posix_spawnattr_t attr;
  if (int rc = posix_spawnattr_init(&attr); rc != 0) return rc;
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) exitCode = 128 + WTERMSIG(status);
  return 0;
}

std::string CommandInterpreter() {
  std::string comspec = GetEnv("COMSPEC");
  return comspec.empty() ? std::string("/bin/sh") : comspec;
}

std::string ShellQuote(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

void IgnoreInterrupts(bool ignore) {
  // What the keys did before they were ignored, restored afterwards.
  static struct sigaction savedInt, savedQuit;
  static bool ignoring = false;
  if (ignore == ignoring) return;
  if (ignore) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &savedInt);
    sigaction(SIGQUIT, &ign, &savedQuit);
  } else {
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
  }
  ignoring = ignore;
}

namespace {

constexpr uint32_t kNoCrc = 0xFFFFFFFFu;
constexpr size_t kCrcBlock = 1 << 20;

// CRC-32 (zlib register) of the bytes of fd from pos on: len bytes, or up to the end of the
// file when len is negative. done gets the count read; false on a read error.
bool CrcOfRange(int fd, int64_t pos, int64_t len, uLong& crc, int64_t& done) {
  std::vector<unsigned char> buf(
      len >= 0 && static_cast<uint64_t>(len) < kCrcBlock ? static_cast<size_t>(len) + 1 : kCrcBlock);
  crc = crc32(0L, Z_NULL, 0);
  done = 0;
  while (len < 0 || done < len) {
    size_t want = buf.size();
    if (len >= 0 && static_cast<uint64_t>(len - done) < want) want = static_cast<size_t>(len - done);
    const ssize_t n = pread(fd, buf.data(), want, pos + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    crc = crc32(crc, buf.data(), static_cast<uInt>(n));
    done += n;
  }
  return true;
}

}  // namespace

uint32_t FileCrc32(const std::string& path) {
  const std::string host = HostPath(path);
  if (host.empty()) return kNoCrc;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kNoCrc;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kNoCrc;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  uLong crc = 0;
  int64_t done = 0;
  bool ok = false;
  // zlib computes about 2 GiB/s on one core; a big file is split into contiguous parts
  // summed side by side and joined with crc32_combine, so the checksum keeps pace with
  // reading from the page cache. The last part reads on to the end of the file.
  constexpr int64_t kSplitFrom = int64_t{64} << 20;
  const unsigned cores = std::thread::hardware_concurrency();
  const int parts = st.st_size >= kSplitFrom && cores > 1 ? static_cast<int>(std::min(cores, 8u)) : 1;
  if (parts > 1) {
    const int64_t partLen = st.st_size / parts;
    std::vector<uLong> crcs(parts);
    std::vector<int64_t> counts(parts);
    std::vector<char> good(parts, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < parts; ++i)
      workers.emplace_back([&, i] {
        good[i] = CrcOfRange(fd, i * partLen, i == parts - 1 ? -1 : partLen, crcs[i], counts[i]);
      });
    for (auto& w : workers) w.join();
    ok = true;
    crc = crcs[0];
    for (int i = 0; i < parts && ok; ++i) {
      // A part cut short means the file shrank meanwhile: read it again in one go.
      if (!good[i] || (i < parts - 1 && counts[i] != partLen)) ok = false;
      else if (i > 0) crc = crc32_combine(crc, crcs[i], counts[i]);
    }
  }
  if (!ok) ok = CrcOfRange(fd, 0, -1, crc, done);
  ::close(fd);
  return ok ? static_cast<uint32_t>(crc) : kNoCrc;
}

}  // namespace olvex
