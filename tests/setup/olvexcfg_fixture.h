// The real olvexcfg in a terminal (tmux, 80x25, UTF-8): the start screen as expected
// text, the menus, the message box, and a fixture that starts the program with its
// configuration directory in a temporary tree.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "support/config_builder.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace olvex::test {

inline const std::string kBar = " Dos  Main  Local  Network  Miscellaneous  Export";
inline const std::string kBanner = " Olvex \"The Message & File Manager\"; SETUP 2.22g1 ";
inline const std::string kMonoBanner = " Olvex \" The Message & File Manager\"; SETUP 2.22g1 ";
inline const std::string kNotice = " Esc on the menu bar leaves OlvexCfg; ALT-Z opens a shell ";

inline TextScreen StartScreen(const std::string& status = "Dos options", const std::string& banner = kBanner,
                       const std::string& bar = kBar) {
  TextScreen s;
  s.Put(1, 1, bar).Fill(1, 2, 80, "═");
  for (int row = 3; row <= 23; ++row) s.Fill(1, row, 80, "▒");
  s.Fill(1, 24, 80, "─").Centre(13, banner).Centre(15, kNotice).Put(1, 25, status);
  return s;
}

// The box of the message box for a text, as on the screen.
inline TextScreen& WithMessage(TextScreen& s, const std::string& text) {
  const int n = static_cast<int>(text.size()) / 2;
  s.Box(38 - n, 10, 42 + n, 14).Put(40 - n, 12, text);
  return s;
}

struct Menu {
  std::string title, titleHelp;
  int column;
  std::vector<std::string> entries;
  std::string firstHelp;
};

inline const std::vector<Menu> kMenus = {
    {"Dos", "Dos options", 1, {"Save config as", "Shell to DOS", "Exit"},
     "Save configuration with a different name"},
    {"Main", "Information about your BBS", 6,
     {"Addresses", "System Names", "System Paths", "Switches", "Command Lines"}, "Net addresses"},
    {"Local", "Definition of local items", 12,
     {"BBS File Areas", "Skip Files", "Log Files", "Local Boards", "Carbon Copies"},
     "Download and searchareas"},
    {"Network", "Definitions of net items", 19, {"Nodes", "Magic Names", "File Areas", "Hatch"},
     "Downlink and uplink nodes"},
    {"Miscellaneous", "", 28, {"Origin Lines", "Days", "Months", "Group Names", "Display Formats"},
     "Origin lines for echomail messages"},
    {"Export", "Export configuration to ASCII file(s)", 43,
     {"Main", "Local", "Network", "Miscellaneous", "All of above"}, "Main items"},
};

// The start screen with a menu open, entry `lit` highlighted.
inline TextScreen WithMenu(const Menu& m, const std::string& status) {
  TextScreen s = StartScreen(status);
  size_t width = 0;
  for (const std::string& e : m.entries) width = std::max(width, e.size());
  const int right = m.column + static_cast<int>(width) + 3;
  s.Box(m.column, 2, right, 3 + static_cast<int>(m.entries.size()));
  for (size_t i = 0; i < m.entries.size(); ++i) s.Put(m.column + 2, 3 + static_cast<int>(i), m.entries[i]);
  return s;
}

class OlvexcfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = TmuxSession::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why << ": the terminal tests of olvexcfg need it";
    std::filesystem::create_directories(tmp / "cfg");
    tmux = std::make_unique<TmuxSession>(tmp.path());
  }

  // Starts olvexcfg in tmp with the configuration directory tmp/cfg and waits for its
  // first screen.
  void Start(const std::vector<std::string>& args = {}, TmuxSession::Options options = {}) {
    std::vector<std::string> argv = {OLVEXCFG_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    options.env.emplace("OLVEX", tmp / "cfg");
    options.env.emplace("OLVEX_CLOCK", "2026-06-15 12:00:00");
    ASSERT_TRUE(tmux->Start(argv, options));
  }
  void StartAndWait(const std::vector<std::string>& args = {}) {
    Start(args);
    ExpectScreen(StartScreen());
  }
  void ExpectScreen(const TextScreen& expected) {
    const std::vector<std::string> want = expected.Rows();
    EXPECT_EQ(ScreenDiff(tmux->WaitForScreen(want), want), "");
  }
  // The terminal as the program found it: no alternate screen, the cursor shown.
  void ExpectTerminalRestored() {
    EXPECT_EQ(tmux->Format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux->Format("#{cursor_flag}"), "1");
  }
  std::string Lock() const { return tmp / "cfg/Olvex.Lck"; }

  // From the bar as it stands at start: opens entry `entry` (from 1) of menu `menu` (1 Dos
  // .. 6 Export).
  void OpenEntry(int menu, int entry) {
    for (int i = 1; i < menu; ++i) tmux->SendKeys({"Right"});
    for (int i = 0; i < entry; ++i) tmux->SendKeys({"Down"});
    tmux->SendKeys({"Enter"});
  }
  // Escape, once the screen shows `until` (an Esc followed at once by a letter would be read
  // as ALT and the letter).
  bool Escape(const std::string& until) {
    tmux->SendKeys({"Escape"});
    return tmux->WaitForText(until);
  }
  // From an editor's menu (open after the editor was left): Esc closes it, Esc on the bar
  // asks "Save changes (Y,n)", Y writes. True when olvexcfg ended with exit code 0.
  bool LeaveSaving(const std::string& titleHelp) {
    if (!Escape(titleHelp) || !Escape("Save changes (Y,n)")) return false;
    tmux->SendKeys({"y"});
    return tmux->WaitForExit() == 0;
  }
  // The configuration file read back by the processor's loader.
  Configuration LoadWritten(const std::string& name = "cfg/Olvex.Cfg") {
    ConfigRun run;
    DefaultConfiguration(run.cfg);
    run.configDir = tmp / "cfg/";
    run.configFileName = tmp / name;
    std::ostringstream out;
    run.screen = &out;
    LoadConfiguration(run);
    ReleaseLock(run);
    return run.cfg;
  }

  TempDir tmp;
  std::unique_ptr<TmuxSession> tmux;
};

}  // namespace olvex::test
