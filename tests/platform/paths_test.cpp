// Stored paths to host paths, full paths, masks and plain names.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "support/temp_dir.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// The temporary tree by its real name (getcwd reports real names).
std::string RealPath(const TempDir& t) { return fs::canonical(t.path()).string(); }

struct MaskCase {
  const char* mask;
  const char* name;
  bool match;
};

TEST(MatchMask, DosRulesGeneralisedToLongNames) {
  const MaskCase cases[] = {
      {"*.MSG", "17.msg", true},
      {"*.MSG", "17.MSG", true},
      {"*.msg", "17.Msg", true},
      {"*.MSG", "README.TXT", false},
      {"*.MSG", "17.MSGX", false},
      {"*.MSG", "MSG", false},
      {"NODELIST.???", "NODELIST.A12", true},
      {"NODELIST.???", "NODELIST.12", true},
      {"NODELIST.???", "NODELIST", true},  // '?' matches nothing at the end of the extension
      {"NODELIST.???", "NODELIST.1234", false},
      {"NODELIST.???", "NODELIST1.A12", false},
      {"FOO?.ZIP", "FOO.ZIP", true},
      {"FOO?.ZIP", "FOO1.ZIP", true},
      {"FOO?.ZIP", "FOO12.ZIP", false},
      {"F?O.ZIP", "FO.ZIP", false},  // '?' matches nothing only at the end of a part
      {"F?O.ZIP", "FXO.ZIP", true},
      {"*", "README.TXT", true},
      {"*", "README", true},
      {"*", ".profile", true},
      {"*.*", "README", true},
      {"*.*", "README.TXT", true},
      {"*.*", "archive.tar.gz", true},
      {"*.", "README", true},  // "*." names without an extension
      {"*.", "README.TXT", false},
      {"*.TAR.GZ", "x.tar.gz", true},
      {"*.TAR.GZ", "x.gz", false},
      {"A*B.TXT", "AB.TXT", true},
      {"A*B.TXT", "AXXB.TXT", true},
      {"A*B.TXT", "AXXBC.TXT", false},
      {"*1*.ZIP", "FOO1BAR.ZIP", true},
      {"README", "readme", true},
      {"README", "README.TXT", false},
      {"??", "A", true},
      {"??", "ABC", false},
      {"", "A", false},
      {"TK4F2A10.TIC", "tk4f2a10.tic", true},
      {"\x8e*.TXT", "\x8eX.TXT", true},  // bytes beyond ASCII compared as bytes
      {"\x8e*.TXT", "\x84X.TXT", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << "mask " << c.mask << " name " << c.name;
}

TEST(PathForms, DosFormSeparatorAndPlainNames) {
  EXPECT_TRUE(IsDosForm("C:\\FD\\IN\\"));
  EXPECT_TRUE(IsDosForm("c:"));
  EXPECT_TRUE(IsDosForm("FD\\IN"));
  EXPECT_TRUE(IsDosForm("\\FD"));
  EXPECT_FALSE(IsDosForm("/srv/fido/in/"));
  EXPECT_FALSE(IsDosForm("NAME.TXT"));
  EXPECT_FALSE(IsDosForm("1:2/3"));

  EXPECT_EQ(PathSeparator(""), '\\');
  EXPECT_EQ(PathSeparator("C:\\FD"), '\\');
  EXPECT_EQ(PathSeparator("C:"), '\\');
  EXPECT_EQ(PathSeparator("/srv/fido"), '/');
  EXPECT_EQ(PathSeparator("in"), '/');

  const std::pair<const char*, bool> names[] = {
      {"FOO.ZIP", true},  {"nodelist.a12", true}, {"..foo", true},   {"a b", true},
      {"", false},        {".", false},           {"..", false},     {"../x", false},
      {"a/b", false},     {"a\\b", false},        {"C:FOO", false},  {"c:", false},
      {"/etc/passwd", false},
  };
  for (const auto& [name, plain] : names) EXPECT_EQ(IsPlainName(name), plain) << name;
  EXPECT_FALSE(IsPlainName(std::string_view("a\0b", 3)));
}

// Every lookup gives the same answer with or without the directory knowledge of a run.
class HostPathTest : public ::testing::TestWithParam<bool> {
 protected:
  HostPathTest() {
    if (GetParam()) knowledge_.emplace();
  }
  std::optional<DirectoryKnowledge> knowledge_;
};
INSTANTIATE_TEST_SUITE_P(Knowledge, HostPathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kept" : "None"; });

TEST_P(HostPathTest, ResolvesComponentsCaseInsensitively) {
  TempDir t;
  const std::string root = RealPath(t);
  fs::create_directories(root + "/Srv/FD/NetMail");
  WriteBytes(root + "/Srv/FD/NetMail/17.MSG", "x");

  EXPECT_EQ(HostPath(root + "/srv/fd/netmail/17.msg"), root + "/Srv/FD/NetMail/17.MSG");
  EXPECT_EQ(HostPath(root + "/SRV/FD/NETMAIL/"), root + "/Srv/FD/NetMail/");
  // Backslashes are separators too, and doubled separators collapse.
  EXPECT_EQ(HostPath(root + "\\srv\\fd//netmail\\17.msg"), root + "/Srv/FD/NetMail/17.MSG");
  // A component that does not exist keeps its case, and so does everything after it.
  EXPECT_EQ(HostPath(root + "/srv/Fd/NEW/NetMail/2.msg"), root + "/Srv/FD/NEW/NetMail/2.msg");
  EXPECT_EQ(HostPath(root + "/srv/fd/netmail/2.msg"), root + "/Srv/FD/NetMail/2.msg");
  // "." and ".." are passed on and lookups continue behind them.
  EXPECT_EQ(HostPath(root + "/srv/./fd/../fd/netmail"), root + "/Srv/./FD/../FD/NetMail");
}

TEST_P(HostPathTest, ExactMatchWinsOverCaseVariant) {
  TempDir t;
  const std::string root = RealPath(t);
  WriteBytes(root + "/a.txt", "lower");
  WriteBytes(root + "/A.TXT", "upper");
  fs::create_directories(root + "/dir");
  fs::create_directories(root + "/DIR/Sub");
  EXPECT_EQ(HostPath(root + "/a.txt"), root + "/a.txt");
  EXPECT_EQ(HostPath(root + "/A.TXT"), root + "/A.TXT");
  EXPECT_EQ(HostPath(root + "/A.txt"), root + "/A.TXT");  // no exact: first variant in byte order
  EXPECT_EQ(HostPath(root + "/DIR/sub"), root + "/DIR/Sub");
  EXPECT_EQ(HostPath(root + "/dir/sub"), root + "/dir/sub");  // "dir" exists; no "sub" in it
}

TEST_P(HostPathTest, RelativePathsStayRelative) {
  TempDir t;
  fs::create_directories(t / "Sub");
  WriteBytes(t / "Sub/File.TXT", "x");
  ScopedCwd cwd(t.path());
  EXPECT_EQ(HostPath("sub\\file.txt"), "Sub/File.TXT");
  EXPECT_EQ(HostPath("sub/new.txt"), "Sub/new.txt");
  EXPECT_EQ(HostPath("FILE.TXT"), "FILE.TXT");
  EXPECT_EQ(HostPath(""), "");
}

TEST_P(HostPathTest, DriveLettersThroughEnvironment) {
  TempDir t;
  const std::string root = RealPath(t);
  fs::create_directories(root + "/c/Fd/In");
  fs::create_directories(root + "/d");
  ScopedEnv drives("OLVEX_DRIVES", "c=" + root + "/c/ ; D=" + root + "/d;X=/no/such/dir");
  EXPECT_EQ(DriveRoot('C'), root + "/c");
  EXPECT_EQ(DriveRoot('d'), root + "/d");
  EXPECT_EQ(DriveRoot('E'), "");
  EXPECT_EQ(HostPath("C:\\FD\\IN\\"), root + "/c/Fd/In/");
  EXPECT_EQ(HostPath("c:\\fd/in\\X.TIC"), root + "/c/Fd/In/X.TIC");
  EXPECT_EQ(HostPath("C:\\"), root + "/c/");
  EXPECT_EQ(HostPath("C:"), root + "/c");
  EXPECT_EQ(HostPath("D:\\FILE"), root + "/d/FILE");
  EXPECT_EQ(HostPath("X:\\A"), "/no/such/dir/A");  // mapped: names a path, existing or not
  EXPECT_EQ(HostPath("E:\\FD\\IN"), "");          // unmapped: names nothing
  EXPECT_EQ(HostPath("E:"), "");

  // Drive-relative names use the current directory when it lies on that drive.
  {
    ScopedCwd cwd(root + "/c/Fd");
    EXPECT_EQ(HostPath("C:in"), root + "/c/Fd/In");
    EXPECT_EQ(HostPath("D:x"), root + "/d/x");
  }

  // A changed variable is read again.
  ScopedEnv other("OLVEX_DRIVES", "E=" + root + "/d");
  EXPECT_EQ(HostPath("C:\\FD"), "");
  EXPECT_EQ(HostPath("e:\\x"), root + "/d/x");
}

TEST_P(HostPathTest, RootedDosPathMapsFromHostRoot) {
  TempDir t;
  const std::string root = RealPath(t);
  fs::create_directories(root + "/Fd/In");
  std::string dos = root;
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_EQ(HostPath(dos + "\\FD\\IN\\"), root + "/Fd/In/");
}

TEST(CurrentDirectory, DosFormUnderMappedDrive) {
  TempDir t;
  const std::string root = RealPath(t);
  fs::create_directories(root + "/c/Fd/In");
  fs::create_directories(root + "/other");
  ScopedEnv drives("OLVEX_DRIVES", "C=" + root + "/c;D=" + root + "/c/Fd");
  {
    ScopedCwd cwd(root + "/c");
    EXPECT_EQ(CurrentDirectory(), "C:\\");
  }
  {
    ScopedCwd cwd(root + "/c/Fd/In");
    EXPECT_EQ(CurrentDirectory(), "D:\\In\\");  // the deepest drive root wins
  }
  {
    ScopedCwd cwd(root + "/other");
    EXPECT_EQ(CurrentDirectory(), root + "/other/");
  }
}

TEST(FullPath, KeepsTheFormOfTheName) {
  TempDir t;
  const std::string root = RealPath(t);
  fs::create_directories(root + "/c/FD/IN");
  ScopedEnv drives("OLVEX_DRIVES", "C=" + root + "/c");
  ScopedCwd cwd(root + "/c/FD");
  const std::pair<const char*, std::string> cases[] = {
      {"X.MSG", "C:\\FD\\X.MSG"},
      {"IN\\A.TIC", "C:\\FD\\IN\\A.TIC"},
      {"..\\IN\\.\\A", "C:\\IN\\A"},
      {"C:\\FD\\..\\..\\X", "C:\\X"},
      {"c:\\fd\\in\\", "C:\\fd\\in\\"},
      {"C:IN", "C:\\FD\\IN"},
      {"D:\\A\\", "D:\\A\\"},
      {"D:A", "D:\\A"},
      {"C:", "C:\\FD"},
      {"\\FD\\.\\IN", "\\FD\\IN"},  // rooted without drive: from the host root
      {"", "C:\\FD\\"},
      {"/srv/./fido/../in/", "/srv/in/"},
      {"sub/x", root + "/c/FD/sub/x"},
  };
  for (const auto& [name, full] : cases) EXPECT_EQ(FullPath(name), full) << name;
  // The expanded name names the same file as the name itself.
  for (const char* name : {"X.MSG", "IN\\A.TIC", "C:IN", "..\\FD\\in", "in/../x"})
    EXPECT_EQ(fs::weakly_canonical(HostPath(FullPath(name))),
              fs::weakly_canonical(fs::absolute(HostPath(name))))
        << name;
}

TEST(FullPath, UnixFormOutsideMappedDrives) {
  TempDir t;
  const std::string root = RealPath(t);
  ScopedEnv drives("OLVEX_DRIVES", std::nullopt);
  ScopedCwd cwd(root);
  std::string dosRoot = root;
  for (char& c : dosRoot)
    if (c == '/') c = '\\';
  EXPECT_EQ(CurrentDirectory(), root + "/");
  EXPECT_EQ(FullPath("a.txt"), root + "/a.txt");
  EXPECT_EQ(FullPath("../x/./y"), fs::path(root).parent_path().string() + "/x/y");
  EXPECT_EQ(FullPath("/a/./b/../c"), "/a/c");
  EXPECT_EQ(FullPath("/../a"), "/a");
  // A relative DOS-form name becomes the rooted DOS form of the host cwd, which names the
  // same file.
  EXPECT_EQ(FullPath("IN\\A.TIC"), dosRoot + "\\IN\\A.TIC");
  EXPECT_EQ(HostPath(FullPath("IN\\A.TIC")), root + "/IN/A.TIC");
}

}  // namespace
}  // namespace olvex
