// A TIC toss stopped at each write of its units, by a kill (the process ends there) and by a
// write that fails (a full disk): the run that follows must leave the tree exactly as one
// uninterrupted toss leaves it, but for TICs a downlink may get twice. The tree is read
// back apart from the system's codecs: area files byte for byte, Olvex.TCI records, dupe
// keys, and what each downlink gets (the files and TICs of its attaches and ZIC archives).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "config/address.h"
#include "config/files.h"
#include "config/output.h"
#include "filemgr/outbound.h"
#include "filemgr/tic_in.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tic_in_fixture.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

constexpr int kStopped = 77;

bool HaveZip() { return !FindOnPath("zip").empty() && !FindOnPath("unzip").empty(); }

// The value of a TIC's File line.
std::string FileLine(const std::string& tic) {
  std::istringstream in(tic);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 5, "File ") == 0) return line.substr(5);
  }
  return "";
}

std::string Program(const std::vector<std::string>& args) {
  std::string out;
  int code = 0;
  if (RunProgramOutput(args[0], {args.begin() + 1, args.end()}, out, code) != 0 || code != 0) return "";
  return out;
}

// What the tree holds once a toss is over.
struct EndState {
  std::vector<std::string> inbound;
  std::map<std::string, std::string> areaFiles;  // relative path -> bytes, dot files too
  std::string ticks;
  std::multiset<uint32_t> dupeKeys;
  // "address file CRC" for each file a downlink gets, "address TIC file" for each TIC.
  std::set<std::string> delivered;
  std::vector<std::string> faults;  // attaches naming nothing, a queue left over
  bool operator==(const EndState&) const = default;
};

std::ostream& operator<<(std::ostream& o, const EndState& s) {
  o << "inbound:";
  for (const auto& n : s.inbound) o << " " << n;
  o << "\nareas:";
  for (const auto& [n, b] : s.areaFiles) o << " " << n << "(" << b.size() << ")";
  o << "\nticks " << s.ticks.size() << " bytes, " << s.dupeKeys.size() << " dupe keys\ndelivered:";
  for (const auto& d : s.delivered) o << " [" << d << "]";
  for (const auto& f : s.faults) o << "\nfault: " << f;
  return o;
}

struct UnitCase {
  const char* name;
  std::vector<int> options;  // of the area
  bool otherFileSystem;      // moves into the area copy
  bool zicDownlink;
};

class TicFaultTest : public TicInTest, public ::testing::WithParamInterface<UnitCase> {
 protected:
  const std::string kBig = std::string(20000, 'b') + "end";  // three blocks of a copy

  void SetUp() override {
    TicInTest::SetUp();
    SetLogLevel(1);
    fs::create_directories(Files() + "repack/");
    if (GetParam().zicDownlink) nodes.records[1].SetFlag(kNodeZic, true);
    std::vector<int> options = GetParam().options;
    TicAreaRecord& a = AddArea("TESTAREA", Dest(), {{kUplink, kAccessReceive | kAccessSend}, {kDownlink, kAccessSend}});
    for (int o : options) a.SetOption(o, true);
    a.SetOption(kAreaSaveInfo, true);
    a.SetListFile(Dest() + "FILES.BBS");
  }

  // The tree before the toss: an older file with its line, two TICs with their files.
  void Arrange() {
    for (const std::string& d : {Inbound(), Outbound(), Netmail(), Dest()}) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    for (const char* f : {"OLVEX.DUP", "Olvex.TCI", "Olvex.Zqu"}) fs::remove(Cfg(f));
    WriteBytes(Dest() + "FILES.BBS", "older.zip    [00] An older file\r\n");
    WriteBytes(Dest() + "older.zip", "older");
    PutHello(HelloTic().Set("Replaces", "older.zip"), "abc.tic");  // with Use Replace
    PutInbound("big.bin", kBig);
    PutInbound("abd.tic", HelloTic().Set("File", "big.bin").Set("Crc", Hex8(Crc(kBig))).Set("Size", "0").Text());
    WriteDatabases();
  }

  // Runs the toss in a child process with the fault armed; answers its exit code.
  int Toss(const WriteFault& fault) {
    const pid_t child = fork();
    if (child == 0) {
      InjectCrossDevice(GetParam().otherFileSystem);
      InjectWriteFault(fault);
      const int64_t before = FileWriteCount();
      int code = 0;
      try {
        ProcessTicFiles(run);
      } catch (const RunEnd& end) {
        code = end.code;
      }
      if (fault.n == 0) WriteBytes(tmp / "writes", std::to_string(FileWriteCount() - before));
      _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Deliveries(EndState& s) {
    auto named = [&](const std::string& addr, const std::string& name, const std::string& bytes) {
      if (name.size() > 4 && UpperCase(name.substr(name.size() - 4)) == ".TIC")
        s.delivered.insert(addr + " TIC " + FileLine(bytes));
      else
        s.delivered.insert(addr + " " + NameAfterLastSeparator(name) + " " + Hex8(Crc(bytes)));
    };
    for (const Attach& a : Attaches()) {
      const std::string addr = AddressText(a.destination, true);
      std::istringstream words(a.subject);
      for (std::string path; words >> path;) {
        if (!fs::exists(path)) {
          s.faults.push_back("attach to " + addr + " names " + path + ", which is not there");
          continue;
        }
        if (path.size() > 4 && path.substr(path.size() - 4) == ".zic") {
          std::istringstream members(Program({"unzip", "-Z1", path}));
          for (std::string m; std::getline(members, m);) named(addr, m, Program({"unzip", "-p", path, m}));
        } else {
          named(addr, path, ReadBytes(path));
        }
      }
    }
  }

  // A unit that a failed write left for the next run comes after the others in the list and
  // in Olvex.TCI: lines and records are compared in sorted order.
  static std::string SortedParts(const std::string& bytes, size_t size) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = size ? size : bytes.find('\n', at) - at + 1;
      parts.push_back(bytes.substr(at, n));
      at += n;
    }
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
  }

  EndState State() {
    EndState s;
    s.inbound = DirectoryNames(Inbound());
    for (const auto& e : fs::recursive_directory_iterator(Files())) {
      if (!e.is_regular_file()) continue;
      const std::string bytes = ReadBytes(e.path());
      s.areaFiles[fs::relative(e.path(), Files()).string()] =
          e.path().filename() == "FILES.BBS" ? SortedParts(bytes, 0) : bytes;
    }
    s.ticks = SortedParts(ReadBytes(Cfg("Olvex.TCI")), 303);
    for (uint32_t k : ReadDupeKeys(Cfg("OLVEX.DUP"))) s.dupeKeys.insert(k);
    Deliveries(s);
    if (fs::exists(Cfg("Olvex.Zqu"))) s.faults.push_back("the ZIC queue is left: " + ReadBytes(Cfg("Olvex.Zqu")));
    return s;
  }
};

TEST_P(TicFaultTest, AStoppedTossIsFinishedByTheNextRun) {
  if (GetParam().zicDownlink && !HaveZip()) GTEST_SKIP() << "Info-ZIP zip and unzip are not on PATH";
  Arrange();
  ASSERT_EQ(Toss({}), 0) << Log();
  const EndState whole = State();
  // The uninterrupted toss: both files placed, listed and recorded, sent with their TICs.
  ASSERT_EQ(whole.inbound, std::vector<std::string>{});
  ASSERT_EQ(whole.ticks.size(), 2 * 303u);
  ASSERT_EQ(whole.dupeKeys.size(), 2u);
  ASSERT_EQ(whole.delivered.size(), 4u) << whole;
  ASSERT_TRUE(whole.faults.empty()) << whole;
  const int64_t writes = std::stoll(ReadBytes(tmp / "writes"));
  ASSERT_GT(writes, 5);

  for (const bool kill : {true, false}) {
    for (int64_t k = 1; k <= writes; ++k) {
      SCOPED_TRACE((kill ? "killed at write " : "write failed: ") + std::to_string(k));
      Arrange();
      const int code = Toss(kill ? WriteFault{k, 0, 0, kStopped} : WriteFault{k, 0, ENOSPC, -1});
      if (kill) {
        ASSERT_EQ(code, kStopped);
      }
      // Nothing torn meanwhile: every file under its own name in an area is whole.
      for (const std::string name : {"hello.txt", "big.bin"})
        if (fs::exists(Dest() + name)) {
          EXPECT_EQ(ReadBytes(Dest() + name), name == "big.bin" ? kBig : kHello);
        }
      fs::remove(LogName());
      ASSERT_EQ(Toss({}), 0) << Log();
      EXPECT_EQ(State(), whole) << Log();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Units, TicFaultTest,
                         ::testing::Values(UnitCase{"NormalArea", {}, false, false},
                                           UnitCase{"UseReplace", {kAreaUseReplace}, false, false},
                                           UnitCase{"Passthrough", {kAreaPassthrough}, false, false},
                                           UnitCase{"AreaOnAnotherFileSystem", {}, true, false},
                                           UnitCase{"AllowRepack", {kAreaAllowRepack}, true, false},
                                           UnitCase{"ZicNode", {}, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace olvex::test
