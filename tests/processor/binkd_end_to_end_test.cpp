// Two nodes on 127.0.0.1, each an Olvex tree with mailer type 4 beside a real binkd (Debian
// package binkd): node A hatches a file into an area with node B as downlink (olvex -H),
// binkd A calls B and delivers the TIC and the file, olvex -TIC on B accepts them into its
// area; then B hatches a file for A, which is a ZIC node of B's, and binkd B calls A.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "databases/databases.h"
#include "platform/process.h"
#include "support/config_builder.h"
#include "support/olvex_binary.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kClock = "2026-12-21 10:00:00";
constexpr NetAddress kA{2, 280, 1, 0}, kB{2, 280, 2, 0};

std::string Binkd() {
  std::string found = FindOnPath("binkd");
  if (found.empty() && access("/usr/sbin/binkd", X_OK) == 0) found = "/usr/sbin/binkd";
  return found;
}

// A port of 127.0.0.1 that was free a moment ago.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  close(fd);
  return ntohs(a.sin_port);
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// A binkd process in the foreground, its output in a file; ended (TERM, then KILL) when the
// object goes.
class BinkdProcess {
 public:
  BinkdProcess(const std::vector<std::string>& args, const std::string& outFile) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      FILE* out = std::fopen(outFile.c_str(), "w");
      if (!out) _exit(127);
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
      std::vector<char*> argv;
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~BinkdProcess() {
    if (pid_ <= 0 || ended_) return;
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    if (!Wait(5s)) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      Wait(5s);
    }
  }
  BinkdProcess(const BinkdProcess&) = delete;
  BinkdProcess& operator=(const BinkdProcess&) = delete;

  // True when the process ended within the time; code() is then its exit code.
  bool Wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ended_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  int code() const { return code_; }
  bool running() {
    if (ended_) return false;
    return !Wait(0ms);
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int code_ = -1;
};

struct Node {
  NetAddress address;
  std::string name;  // "a" or "b": its tree is tmp/name/
  int port = 0;
};

class BinkdPair : public ::testing::Test {
 protected:
  TempDir tmp;
  Node a{kA, "a"}, b{kB, "b"};

  std::string Tree(const Node& n, const std::string& rel = "") const { return tmp / (n.name + "/" + rel); }

  void SetUp() override {
    binkd_ = Binkd();
    if (binkd_.empty()) GTEST_SKIP() << "binkd (Debian package binkd) is not installed";
    a.port = FreePort();
    for (int i = 0; i < 10 && (b.port <= 0 || b.port == a.port); ++i) b.port = FreePort();
    ASSERT_GT(a.port, 0);
    ASSERT_GT(b.port, 0);
    ASSERT_NE(a.port, b.port);
    for (Node* n : {&a, &b}) {
      for (const char* d : {"in", "tmpin", "out", "netmail", "msgbase", "files/diff", "files/back", "hatch"})
        fs::create_directories(Tree(*n, d));
      ConfigBuilder c(Tree(*n));
      c.BoardName("Node " + n->name)
          .Sysop("Sysop " + n->name)
          .Address(1, n->address, 1)
          .InboundPath(Tree(*n, "in/"))
          .OutboundPath(Tree(*n, "out/"))
          .NetmailPath(Tree(*n, "netmail/"))
          .MessageBasePath(Tree(*n, "msgbase/"))
          .MailerType(kMailerBinkley)
          .FileBaseType(1)
          .LogFile(Tree(*n, "olvex.log"))
          .LogLevel(2);
      c.Write();
    }
    ASSERT_LE(Tree(a, "files/back/").size(), 50u) << "the temporary directory's path is too long";
    // A sends NODEDIFF to B; B sends BACK to A, packed into ZIC archives.
    WriteDatabases(a, b, false, "NODEDIFF", "BACK");
    WriteDatabases(b, a, true, "BACK", "NODEDIFF");
    WriteBinkdConf(a, b);
    WriteBinkdConf(b, a);
  }

  // The node database (the other node, with the one password of the link) and two areas:
  // sent to the other node, and received from it.
  void WriteDatabases(const Node& self, const Node& other, bool zic, const std::string& sent,
                      const std::string& received) {
    NodeDatabase nodes;
    NodeRecord n;
    n.SetAddress(other.address);
    n.SetSysopName("Sysop " + other.name);
    n.SetPassword("LINKPW");
    n.SetFlag(kNodeZic, zic);
    nodes.records.push_back(n);
    WriteBytes(Tree(self, "OLVEX.NDE"), EncodeNodeDatabase(nodes));
    AreaDatabase areas;
    auto area = [&](const std::string& tag, const std::string& dir, uint8_t access) {
      TicAreaRecord r;
      r.SetAreatag(tag);
      r.SetDestination(Tree(self, dir));
      r.SetListFile(Tree(self, dir + "FILES.BBS"));
      r.nodes = {{other.address, access}};
      areas.records.push_back(r);
    };
    area(sent, sent == "NODEDIFF" ? "files/diff/" : "files/back/", kAccessSend);
    area(received, received == "NODEDIFF" ? "files/diff/" : "files/back/", kAccessReceive);
    WriteBytes(Tree(self, "OLVEX.ARE"), EncodeAreaDatabase(areas));
  }

  // binkd.conf of a node: its domain with the Olvex outbound, its address, the other node
  // with the link's password, the inbound of Olvex; everything on 127.0.0.1.
  void WriteBinkdConf(const Node& self, const Node& other) {
    const std::string outbound = Tree(self, "out");
    auto address = [](const NetAddress& x) {
      return std::to_string(x.zone) + ":" + std::to_string(x.net) + "/" + std::to_string(x.node);
    };
    WriteBytes(Tree(self, "binkd.conf"),
               "domain fidonet " + outbound + " 2\n"
               "address " + address(self.address) + "@fidonet\n"
               "sysname \"Node " + self.name + "\"\n"
               "sysop \"Sysop " + self.name + "\"\n"
               "location \"Test\"\n"
               "nodeinfo 115200,TCP,BINKP\n"
               "bindaddr 127.0.0.1\n"
               "iport " + std::to_string(self.port) + "\n"
               "call-delay 1\nrescan-delay 1\ntry 1\n"
               "log " + Tree(self, "binkd.log") + "\nloglevel 6\nconlog 4\n"
               "pid-file " + Tree(self, "binkd.pid") + "\n"
               "inbound " + Tree(self, "in") + "\n"
               "inbound-nonsecure " + Tree(self, "in/insecure") + "\n"
               "temp-inbound " + Tree(self, "tmpin") + "\n"
               "node " + address(other.address) + "@fidonet 127.0.0.1:" + std::to_string(other.port) +
                   " LINKPW\n");
    fs::create_directories(Tree(self, "in/insecure"));
  }

  BinaryResult Olvex(const Node& n, const std::vector<std::string>& args) {
    return RunOlvexBinary(Tree(n), args, {{"OLVEX", Tree(n)}, {"OLVEX_CLOCK", kClock}});
  }

  // binkd of `callee` listens (-s) while binkd of `caller` polls it once (-p -P) and ends.
  void Session(const Node& caller, const Node& callee) {
    BinkdProcess server({binkd_, "-s", Tree(callee, "binkd.conf")}, Tree(callee, "server.out"));
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (!Accepts(callee.port) && server.running() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(Accepts(callee.port)) << ReadBytes(Tree(callee, "server.out"));
    BinkdProcess client({binkd_, "-p", "-P", AddressText(callee.address), Tree(caller, "binkd.conf")},
                        Tree(caller, "client.out"));
    ASSERT_TRUE(client.Wait(60s)) << "binkd -p did not end\n" << ReadBytes(Tree(caller, "client.out"));
    EXPECT_EQ(client.code(), 0) << ReadBytes(Tree(caller, "client.out"));
  }
  static std::string AddressText(const NetAddress& x) {
    return std::to_string(x.zone) + ":" + std::to_string(x.net) + "/" + std::to_string(x.node);
  }
  std::vector<std::string> Named(const Node& n, const std::string& dir, const std::string& ext) const {
    std::vector<std::string> names;
    for (const std::string& f : DirectoryNames(Tree(n, dir)))
      if (f.size() > ext.size() && f.substr(f.size() - ext.size()) == ext) names.push_back(f);
    return names;
  }
  std::string Logs(const Node& n) const {
    return ReadBytes(Tree(n, "binkd.log")) + ReadBytes(Tree(n, "client.out")) + ReadBytes(Tree(n, "server.out"));
  }

  std::string binkd_;
};

TEST_F(BinkdPair, HatchedFileTravelsByFlowFileAndComesBackAsZic) {
  // A hatches into NODEDIFF: the file stays in A's area and is a plain line, the TIC a "^" one.
  WriteBytes(Tree(a, "hatch/newdiff.a54"), "diff for day 354");
  WriteBytes(Tree(a, "hatch.inf"), "area nodediff\r\nfile " + Tree(a, "hatch/newdiff.a54") +
                                       "\r\ndesc Nodediff 354\r\norigin 2:280/1\r\n");
  BinaryResult r = Olvex(a, {"-H=hatch.inf"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::vector<std::string> tics = Named(a, "out", ".tic");
  ASSERT_EQ(tics.size(), 1u);
  ASSERT_EQ(ReadBytes(Tree(a, "out/01180002.flo")),
            Tree(a, "files/diff/newdiff.a54") + "\r\n^" + Tree(a, "out/" + tics[0]) + "\r\n");
  EXPECT_TRUE(DirectoryNames(Tree(a, "netmail")).empty()) << "no attach with mailer type 4";

  Session(a, b);
  EXPECT_TRUE(DirectoryNames(Tree(b, "in/insecure")).empty()) << "the session was not password-protected";
  EXPECT_EQ(ReadBytes(Tree(b, "in/newdiff.a54")), "diff for day 354") << Logs(a) << Logs(b);
  EXPECT_EQ(Named(b, "in", ".tic"), tics);
  // binkd sent what the flow file named, deleted the "^" TIC and left the area file.
  EXPECT_TRUE(!fs::exists(Tree(a, "out/01180002.flo")) || ReadBytes(Tree(a, "out/01180002.flo")).empty());
  EXPECT_TRUE(Named(a, "out", ".tic").empty());
  EXPECT_TRUE(fs::exists(Tree(a, "files/diff/newdiff.a54")));

  // B has no downlink of its own for the area: nothing to send on, hence exit code 1.
  r = Olvex(b, {"-TIC"});
  ASSERT_EQ(r.code, 1) << r.output;
  EXPECT_EQ(ReadBytes(Tree(b, "files/diff/newdiff.a54")), "diff for day 354") << r.output;
  EXPECT_EQ(ReadBytes(Tree(b, "files/diff/FILES.BBS")), "newdiff.a54  [00] Nodediff 354\r\n");
  EXPECT_TRUE(Named(b, "in", ".tic").empty()) << r.output;

  // B hatches into BACK for A, a ZIC node of B's: one "^" line for the archive.
  if (FindOnPath("zip").empty() || FindOnPath("unzip").empty())
    GTEST_SKIP() << "Info-ZIP zip and unzip are not on PATH: the ZIC archive is not made";
  WriteBytes(Tree(b, "hatch/reply.txt"), "a reply from node b\n");
  WriteBytes(Tree(b, "hatch.inf"),
             "area back\r\nfile " + Tree(b, "hatch/reply.txt") + "\r\ndesc Reply\r\norigin 2:280/2\r\n");
  r = Olvex(b, {"-H=hatch.inf"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::vector<std::string> zics = Named(b, "out", ".zic");
  ASSERT_EQ(zics.size(), 1u) << r.output;
  EXPECT_EQ(ReadBytes(Tree(b, "out/01180001.flo")), "^" + Tree(b, "out/" + zics[0]) + "\r\n");

  Session(b, a);
  EXPECT_EQ(Named(a, "in", ".zic"), zics) << Logs(a) << Logs(b);
  EXPECT_TRUE(Named(b, "out", ".zic").empty()) << "binkd deletes the sent archive";
  r = Olvex(a, {"-TIC"});
  ASSERT_EQ(r.code, 1) << r.output;
  EXPECT_EQ(ReadBytes(Tree(a, "files/back/reply.txt")), "a reply from node b\n") << r.output;
  EXPECT_EQ(ReadBytes(Tree(a, "files/back/FILES.BBS")), "reply.txt    [00] Reply\r\n");
  EXPECT_TRUE(DirectoryNames(Tree(a, "in")) == std::vector<std::string>{"insecure"}) << r.output;
}

}  // namespace
}  // namespace olvex::test
