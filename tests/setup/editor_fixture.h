// Terminal tests of the editors: olvexcfg in tmux over a configuration built for the test
// (with system paths that exist, where asked), driven from the menu bar wherever an editor
// left it; what the editors write is read back with the loaders of the processor once the
// program has ended.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "databases/databases.h"
#include "olvexcfg_fixture.h"
#include "platform/dostime.h"
#include "support/config_builder.h"

namespace olvex::test {

// The characters of a captured row (UTF-8), one per column.
inline std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < row.size();) {
    const unsigned char c = static_cast<unsigned char>(row[i]);
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    cells.push_back(row.substr(i, n));
    i += n;
  }
  return cells;
}

// Columns col.. of a captured row (count of them, blanks past its end).
inline std::string Columns(const std::string& row, int col, int count) {
  const std::vector<std::string> cells = Cells(row);
  std::string s;
  for (int c = col; c < col + count; ++c)
    s += c - 1 < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(c - 1)] : " ";
  return s;
}

inline std::string TrimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class EditorTest : public OlvexcfgTest {
 protected:
  // The configuration olvexcfg starts on (cfg/Olvex.Cfg).
  ConfigBuilder builder{tmp / "cfg"};

  // Fills the builder with a configuration the loader takes as it is, with the system paths
  // tmp/in/, tmp/out/ ... that exist, and FrontDoor as the mailer.
  ConfigBuilder& Config() {
    for (const char* d : {"in", "out", "mailer", "netmail", "msgbase", "swap", "queue"})
      std::filesystem::create_directories(tmp / d);
    return builder.Basics()
        .NewfileTimestamp(PackDosTime({2026, 6, 14, 0, 12, 0, 0}))
        .InboundPath(tmp / "in/")
        .OutboundPath(tmp / "out/")
        .MailerPath(tmp / "mailer/")
        .NetmailPath(tmp / "netmail/")
        .MessageBasePath(tmp / "msgbase/")
        .SwapPath(tmp / "swap/")
        .QueuePath(tmp / "queue/")
        .MailerType(1);
  }
  // Writes the builder's configuration and starts olvexcfg on it with the given
  // environment additions.
  void StartWith(const std::map<std::string, std::string>& env = {}) {
    builder.Write("Olvex.Cfg");
    TmuxSession::Options options;
    options.env = env;
    Start({}, options);
    ExpectScreen(StartScreen());
  }

  // The same with a file-size limit (SIGXFSZ ignored), so that writing a file larger than
  // 2048 bytes fails as on a full disk.
  void StartWithSmallFiles() {
    builder.Write("Olvex.Cfg");
    TmuxSession::Options options;
    options.env = {{"OLVEX", tmp / "cfg"}, {"OLVEX_CLOCK", "2026-06-15 12:00:00"}};
    ASSERT_TRUE(tmux->Start({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 4 && exec \"$0\"", OLVEXCFG_BINARY},
                            options));
    ExpectScreen(StartScreen());
  }

  // Leaves an editor whose database changed: Esc asks "Save changes (Y,n)", Y writes, and
  // the menu comes back with the editor's entry and its help.
  bool SaveAndLeave(const std::string& entryHelp) {
    if (!Escape("Save changes (Y,n)")) return false;
    tmux->SendKeys({"y"});
    return tmux->WaitForText(entryHelp);
  }

  // The databases of cfg/, written and read back with the processor's writers and loaders.
  void WriteNodes(std::vector<NodeRecord> records) { WriteDatabase("OLVEX.NDE", std::move(records), SaveNodeDatabase); }
  void WriteMagics(std::vector<MagicRecord> records) {
    WriteDatabase("OLVEX.FLS", std::move(records), SaveMagicDatabase);
  }
  void WriteAreas(std::vector<TicAreaRecord> records) {
    WriteDatabase("OLVEX.ARE", std::move(records), SaveAreaDatabase);
  }
  NodeDatabase LoadedNodes() { return LoadedDatabase(LoadNodeDatabase); }
  MagicDatabase LoadedMagics() { return LoadedDatabase(LoadMagicDatabase); }
  AreaDatabase LoadedAreas() { return LoadedDatabase(LoadAreaDatabase); }

  // Chooses an entry (both from 1) from the menu bar, wherever the last action left it.
  void Choose(int menu, int entry) {
    if (menuOpen_) {
      tmux->SendKeys({"Escape"});  // closes the menu that came back; the bar stays
      ExpectRow(2, Line());
    }
    std::vector<std::string> keys = {"Home"};
    for (int m = 1; m < menu; ++m) keys.push_back("Right");
    for (int e = 0; e < entry; ++e) keys.push_back("Down");  // the first opens the menu
    keys.push_back("Enter");
    tmux->SendKeys(keys);
    menuOpen_ = true;
  }
  // Row 2 without a menu or window over it.
  static std::string Line() {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "═";
    return s;
  }

  // Polls until a row (from 1) reads the text, trailing blanks aside.
  void ExpectRow(int row, const std::string& text) {
    std::string seen;
    tmux->Poll(5000, [&] { return (seen = TrimmedRight(CapturedRow(row))) == TrimmedRight(text); });
    EXPECT_EQ(seen, TrimmedRight(text)) << "row " << row;
  }
  // Polls until columns col.. of a row read the text.
  void ExpectAt(int col, int row, const std::string& text) {
    const int count = static_cast<int>(Cells(text).size());
    std::string seen;
    tmux->Poll(5000, [&] { return (seen = Columns(CapturedRow(row), col, count)) == text; });
    EXPECT_EQ(seen, text) << "column " << col << ", row " << row;
  }
  void ExpectText(const std::string& text) { EXPECT_TRUE(tmux->WaitForText(text)) << text; }
  std::string CapturedRow(int row) { return tmux->Capture()[static_cast<size_t>(row - 1)]; }

  // Replaces the text of an input that just opened (cursor on its first character).
  void Retype(const std::string& text, size_t oldLength) {
    std::vector<std::string> keys = {"End"};
    for (size_t i = 0; i < oldLength; ++i) keys.push_back("BSpace");
    tmux->SendKeys(keys);
    if (!text.empty()) tmux->SendText(text);
    tmux->SendKeys({"Enter"});
  }

  // From the menu that an editor came back to: Esc, Esc on the bar, Y at the save
  // question; the program ends. What it wrote is read back with LoadWritten.
  void LeaveAndSave() {
    tmux->SendKeys({"Escape"});
    ExpectRow(2, Line());
    ASSERT_TRUE(Escape("Save changes (Y,n)"));
    tmux->SendKeys({"y"});
    EXPECT_EQ(tmux->WaitForExit(), 0);
  }
  // From the bar: Esc twice; the program ends without a question.
  void LeaveUnchanged() {
    tmux->SendKeys({"Escape"});
    ExpectRow(2, Line());
    tmux->SendKeys({"Escape"});
    EXPECT_EQ(tmux->WaitForExit(), 0);
  }

 private:
  ConfigRun& DatabaseRun() {
    databaseRun_.configDir = tmp / "cfg/";
    databaseRun_.screen = &databaseOutput_;
    return databaseRun_;
  }
  template <typename Db, typename Record>
  void WriteDatabase(const char* name, std::vector<Record> records, bool (*save)(ConfigRun&, Db&)) {
    Db db;
    db.path = tmp / (std::string("cfg/") + name);
    db.records = std::move(records);
    ASSERT_TRUE(save(DatabaseRun(), db)) << name;
  }
  template <typename Db>
  Db LoadedDatabase(int (*load)(ConfigRun&, Db&)) {
    Db db;
    EXPECT_EQ(load(DatabaseRun(), db), 0);
    return db;
  }

  ConfigRun databaseRun_;
  std::ostringstream databaseOutput_;
  bool menuOpen_ = false;
};

}  // namespace olvex::test
