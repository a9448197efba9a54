// Environment, external programs, interrupt keys and file checksums.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/crc32.h"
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
constexpr size_t kCrcBlock = 1 << 20;  // read size: large reads, few system calls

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
  // A small file gets a buffer just larger than itself: one read takes it all, the next
  // finds the end.
  const size_t bufSize = st.st_size >= 0 && static_cast<uint64_t>(st.st_size) < kCrcBlock
                             ? static_cast<size_t>(st.st_size) + 1
                             : kCrcBlock;
  std::vector<unsigned char> buf(bufSize);
  uint32_t crc = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    crc = Crc32Bytes(crc, buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return ok ? crc : kNoCrc;
}

}  // namespace olvex
