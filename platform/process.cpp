// Environment, external programs, interrupt keys, stop signals and process identity.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_sets.h"
#include "platform/paths.h"

extern char** environ;

namespace olvex {

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

namespace {

// Starts the program with posix_spawnp (actions may redirect its descriptors) and waits
// for it; 0 when it ran, else the errno of the start.
int SpawnAndWait(const std::string& program, const std::vector<std::string>& args,
                 const posix_spawn_file_actions_t* actions, int& exitCode,
                 const std::function<void()>& whileRunning) {
  exitCode = 0;
  if (program.empty()) return ENOENT;
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child gets the default signal actions back even while this process ignores or
  // notes them (an ignored signal would stay ignored across the exec).
  posix_spawnattr_t attr;
  if (int rc = posix_spawnattr_init(&attr); rc != 0) return rc;
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ}) sigaddset(&defaults, sig);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;
  if (whileRunning) whileRunning();

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) exitCode = 128 + WTERMSIG(status);
  names::Forget();  // the program may have made, moved or removed any name
  return 0;
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args, int& exitCode) {
  return SpawnAndWait(program, args, nullptr, exitCode, nullptr);
}

int RunProgramOutput(const std::string& program, const std::vector<std::string>& args,
                     std::string& output, int& exitCode, size_t maxBytes) {
  output.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
    close(fds[0]);
    close(fds[1]);
    return rc;
  }
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  const int rc = SpawnAndWait(program, args, &actions, exitCode, [&] {
    close(fds[1]);
    fds[1] = -1;
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // Read to the end so the program never blocks on a full pipe; keep what fits.
      const size_t keep = std::min(static_cast<size_t>(n), maxBytes - std::min(maxBytes, output.size()));
      output.append(buf, keep);
    }
  });
  posix_spawn_file_actions_destroy(&actions);
  if (fds[1] >= 0) close(fds[1]);
  close(fds[0]);
  return rc;
}

std::string FindOnPath(const std::string& program) {
  auto executable = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return executable(program) ? program : std::string();
  const std::string path = GetEnv("PATH");
  const std::string_view dirs(path);
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find(':', start);
    const std::string_view dir = dirs.substr(start, end == std::string_view::npos ? end : end - start);
    std::string candidate = dir.empty() ? std::string("./") : std::string(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += program;
    if (executable(candidate)) return candidate;
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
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

bool IsPosixShell(const std::string& interpreter) {
  const size_t slash = interpreter.find_last_of('/');
  const std::string base = slash == std::string::npos ? interpreter : interpreter.substr(slash + 1);
  for (const char* shell : {"sh", "bash", "dash", "ash", "ksh", "mksh", "pdksh", "zsh", "yash", "posh"})
    if (base == shell) return true;
  return false;
}

std::optional<std::string> QuoteForInterpreter(const std::string& value, bool posixShell) {
  // Characters that mean nothing in the middle of a word: '=' and '~' are left out, since
  // at the start of a word a shell reads them as an assignment or a home directory; for a
  // DOS interpreter ',' and '+' too (a separator, and COPY's concatenation).
  auto harmless = [posixShell](unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '@') return true;
    return posixShell ? (c == '+' || c == ',') : c == '\\';
  };
  bool plain = true;  // an empty value stays empty: it adds nothing to the word it is in
  for (const char c : value) plain = plain && harmless(static_cast<unsigned char>(c));
  if (plain) return value;
  if (posixShell) return ShellQuote(value);
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '%' || c == '!' || c < 32 || c == 127) return std::nullopt;
  }
  return '"' + value + '"';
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

// The signal handler's only state: which stop signal came first. A flag that a handler sets
// has to live outside any object.
volatile sig_atomic_t stopSignal = 0;

extern "C" void NoteStopSignal(int sig) {
  if (stopSignal == 0) stopSignal = sig;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGQUIT, SIGXFSZ};

}  // namespace

void CatchStopSignals(bool on) {
  // What the signals did before, restored afterwards.
  static struct sigaction saved[std::size(kStopSignals) + std::size(kIgnoredSignals)];
  static bool catching = false;
  if (on == catching) return;
  size_t i = 0;
  if (on) {
    stopSignal = 0;
    struct sigaction note {};
    note.sa_handler = NoteStopSignal;
    note.sa_flags = SA_RESTART;  // reads and writes go on; the run looks at the flag
    sigemptyset(&note.sa_mask);
    for (int sig : kStopSignals) sigaction(sig, &note, &saved[i++]);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    for (int sig : kIgnoredSignals) sigaction(sig, &ign, &saved[i++]);
  } else {
    for (int sig : kStopSignals) sigaction(sig, &saved[i++], nullptr);
    for (int sig : kIgnoredSignals) sigaction(sig, &saved[i++], nullptr);
  }
  catching = on;
}

int StopSignal() { return stopSignal; }

std::string HostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "localhost";
  std::string name(buf);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return name;
}

int ProcessId() { return static_cast<int>(getpid()); }

namespace {

// Start of process pid as Unix time, from /proc: the boot time plus the start in clock
// ticks. False when /proc does not tell.
bool ProcessStartTime(int pid, int64_t& start) {
  std::string stat, boot;
  auto slurp = [](const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return !out.empty();
  };
  if (!slurp("/proc/" + std::to_string(pid) + "/stat", stat) || !slurp("/proc/stat", boot))
    return false;
  // Field 22 (start time); the command name in field 2 may hold blanks and parentheses,
  // so counting starts behind its last ')'.
  size_t pos = stat.rfind(')');
  if (pos == std::string::npos) return false;
  ++pos;
  for (int field = 3; field < 22; ++field) {
    pos = stat.find(' ', pos + 1);
    if (pos == std::string::npos) return false;
  }
  const unsigned long long ticks = std::strtoull(stat.c_str() + pos + 1, nullptr, 10);
  const size_t b = boot.find("\nbtime ");
  if (b == std::string::npos) return false;
  const long long bootTime = std::strtoll(boot.c_str() + b + 7, nullptr, 10);
  const long hz = sysconf(_SC_CLK_TCK);
  if (hz <= 0 || bootTime <= 0) return false;
  start = bootTime + static_cast<int64_t>(ticks / static_cast<unsigned long long>(hz));
  return true;
}

// Boot time and start ticks are whole seconds apart from a file's time stamp.
constexpr int64_t kStartSlack = 2;

}  // namespace

bool ProcessRunning(int pid, int64_t startedBy) {
  if (pid <= 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  int64_t start = 0;
  if (ProcessStartTime(pid, start) && start > startedBy + kStartSlack) return false;
  return true;  // it exists (EPERM: another user's) and nothing says it is a later one
}

}  // namespace olvex
