// The setup program OlvexCfg: command line, finding and loading the configuration, the
// start screen, the menu bar with every entry, leaving with the save question, "Save config
// as" and the shell on ALT-Z.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compose/run.h"
#include "setup/screen.h"

namespace olvex {

constexpr const char* kSetupVersion = "2.22g1";

// What olvexcfg does: the screen, or one job without it.
enum class SetupMode { kScreen, kHelp, kVersion, kExport, kImport, kCreateBase };

// What the command line of OlvexCfg sets. A word is a configuration name unless it is one
// of the options: "-m", "-M", "/m", "/M" (monochrome), "-h", "-H", "/h", "/H" (hatch only)
// and the long options of the usage text. Any other word beginning with "-" is refused.
struct SetupOptions {
  std::string configFileName = "Olvex.Cfg";  // ".Cfg" added when the name has no extension
  bool monochrome = false;      // an M option: the monochrome colours
  bool monochromeMode = false;  // "-M" first or "/M" second: no colours at all
  bool hatchOnly = false;       // an H option: the hatch dialog only
  SetupMode mode = SetupMode::kScreen;
  std::string file;             // of --export and --import; "-" is stdout
  bool force = false;           // --import replaces existing files
  std::string error;            // not empty: the command line is refused with this text
};
SetupOptions ParseSetupCommandLine(const std::vector<std::string>& args);
// The text of --help (and, after a refused command line, on stderr).
std::string SetupUsage();

// The configuration directory from the value of OLVEX: up to its first ",", with a trailing
// separator when it is not empty; empty means the current directory.
std::string SetupConfigDirectory(const std::string& olvexValue);

// One session of the setup program.
struct SetupSession {
  ComposeRun& run;
  Screen& screen;
  SetupOptions options;
  uint32_t checkAtLoad = 0;  // the config check value of the load; 0 when nothing was loaded
};

// Loads the configuration named by the options (as given, else in the configuration
// directory) and takes the lock; without a file the defaults stay and only the lock is
// taken. Ends through ReportError as the loader does.
void FindAndLoadConfiguration(SetupSession& session);

// True when the configuration differs from what was loaded.
bool ConfigChanged(const SetupSession& session);

// The start screen: background, lines on rows 2 and 24, the banner and the notice.
void DrawStartScreen(SetupSession& session);
std::string BannerText(bool monochrome);

// One entry of the menu table: a title (entry text starting with a backslash) or an entry
// with its help text and action (titles have none).
struct MenuItem {
  const char* text;
  const char* help;
  void (*action)(SetupSession&) = nullptr;
};
const std::vector<MenuItem>& MenuItems();
// The menu table as the menu bar takes it: titles with a leading backslash, entries of one
// menu filled to a common width, "\\" at the end.
std::vector<std::string> MenuTable();

// Leaving: the save question when something changed. True when the program ends.
bool LeaveSetup(SetupSession& session);
// Writes the configuration; says so on the screen when that failed. Then offers the empty
// message base when the configuration's Hudson or Ezycom base is missing.
bool SaveSetup(SetupSession& session);
// The question "create an empty one (Y/n)?" for a missing base, and the base on Y or Enter.
void OfferEmptyBase(SetupSession& session);
void SaveConfigAs(SetupSession& session);
// The shell on ALT-Z; any other key is returned as it is. Returns the key the interrupted
// screen goes on with.
int ShellToDos(SetupSession& session, int key);

// The whole program with every way out: the terminal restored and the lock released also
// after an error or a signal. Returns the exit code.
int RunSetup(ComposeRun& run, const std::vector<std::string>& args);

}  // namespace olvex
