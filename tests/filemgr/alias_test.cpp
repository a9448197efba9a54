// The alias-update list and the rewrite of the mailer's alias file, with its backup and the
// failures that must leave the alias file exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "databases/alias.h"
#include "filemgr_fixture.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

// Joins name and path into one string, so that a single comparison covers order, names and paths.
std::vector<std::string> Names(const AliasList& list) {
  std::vector<std::string> out;
  for (const AliasEntry& e : list) out.push_back(e.name + "=" + e.path);
  return out;
}

// Fixture with a directory of its own for the alias file. A listing of that directory shows the
// alias file, its backup and anything an update left behind.
class AliasTest : public FileManagerTest {
 protected:
  void Configure(ConfigBuilder& b) override { b.AliasFile(AliasFile()); }
  void SetUp() override {
    FileManagerTest::SetUp();
    fs::create_directories(tmp / "mailer");
  }
  std::string AliasFile() const { return tmp / "mailer/ALIAS.TXT"; }
  std::string Backup() const { return tmp / "mailer/ALIAS.BAK"; }
};

TEST_F(AliasTest, ListIsSortedByNameAndAnEqualNameGoesInFront) {
  AliasList list;
  AddAlias(list, "NODELIST", "first");
  AddAlias(list, "ZONE2", "z");
  AddAlias(list, "NODEDIFF", "d");
  AddAlias(list, "NODELIST", "second");
  // Both fields have a limit, and what is longer is cut without an error: the name after 20
  // characters, at "A_VERY_LONG_MAGIC_NA", the path after 255 of its 300.
  AddAlias(list, "A_VERY_LONG_MAGIC_NAME_INDEED", std::string(300, 'p'));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A_VERY_LONG_MAGIC_NA=" + std::string(255, 'p'), "NODEDIFF=d",
                                                   "NODELIST=second", "NODELIST=first", "ZONE2=z"}));
}

TEST_F(AliasTest, LinesAreUpperCasedAndThoseBeginningWithANameReplaced) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string old, updated;
  };
  // The entries work on each line in the order of the list, not in the order they were added. For
  // the two files of NODEDIFF the list holds A30 in front of A23; A30 replaces the line, A23 then
  // replaces that, and A23 remains. Upper case applies to the old text alone: the path /srv/nl is
  // written as given. An empty name needs its own case because every line begins with the empty
  // string.
  const std::vector<Case> cases = {
      {"every line upper-cased, matched or not",
       {{"NODELIST", "C:\\NL\\NODELIST.123"}},
       "nodelist c:\\old\\nodelist.116\r\nfiles c:\\bbs\\allfiles.txt\r\n",
       "NODELIST C:\\NL\\NODELIST.123\r\nFILES C:\\BBS\\ALLFILES.TXT\r\n"},
      {"only the beginning is compared: NODELISTX too",
       {{"NODELIST", "C:\\NL\\NODELIST.123"}},
       "NODELISTX c:\\x\\x.zip\r\nNODELIST\r\nXNODELIST c:\\y\r\n",
       "NODELIST C:\\NL\\NODELIST.123\r\nNODELIST C:\\NL\\NODELIST.123\r\nXNODELIST C:\\Y\r\n"},
      {"two files of one magic: the one added first ends up in the file",
       {{"NODEDIFF", "C:\\ND\\NODEDIFF.A23"}, {"NODEDIFF", "C:\\ND\\NODEDIFF.A30"}},
       "NODEDIFF C:\\ND\\NODEDIFF.A16\r\n",
       "NODEDIFF C:\\ND\\NODEDIFF.A23\r\n"},
      {"a later entry sees the line as the earlier one left it",
       {{"NODELIST", "C:\\NL\\NODELIST.123"}, {"NODE", "C:\\N\\NODE.ZIP"}},
       "NODELIST OLD\r\n",
       "NODE C:\\N\\NODE.ZIP\r\n"},
      {"LF line ends stay LF; a last line without one gets one",
       {{"NODELIST", "/srv/nl/NODELIST.123"}},
       "nodelist old\nother\nlast",
       "NODELIST /srv/nl/NODELIST.123\nOTHER\nLAST\n"},
      {"CR line ends, an empty line and the DOS end-of-file mark",
       {{"NODELIST", "X"}},
       "a\r\rnodelist\r\x1A",
       "A\r\rNODELIST X\r"},
      {"an entry without a name replaces nothing",
       {{"", "C:\\EVERYWHERE"}},
       "a\r\n",
       "A\r\n"},
      {"an empty file stays empty", {{"NODELIST", "X"}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AliasList list;
    // Filled through AddAlias, so that the entries stand in the order a real update would have
    // them in.
    for (const auto& [name, path] : c.entries) AddAlias(list, name, path);
    EXPECT_EQ(UpdatedAliasText(c.old, list), c.updated);
  }
}

TEST_F(AliasTest, UpdateRewritesTheFileAndKeepsTheOldOneAsBackup) {
  const std::string old = "nodelist c:\\nl\\nodelist.116\r\nfiles c:\\bbs\\files.txt\r\n";
  WriteBytes(AliasFile(), old);
  // An earlier backup is no obstacle: it is replaced by the text the alias file had just before
  // this update.
  WriteBytes(Backup(), "an older backup");
  run.opts.runSet.Add(kMemDebug);
  AliasList list;
  AddAlias(list, "NODELIST", "C:\\NL\\NODELIST.123");
  UpdateAliasFile(run, list);
  EXPECT_EQ(ReadBytes(AliasFile()), "NODELIST C:\\NL\\NODELIST.123\r\nFILES C:\\BBS\\FILES.TXT\r\n");
  EXPECT_EQ(ReadBytes(Backup()), old);
  EXPECT_TRUE(list.empty()) << "the update frees the list";
  EXPECT_EQ(screen.str(), "* Updating Alias list\n");
  // Names every file in the directory, so a temporary file left by the rewrite would fail the
  // test.
  EXPECT_EQ(DirectoryNames(tmp / "mailer"), (std::vector<std::string>{"ALIAS.BAK", "ALIAS.TXT"}));
}

TEST_F(AliasTest, NothingHappensForAnEmptyListOrAMissingFile) {
  // A rewrite turns every line into capitals, even without a match. Text in small letters
  // therefore betrays a rewrite that should not have run.
  WriteBytes(AliasFile(), "lower case\r\n");
  AliasList list;
  UpdateAliasFile(run, list);
  EXPECT_EQ(ReadBytes(AliasFile()), "lower case\r\n");
  EXPECT_FALSE(fs::exists(Backup()));

  fs::remove(AliasFile());
  AddAlias(list, "NODELIST", "X");
  UpdateAliasFile(run, list);
  // The list is emptied here too, although there was no file to update. A caller cannot count on
  // its entries after the call.
  EXPECT_TRUE(list.empty());
  // A missing alias file is logged but not created, and no backup appears either.
  EXPECT_EQ(DirectoryNames(tmp / "mailer"), std::vector<std::string>{});
  EXPECT_NE(Log().find("  " + AliasFile() + " does not exist"), std::string::npos) << Log();
}

TEST_F(AliasTest, AFailingBackupLeavesTheAliasFileExactlyAsItWas) {
  const std::string old = "nodelist old\r\n";
  WriteBytes(AliasFile(), old);
  fs::create_directories(Backup());  // a directory in the backup's place: it cannot be replaced
  // Makes the directory non-empty, so that it cannot be removed like an empty one to make room for
  // the backup.
  WriteBytes(Backup() + "/keep", "x");
  // The inode is taken before the update and compared afterwards. Equal bytes alone would not tell
  // an untouched file from one that was moved away and written again.
  struct stat before {}, after{};
  ASSERT_EQ(stat(AliasFile().c_str(), &before), 0);
  AliasList list;
  AddAlias(list, "NODELIST", "C:\\NL\\NODELIST.123");
  UpdateAliasFile(run, list);
  EXPECT_EQ(ReadBytes(AliasFile()), old);
  ASSERT_EQ(stat(AliasFile().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a copy";
  EXPECT_EQ(DirectoryNames(tmp / "mailer"), (std::vector<std::string>{"ALIAS.BAK", "ALIAS.TXT"}));
  EXPECT_NE(Log().find("Could not rename " + AliasFile() + " to " + Backup()), std::string::npos) << Log();
}

TEST_F(AliasTest, AFailingCreateLeavesTheAliasFileExactlyAsItWas) {
  // The new text is longer than the old: with the file size limited in between, the backup
  // is written and the new alias file fails half-way.
  std::string old;
  // The names run from NODELIST0 to NODELIST199 and all begin with NODELIST, so the one entry
  // below replaces every line and the file grows.
  for (int i = 0; i < 200; ++i) old += "NODELIST" + std::to_string(i) + " X\r\n";
  WriteBytes(AliasFile(), old);
  AliasList list;
  AddAlias(list, "NODELIST", "C:\\A\\LONG\\PATH\\TO\\THE\\NODELIST\\DIRECTORY\\NODELIST.123");
  // The old text has 2890 bytes, so the limit is 2990 and the backup fits. The new text has 200
  // lines of 64 bytes, 12800 in all, and its writing must fail. The limit is set around the update
  // and not around the checks that follow.
  WithFileSizeLimit(old.size() + 100, [&] {
    UpdateAliasFile(run, list);
    return true;
  });
  EXPECT_EQ(ReadBytes(AliasFile()), old);
  // The backup was finished before the new file failed, and it stays beside the unchanged alias
  // file.
  EXPECT_EQ(ReadBytes(Backup()), old);
  EXPECT_EQ(DirectoryNames(tmp / "mailer"), (std::vector<std::string>{"ALIAS.BAK", "ALIAS.TXT"})) << "no temporary left";
  EXPECT_NE(Log().find("Could not create new " + AliasFile()), std::string::npos) << Log();
}

}  // namespace
}  // namespace olvex::test
