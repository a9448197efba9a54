// Terminal tests: a program run inside a tmux server of its own (its socket in a temporary
// directory, so tests run side by side), in a pane of a fixed size with a UTF-8 locale;
// keys sent by their tmux names, the screen read back as text and compared whole.
//
//   TmuxSession tmux(tmp.path());
//   ASSERT_TRUE(tmux.Start({OLVEXCFG_BINARY}, {.cwd = tmp.path()}));
//   tmux.WaitForText("Dos options");
//   tmux.SendKeys({"Right", "Down"});
//   EXPECT_EQ(ScreenDiff(tmux.WaitForScreen(expected), expected), "");
//
// Waits poll the pane until what they wait for is there (or their time is up); no test
// sleeps a fixed time.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace olvex::test {

// Output and exit code of a program run with an argument vector (no shell).
struct CommandResult {
  int code = -1;
  std::string out;
};

inline CommandResult RunCommand(const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& env = {}) {
  CommandResult r;
  // Output goes to a file, not a pipe: a program may leave a process behind that keeps its
  // output open (the tmux server does), and the end of the program is what counts.
  FILE* out = tmpfile();
  if (!out) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  rewind(out);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) r.out.append(buf, n);
  fclose(out);
  return r;
}

// Rows of a screen joined with line ends, for comparisons that show the whole screen.
inline std::string Joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

// The rows in which two screens differ, one line each ("row 3: got ... want ..."); empty
// when they are the same.
inline std::string ScreenDiff(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  std::string diff;
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "", w = i < want.size() ? want[i] : "";
    if (g != w) diff += "row " + std::to_string(i + 1) + ":\n  got  [" + g + "]\n  want [" + w + "]\n";
  }
  return diff;
}

// An expected screen built from text: cells of UTF-8 characters.
class TextScreen {
 public:
  TextScreen(int columns = 80, int rows = 25)
      : columns_(columns), cells_(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(columns), " ")) {}

  // Writes UTF-8 text from a column and row (1-based); what passes the right edge is cut.
  TextScreen& Put(int col, int row, const std::string& text) {
    for (size_t i = 0; i < text.size();) {
      size_t n = 1;
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0xF0) n = 4;
      else if (c >= 0xE0) n = 3;
      else if (c >= 0xC0) n = 2;
      if (col >= 1 && col <= columns_ && row >= 1 && row <= static_cast<int>(cells_.size()))
        cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)] = text.substr(i, n);
      ++col;
      i += n;
    }
    return *this;
  }
  TextScreen& Fill(int col, int row, int count, const std::string& character) {
    for (int i = 0; i < count; ++i) Put(col + i, row, character);
    return *this;
  }
  // A window frame of single lines with its title "[ title ]" ending four columns before
  // the right frame (or starting after the left corner), and a blank inside. (A shadow changes colours only.)
  TextScreen& Box(int left, int top, int right, int bottom, const std::string& title = "") {
    for (int row = top; row <= bottom; ++row) {
      const bool edge = row == top || row == bottom;
      Put(left, row, row == top ? "┌" : row == bottom ? "└" : "│");
      Fill(left + 1, row, right - left - 1, edge ? "─" : " ");
      Put(right, row, row == top ? "┐" : row == bottom ? "┘" : "│");
    }
    if (!title.empty()) {
      const std::string t = "[ " + title + " ]";
      // The title is ASCII; in a narrow window it starts right after the corner.
      Put(std::max(right - 4 - static_cast<int>(t.size()) + 1, left + 1), top, t);
    }
    return *this;
  }
  // Centres ASCII text on a row of the 80 columns as the program does.
  TextScreen& Centre(int row, const std::string& text) {
    return Put((columns_ - static_cast<int>(text.size())) / 2 + 1, row, text);
  }
  // The rows as capture-pane gives them: trailing blanks removed.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const auto& r : cells_) {
      std::string s;
      for (const std::string& c : r) s += c;
      while (!s.empty() && s.back() == ' ') s.pop_back();
      rows.push_back(s);
    }
    return rows;
  }

 private:
  int columns_;
  std::vector<std::vector<std::string>> cells_;
};

class TmuxSession {
 public:
  struct Options {
    int columns = 80, rows = 25;
    std::string cwd;                           // where the program starts
    std::map<std::string, std::string> env;    // added to the program's environment
  };

  // Empty when tmux can be used, else why not.
  static std::string Unavailable() {
    return RunCommand({"tmux", "-V"}).code == 0 ? std::string() : "tmux is not installed";
  }

  explicit TmuxSession(const std::string& dir) : dir_(dir), socket_(dir + "/.tmux-socket") {}
  ~TmuxSession() { Tmux({"kill-server"}); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts the program in a new pane. Its exit code is kept, and the pane stays (showing the
  // terminal as the program left it) until the session ends.
  bool Start(const std::vector<std::string>& argv, const Options& options) {
    rows_ = options.rows;
    codeFile_ = dir_ + "/.tmux-exit-code";
    std::remove(codeFile_.c_str());
    std::vector<std::string> cmd = {"new-session", "-d", "-s", "t", "-x", std::to_string(options.columns),
                                    "-y", std::to_string(options.rows), "/bin/sh", "-c",
                                    "cd \"$1\" || exit 1; code=\"$2\"; shift 2; \"$@\"; echo $? > \"$code\"; exec sleep 120",
                                    "sh", options.cwd.empty() ? dir_ : options.cwd, codeFile_, "env",
                                    "-u", "OLVEX", "-u", "OLVEX_CLOCK", "-u", "LANG", "LC_ALL=C.UTF-8"};
    for (const auto& [name, value] : options.env) cmd.push_back(name + "=" + value);
    cmd.insert(cmd.end(), argv.begin(), argv.end());
    return Tmux(cmd).code == 0;
  }

  // Keys by their tmux names ("Escape", "Enter", "Down", "F1", "M-z", "y").
  void SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> cmd = {"send-keys", "-t", "t"};
    cmd.insert(cmd.end(), keys.begin(), keys.end());
    Tmux(cmd);
  }
  // Text typed as it stands (also a text that begins with "-").
  void SendText(const std::string& text) { Tmux({"send-keys", "-t", "t", "-l", "--", text}); }
  void Resize(int columns, int rows) {
    rows_ = rows;
    Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  // The screen, one string per row, trailing blanks removed.
  std::vector<std::string> Capture() {
    std::vector<std::string> rows;
    std::istringstream in(Tmux({"capture-pane", "-p", "-t", "t"}).out);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    rows.resize(static_cast<size_t>(rows_));
    return rows;
  }
  // The screen with its attributes as escape sequences.
  std::string CaptureWithAttributes() { return Tmux({"capture-pane", "-p", "-e", "-t", "t"}).out; }
  // A tmux format of the pane ("#{cursor_flag}", "#{alternate_on}", "#{pane_pid}").
  std::string Format(const std::string& format) {
    std::string s = Tmux({"display-message", "-p", "-t", "t", format}).out;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }

  // Polls until the screen is the expected one; returns the last screen seen.
  std::vector<std::string> WaitForScreen(const std::vector<std::string>& expected, int timeoutMs = 30000) {
    std::vector<std::string> seen;
    Poll(timeoutMs, [&] { return (seen = Capture()) == expected; });
    return seen;
  }
  // Polls until some row holds the text.
  bool WaitForText(const std::string& text, int timeoutMs = 30000) {
    return Poll(timeoutMs, [&] { return Joined(Capture()).find(text) != std::string::npos; });
  }
  // Waits for the program to end; its exit code, or -1 when it is still running.
  int WaitForExit(int timeoutMs = 30000) {
    int code = -1;
    Poll(timeoutMs, [&] {
      std::ifstream f(codeFile_);
      return static_cast<bool>(f >> code);
    });
    return code;
  }
  // Process id of the program (the child of the pane's shell), 0 when there is none.
  int ProgramPid() {
    const std::string shell = Format("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    int pid = 0;
    children >> pid;
    return pid;
  }

  // Polls until done() holds (true) or the time is up (false).
  template <typename F>
  bool Poll(int timeoutMs, F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  CommandResult Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
    return RunCommand(args, {{"LC_ALL", "C.UTF-8"}});
  }

  std::string dir_, socket_, codeFile_;
  int rows_ = 25;
};

}  // namespace olvex::test
