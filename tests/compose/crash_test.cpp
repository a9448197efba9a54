// The netmail path of the real olvex binary under hostile conditions: runs killed at any
// moment, eight runs writing into one netmail folder at once, a stop signal in the middle of
// a posting. The mailer must never find half a message, no run may fail for losing a race,
// and a killed run must not hold up the next one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;
constexpr const char* kClock = "1993-05-17 12:00:00";
constexpr int kBodyLines = 40;

std::string BodyLine(int i) { return "Line " + std::to_string(i) + std::string(60, static_cast<char>('a' + i % 26)); }

// A configuration in dir/cfg whose netmail folder is netmail (shared by several of them).
void MakeConfiguration(const std::string& dir, const std::string& netmail) {
  for (const char* d : {"cfg", "in", "out", "fd"}) fs::create_directories(dir + "/" + d);
  ConfigBuilder(dir + "/cfg")
      .Basics()
      .Sysop("John Sysop")
      .InboundPath(dir + "/in/")
      .OutboundPath(dir + "/out/")
      .MailerPath(dir + "/fd/")
      .NetmailPath(netmail)
      .MessageBasePath(dir + "/")
      .LogFile(dir + "/cfg/olvex.log")
      .MailerType(1)
      .MessageBaseType(1)
      .OriginLine(1, "Crash test BBS")
      .Write();
  WriteBytes(dir + "/MSGINFO.BBS", std::string(406, '\0'));
  for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) WriteBytes(dir + "/" + f, "");
  std::string text = "News for %TONAME\r\nHello,\r\n";
  for (int i = 0; i < kBodyLines; ++i) text += BodyLine(i) + "\r\n";
  WriteBytes(dir + "/NEWS.MSG", text + "Bye\r\n");
}

// An addressee list of count nodes, "Node <tag> <i>" at 2:280/<i + 1>.
void MakeList(const std::string& dir, const std::string& tag, int count) {
  std::string list;
  for (int i = 0; i < count; ++i)
    list += "Node_" + tag + "_" + std::to_string(i) + ",2:280/" + std::to_string(i + 1) + "\r\n";
  WriteBytes(dir + "/NODES.LST", list);
}

// Posts NEWS.MSG to the list (the run's current directory is dir).
std::vector<std::string> PostArgs() { return {"-T=@NODES.LST", "-M=NEWS", "-N"}; }
std::map<std::string, std::string> Env(const std::string& dir) {
  return {{"OLVEX", dir + "/cfg"}, {"OLVEX_CLOCK", kClock}};
}

// A posting run in dir, and its end.
pid_t StartPosting(const std::string& dir) {
  return StartOlvexBinary(dir, PostArgs(), Env(dir), dir + "/.olvex-output");
}
BinaryEnd WaitFor(pid_t pid, const std::string& dir) { return WaitOlvexBinary(pid, dir + "/.olvex-output"); }

// One stored message as the mailer would read it; empty name when it is not whole.
struct Message {
  std::string to, serial;
};
Message ReadWhole(const std::string& path) {
  const std::string m = ReadBytes(path);
  Message out;
  if (m.size() <= 190 || m.back() != '\0' || m.find('\0', 190) != m.size() - 1) return out;
  std::string body = "\rHello,\r";
  for (int i = 0; i < kBodyLines; ++i) body += BodyLine(i) + "\r";
  if (m.find(body + "Bye\r") == std::string::npos) return out;
  const size_t id = m.find("\x01MSGID: ");
  if (id == std::string::npos) return out;
  const size_t blank = m.find(' ', id + 8);
  out.serial = m.substr(blank + 1, m.find('\r', blank) - blank - 1);
  out.to = std::string(m.data() + 36, strnlen(m.data() + 36, 36));
  return out;
}

// The *.msg files of a folder and the hidden files beside them.
struct Folder {
  std::vector<std::string> messages, hidden;
};
Folder List(const std::string& dir) {
  Folder f;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.') f.hidden.push_back(name);
    else if (e.path().extension() == ".msg") f.messages.push_back(e.path().string());
  }
  return f;
}

TEST(NetmailFolder, EightProcessesAtOnceWriteEveryMessageOnceAndWhole) {
  // Eight processes, each starting five runs one after the other that post 50 netmails:
  // numbers are raced for all the time, and the folder grows to 2000 messages.
  constexpr int kProcesses = 8, kRuns = 5, kEach = 50;
  TempDir tmp;
  const std::string netmail = tmp / "netmail/";
  fs::create_directories(netmail);
  for (int p = 0; p < kProcesses; ++p) MakeConfiguration(tmp / ("node" + std::to_string(p)), netmail);
  std::vector<pid_t> processes;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string dir = tmp / ("node" + std::to_string(p));
      int failed = 0;
      for (int r = 0; r < kRuns; ++r) {
        MakeList(dir, std::to_string(p) + "_" + std::to_string(r), kEach);
        if (RunOlvexBinary(dir, PostArgs(), Env(dir)).code != 0) ++failed;
      }
      _exit(failed);
    }
    processes.push_back(pid);
  }
  for (pid_t pid : processes) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status) << " runs failed";
  }
  const Folder f = List(netmail);
  EXPECT_TRUE(f.hidden.empty()) << f.hidden.size() << " temporaries, the first " << f.hidden[0];
  std::set<std::string> to;
  for (const std::string& path : f.messages) {
    const Message m = ReadWhole(path);
    ASSERT_FALSE(m.to.empty()) << path << " is not whole";
    EXPECT_TRUE(to.insert(m.to).second) << m.to << " twice";
  }
  EXPECT_EQ(f.messages.size(), static_cast<size_t>(kProcesses * kRuns * kEach));
  for (int p = 0; p < kProcesses; ++p)
    for (int r = 0; r < kRuns; ++r)
      for (int i = 0; i < kEach; ++i)
        EXPECT_EQ(to.count("Node " + std::to_string(p) + " " + std::to_string(r) + " " + std::to_string(i)), 1u);
}

TEST(NetmailFolder, KilledRunsLeaveNoHalfMessageNoRepeatedSerialAndNoLock) {
  constexpr int kKills = 12, kEach = 150;
  TempDir tmp;
  const std::string dir = tmp.path(), netmail = tmp / "netmail/";
  fs::create_directories(netmail);
  MakeConfiguration(dir, netmail);
  MakeList(dir, "k", kEach);

  // How long one whole run takes here: kills fall anywhere inside it.
  const auto start = std::chrono::steady_clock::now();
  BinaryEnd whole = WaitFor(StartPosting(dir), dir);
  ASSERT_EQ(whole.code, 0) << whole.output;
  const auto span = std::chrono::steady_clock::now() - start;

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int64_t> when(0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());
  int lockLeft = 0;
  for (int k = 0; k < kKills; ++k) {
    const pid_t pid = StartPosting(dir);
    std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
    kill(pid, SIGKILL);
    WaitFor(pid, dir);
    if (fs::exists(tmp / "cfg/Olvex.Lck")) ++lockLeft;
    for (const std::string& path : List(netmail).messages)
      ASSERT_FALSE(ReadWhole(path).to.empty()) << path << " is not whole after kill " << k;
  }
  // A lock the last kill left behind must not hold up the next run. The run is killed once
  // it holds the lock and has written a message, however fast or slow the machine is.
  const size_t written = List(netmail).messages.size();
  const pid_t pid = StartPosting(dir);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!fs::exists(tmp / "cfg/Olvex.Lck") || List(netmail).messages.size() <= written) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  kill(pid, SIGKILL);
  WaitFor(pid, dir);
  ASSERT_TRUE(fs::exists(tmp / "cfg/Olvex.Lck")) << "the run was not killed while it held the lock";

  const auto before = std::chrono::steady_clock::now();
  whole = WaitFor(StartPosting(dir), dir);
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(whole.code, 0) << whole.output;
  EXPECT_EQ(whole.output.find("Waiting for"), std::string::npos) << whole.output;
  EXPECT_NE(whole.output.find("Removed lock file "), std::string::npos) << whole.output;
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(tmp / "cfg/Olvex.Lck"));

  // The next run cleared what the killed ones left; no message is half there, and no MSGID
  // serial was given twice, however the runs ended.
  EXPECT_TRUE(List(netmail).hidden.empty());
  EXPECT_TRUE(List(tmp / "cfg").hidden.empty());
  std::set<std::string> serials;
  const Folder f = List(netmail);
  for (const std::string& path : f.messages) {
    const Message m = ReadWhole(path);
    ASSERT_FALSE(m.to.empty()) << path;
    EXPECT_TRUE(serials.insert(m.serial).second) << "serial " << m.serial << " twice";
  }
  EXPECT_GE(f.messages.size(), 2u * kEach);
  RecordProperty("kills_that_left_the_lock", lockLeft);
}

TEST(NetmailFolder, AStopSignalEndsTheRunBetweenMessages) {
  constexpr int kEach = 400;
  TempDir tmp;
  const std::string dir = tmp.path(), netmail = tmp / "netmail/";
  fs::create_directories(netmail);
  MakeConfiguration(dir, netmail);
  MakeList(dir, "s", kEach);
  const pid_t pid = StartPosting(dir);
  // Once some messages are there, the run is asked to stop.
  while (List(netmail).messages.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(pid, SIGTERM);
  const BinaryEnd end = WaitFor(pid, dir);
  EXPECT_EQ(end.code, 128 + SIGTERM) << end.output;
  EXPECT_NE(end.output.find("\xFE Stopped by signal 15.\n"), std::string::npos) << end.output;
  EXPECT_EQ(end.output.find("Done!"), std::string::npos);
  EXPECT_NE(ReadBytes(tmp / "cfg/olvex.log").find("Stopped by signal 15."), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp / "cfg/Olvex.Lck"));
  EXPECT_FALSE(fs::exists(tmp / "cfg/Olvex.His"));  // statistics not written
  const Folder f = List(netmail);
  EXPECT_TRUE(f.hidden.empty());
  EXPECT_LT(f.messages.size(), static_cast<size_t>(kEach));
  for (const std::string& path : f.messages) EXPECT_FALSE(ReadWhole(path).to.empty()) << path;
}

// The flushes and renames of one posting into a folder of 300 messages, as strace shows
// them, each named by its path in the tree (a temporary by the name it stands for): every
// file is flushed before it appears; the line that records the message's serial is on the
// disk before the message appears; the statistics need only replace the old ones whole.
// And the folder is listed once.
TEST(NetmailFolder, APostingFlushesEachFileBeforeItAppearsAndListsTheFolderOnce) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  TempDir tmp;
  const std::string dir = tmp.path(), netmail = tmp / "netmail/";
  fs::create_directories(netmail);
  MakeConfiguration(dir, netmail);
  MakeList(dir, "t", 1);
  for (int n = 1; n <= 300; ++n) WriteBytes(netmail + std::to_string(n) + ".msg", std::string(190, '\0') + "x");
  WriteBytes(tmp / "cfg/Olvex.Ser", "00000001\n");  // an earlier run's
  const std::string trace = tmp / "trace";
  const std::string command = "cd " + dir + " && OLVEX=" + dir + "/cfg OLVEX_CLOCK='" + kClock +
                              "' ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e trace=openat,fsync,fdatasync,syncfs,rename,renameat2 -o " +
                              trace + " " + OLVEX_BINARY + " -T=@NODES.LST -M=NEWS -N >" + dir + "/screen 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(tmp / "screen");
  ASSERT_FALSE(ReadWhole(netmail + "301.msg").to.empty());

  // "/tree/cfg/.Olvex.Ser.123@host-AbCdEf" -> "cfg/.Olvex.Ser"; a directory ends in '/'.
  auto name = [&](std::string path) {
    const size_t at = path.find('@');
    if (at != std::string::npos) path.erase(path.find_last_of('.', at));
    if (path.rfind(dir + "/", 0) == 0) path.erase(0, dir.size() + 1);
    return fs::is_directory(tmp / path) ? path + "/" : path;
  };
  std::vector<std::string> events;
  int listings = 0;
  std::istringstream lines(ReadBytes(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" = -1 ") != std::string::npos) continue;
    const size_t paren = line.find('('), start = line.find_last_of(' ', paren) + 1;
    const std::string call = line.substr(start, paren - start);
    const size_t open = line.find('<'), quote = line.find('"');
    if (call.find("sync") != std::string::npos) {
      events.push_back(call + " " + name(line.substr(open + 1, line.find('>', open) - open - 1)));
    } else if (call.find("rename") != std::string::npos) {
      const size_t to = line.rfind('"', line.rfind('"') - 1);
      events.push_back("place " + name(line.substr(to + 1, line.rfind('"') - to - 1)));
    } else if (line.find("O_DIRECTORY") != std::string::npos && quote != std::string::npos &&
               name(line.substr(quote + 1, line.find('"', quote + 1) - quote - 1)) == "netmail/") {
      ++listings;
    }
  }
  EXPECT_EQ(events, (std::vector<std::string>{"fsync cfg/.new", "place cfg/Olvex.Lck",            // the lock
                                              "fdatasync cfg/Olvex.Ser",  // its line appended
                                              "fsync netmail/.new", "place netmail/301.msg",
                                              "fsync cfg/.Olvex.His", "place cfg/Olvex.His"}))
      << ReadBytes(trace);
  EXPECT_EQ(listings, 1) << ReadBytes(trace);
}

// What a BBS reading the Hudson base of dir finds: the messages its index lists, each with
// its header, to-index record and whole text. With settled, also what only the next append
// puts right: the three record files of one length and MSGINFO agreeing with the index.
::testing::AssertionResult HudsonReadable(const std::string& dir, bool settled, size_t& messages) {
  const std::string info = ReadBytes(dir + "/MSGINFO.BBS"), idx = ReadBytes(dir + "/MSGIDX.BBS"),
                    to = ReadBytes(dir + "/MSGTOIDX.BBS"), hdr = ReadBytes(dir + "/MSGHDR.BBS"),
                    txt = ReadBytes(dir + "/MSGTXT.BBS");
  auto u16 = [](const std::string& s, size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
  };
  auto counted = [](const std::string& s, size_t at) { return s.substr(at + 1, static_cast<uint8_t>(s[at])); };
  messages = idx.size() / 3;
  std::string body = "\rHello,\r";
  for (int i = 0; i < kBodyLines; ++i) body += BodyLine(i) + "\r";
  unsigned last = 0;
  for (size_t k = 0; k < messages; ++k) {
    if (187 * (k + 1) > hdr.size() || 36 * (k + 1) > to.size())
      return ::testing::AssertionFailure() << "index record " << k << " has no header or to-index record";
    const unsigned number = u16(idx, 3 * k);
    if (number <= last || u16(hdr, 187 * k) != number || counted(to, 36 * k) != counted(hdr, 187 * k + 42))
      return ::testing::AssertionFailure() << "record " << k << " (number " << number << ") does not agree";
    last = number;
    std::string text;
    const unsigned first = u16(hdr, 187 * k + 8), blocks = u16(hdr, 187 * k + 10);
    if (256u * (first + blocks) > txt.size()) return ::testing::AssertionFailure() << "text of record " << k << " cut";
    for (unsigned b = first; b < first + blocks; ++b) text += counted(txt, 256u * b);
    if (text.find(body + "Bye\r---\r") == std::string::npos || text.substr(text.size() - 2) != ")\r")
      return ::testing::AssertionFailure() << "text of record " << k << " is not whole";
  }
  if (!settled) return ::testing::AssertionSuccess();
  if (hdr.size() != 187 * messages || to.size() != 36 * messages)
    return ::testing::AssertionFailure() << "record files of " << idx.size() / 3 << ", " << hdr.size() / 187.0
                                         << " and " << to.size() / 36.0 << " records";
  if (u16(info, 4) != messages || u16(info, 2) != last || u16(info, 6) != messages)
    return ::testing::AssertionFailure() << "MSGINFO.BBS counts " << u16(info, 4) << " up to " << u16(info, 2)
                                         << " for " << messages << " up to " << last;
  return ::testing::AssertionSuccess();
}

TEST(HudsonBase, KilledPostingsLeaveOnlyWholeMessagesAndTheNextOneRepairsTheEnd) {
  constexpr int kKills = 12, kEach = 60;
  TempDir tmp;
  const std::string dir = tmp.path();
  MakeConfiguration(dir, tmp / "netmail/");
  fs::create_directories(tmp / "netmail");
  MakeList(dir, "h", kEach);
  const std::vector<std::string> echo = {"-T=@NODES.LST", "-M=NEWS", "-B=1", "-E"};
  auto start = [&] { return StartOlvexBinary(dir, echo, Env(dir), dir + "/.olvex-output"); };
  const auto began = std::chrono::steady_clock::now();
  BinaryEnd end = WaitFor(start(), dir);
  ASSERT_EQ(end.code, 0) << end.output;
  const auto span = std::chrono::steady_clock::now() - began;
  size_t messages = 0;
  ASSERT_TRUE(HudsonReadable(dir, true, messages));
  ASSERT_EQ(messages, static_cast<size_t>(kEach));

  std::mt19937 random(20240612);
  std::uniform_int_distribution<int64_t> when(0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());
  for (int k = 0; k < kKills; ++k) {
    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
    kill(pid, SIGKILL);
    WaitFor(pid, dir);
    size_t now = 0;
    ASSERT_TRUE(HudsonReadable(dir, false, now)) << "after kill " << k;
    ASSERT_GE(now, messages);
    messages = now;
  }
  end = WaitFor(start(), dir);
  ASSERT_EQ(end.code, 0) << end.output;
  ASSERT_TRUE(HudsonReadable(dir, true, messages));
  EXPECT_GE(messages, static_cast<size_t>(2 * kEach));
}

}  // namespace
}  // namespace olvex::test
