// Environment, running programs, shell quoting, interrupt keys, stop signals and process
// identity.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace olvex {
namespace {

using test::ReadBytes;
using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

TEST(Environment, GetEnvAndCommandInterpreter) {
  ScopedEnv set("OLVEX_TEST_VALUE", "C:\\FD,2");
  EXPECT_EQ(GetEnv("OLVEX_TEST_VALUE"), "C:\\FD,2");
  ScopedEnv unset("OLVEX_TEST_UNSET", std::nullopt);
  EXPECT_EQ(GetEnv("OLVEX_TEST_UNSET"), "");
  {
    ScopedEnv comspec("COMSPEC", std::nullopt);
    EXPECT_EQ(CommandInterpreter(), "/bin/sh");
  }
  ScopedEnv comspec("COMSPEC", "/usr/bin/dash");
  EXPECT_EQ(CommandInterpreter(), "/usr/bin/dash");
}

TEST(RunProgram, ExitCodesAndSignals) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{"-c", "exit 0"}, 0},
      {{"-c", "exit 3"}, 3},
      {{"-c", "exit 255"}, 255},
      {{"-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"-c", "kill -KILL $$"}, 128 + SIGKILL},
  };
  for (const auto& c : cases) {
    int code = -1;
    EXPECT_EQ(RunProgram("sh", c.args, code), 0) << c.args[1];
    EXPECT_EQ(code, c.exitCode) << c.args[1];
  }
}

TEST(RunProgram, StartFailuresAreReported) {
  int code = -1;
  EXPECT_EQ(RunProgram("olvex-no-such-program", {}, code), ENOENT);
  EXPECT_NE(RunProgram("/nonexistent/dir/prog", {"x"}, code), 0);
  EXPECT_NE(RunProgram("", {}, code), 0);
  TempDir t;
  WriteBytes(t / "noexec", "#!/bin/sh\nexit 0\n");  // not executable
  EXPECT_NE(RunProgram(t / "noexec", {}, code), 0);
}

TEST(RunProgram, ArgumentsReachTheProgramUnchanged) {
  TempDir t;
  // No shell between: blanks, quotes, semicolons and wildcards arrive as they are.
  const std::string hostile = "a b;echo 'x' \"$(touch " + t / "pwned" + ")\" *";
  int code = -1;
  ASSERT_EQ(RunProgram("sh", {"-c", "printf %s \"$1\" > \"$2\"", "sh", hostile, t / "out"}, code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(t / "out"), hostile);
  EXPECT_FALSE(std::filesystem::exists(t / "pwned"));
}

TEST(ShellQuote, SurvivesTheShellUnchanged) {
  TempDir t;
  const std::string values[] = {
      "plain", "", "two words", "it's", "'", "''", "$HOME `id` $(id) \\ \" ; & | * ?", "line\nbreak",
  };
  for (const auto& v : values) {
    const std::string command = "printf %s " + ShellQuote(v) + " > " + ShellQuote(t / "out");
    int code = -1;
    ASSERT_EQ(RunProgram("/bin/sh", {"-c", command}, code), 0);
    EXPECT_EQ(code, 0) << v;
    EXPECT_EQ(ReadBytes(t / "out"), v) << v;
  }
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
}

TEST(QuoteForInterpreter, HarmlessValuesStayOthersSurviveTheShell) {
  EXPECT_EQ(*QuoteForInterpreter("/srv/in/NODEDIFF.A23", true), "/srv/in/NODEDIFF.A23");
  EXPECT_EQ(*QuoteForInterpreter("", true), "");
  EXPECT_EQ(*QuoteForInterpreter("C:\\IN\\NODEDIFF.A23", false), "C:\\IN\\NODEDIFF.A23");
  // At the start of a word these would be an assignment or a home directory.
  EXPECT_EQ(*QuoteForInterpreter("PATH=x", true), "'PATH=x'");
  EXPECT_EQ(*QuoteForInterpreter("~", true), "'~'");
  EXPECT_EQ(*QuoteForInterpreter("C:\\A B", true), "'C:\\A B'");  // a backslash means something to sh
  EXPECT_EQ(*QuoteForInterpreter("A+B,C", false), "\"A+B,C\"");
  for (const char* bad : {"a\"b", "100%", "hi!", "a\rb"}) EXPECT_FALSE(QuoteForInterpreter(bad, false)) << bad;

  TempDir t;
  for (const std::string v : {"a b;c", "$(touch x)", "`id`", "it's", "a|b&c>d<e", "*", "~", "x=1"}) {
    const std::string command = "printf %s " + *QuoteForInterpreter(v, true) + " > " + ShellQuote(t / "out");
    int code = -1;
    ASSERT_EQ(RunProgram("/bin/sh", {"-c", command}, code), 0);
    EXPECT_EQ(ReadBytes(t / "out"), v) << v;
  }
  EXPECT_EQ(test::DirectoryNames(t.path()), std::vector<std::string>{"out"});
}

TEST(IsPosixShell, ByBaseName) {
  for (const char* sh : {"/bin/sh", "sh", "/usr/bin/dash", "/bin/bash", "/usr/local/bin/zsh"})
    EXPECT_TRUE(IsPosixShell(sh)) << sh;
  for (const char* other : {"/opt/dos/command.com", "/usr/bin/dosemu", "/bin/shx", ""})
    EXPECT_FALSE(IsPosixShell(other)) << other;
}

void CountSignal(int) {}

TEST(IgnoreInterrupts, IgnoresAndRestores) {
  struct sigaction mine {}, old {}, now {};
  mine.sa_handler = CountSignal;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &mine, &old), 0);

  IgnoreInterrupts(true);
  IgnoreInterrupts(true);  // twice keeps what was there first
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGQUIT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  raise(SIGINT);  // harmless now
  raise(SIGQUIT);

  // A child still gets the keys: it is killed by SIGINT as usual.
  int code = -1;
  ASSERT_EQ(RunProgram("sh", {"-c", "kill -INT $$; exit 0"}, code), 0);
  EXPECT_EQ(code, 128 + SIGINT);

  IgnoreInterrupts(false);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, CountSignal);
  sigaction(SIGINT, &old, nullptr);
}

TEST(StopSignals, NotedNotFatalAndRestored) {
  struct sigaction mine {}, old {}, now {};
  mine.sa_handler = CountSignal;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &mine, &old), 0);

  CatchStopSignals(true);
  CatchStopSignals(true);  // twice keeps what was there first
  EXPECT_EQ(StopSignal(), 0);
  raise(SIGQUIT);  // ignored
  raise(SIGXFSZ);  // ignored
  EXPECT_EQ(StopSignal(), 0);
  raise(SIGTERM);
  raise(SIGINT);  // the first one counts
  raise(SIGHUP);
  EXPECT_EQ(StopSignal(), SIGTERM);

  // A child gets the default actions: it is killed by SIGINT, SIGTERM and SIGXFSZ as usual.
  for (int sig : {SIGINT, SIGTERM, SIGXFSZ}) {
    int code = -1;
    ASSERT_EQ(RunProgram("sh", {"-c", "kill -" + std::to_string(sig) + " $$; exit 0"}, code), 0);
    EXPECT_EQ(code, 128 + sig) << sig;
  }

  CatchStopSignals(false);
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, CountSignal);
  sigaction(SIGXFSZ, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigaction(SIGTERM, &old, nullptr);
  CatchStopSignals(true);
  EXPECT_EQ(StopSignal(), 0);  // a new run starts without one
  CatchStopSignals(false);
}

TEST(StopSignals, AWritePastTheFileSizeLimitFailsInsteadOfKillingTheProcess) {
  TempDir t;
  const std::string f = t / "big";
  const pid_t pid = fork();
  if (pid == 0) {
    CatchStopSignals(true);
    struct rlimit limit {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    File out;
    if (!out.Open(f, File::kCreate)) _exit(2);
    const std::string block(8192, 'x');
    const bool wrote = out.Write(block);
    _exit(!wrote && errno == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessIdentity, HostNameAndRunningProcesses) {
  const std::string host = HostName();
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_"),
            std::string::npos);
  const int64_t now = static_cast<int64_t>(time(nullptr));
  EXPECT_TRUE(ProcessRunning(ProcessId(), now));
  EXPECT_TRUE(ProcessRunning(1, now));  // init: another user's, but running
  // Our own number, asked about a time before we started: a process that used the number
  // then is gone.
  EXPECT_FALSE(ProcessRunning(ProcessId(), now - 365 * 86400));
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(ProcessRunning(static_cast<int>(child), now));
  EXPECT_FALSE(ProcessRunning(0, now));
  EXPECT_FALSE(ProcessRunning(-5, now));
}

TEST(FindOnPath, FirstExecutableFileAlongPath) {
  TempDir t;
  std::filesystem::create_directories(t / "a");
  std::filesystem::create_directories(t / "b");
  std::filesystem::create_directories(t / "c/prog");  // a directory of that name
  WriteBytes(t / "a/prog", "#!/bin/sh\n");            // not executable
  WriteBytes(t / "b/prog", "#!/bin/sh\n");
  WriteBytes(t / "here", "#!/bin/sh\n");
  chmod((t / "b/prog").c_str(), 0755);
  chmod((t / "here").c_str(), 0755);
  ScopedEnv path("PATH", t / "c:" + t / "a:" + t / "b/:" + t / "b");
  EXPECT_EQ(FindOnPath("prog"), t / "b/prog");
  EXPECT_EQ(FindOnPath("missing"), "");
  EXPECT_EQ(FindOnPath(t / "b/prog"), t / "b/prog");  // a path is not looked up
  EXPECT_EQ(FindOnPath(t / "a/prog"), "");
  EXPECT_EQ(FindOnPath(""), "");
  ScopedCwd cwd(t.path());
  ScopedEnv withEmpty("PATH", t / "a::" + t / "c");   // the empty entry: the current directory
  EXPECT_EQ(FindOnPath("here"), "./here");
}

}  // namespace
}  // namespace olvex
