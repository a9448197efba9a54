// The setup program OlvexCfg: start-up, the menu loop and the ways out.
#include "setup/setup_program.h"

#include <cerrno>
#include <iostream>
#include <new>
#include <sstream>

#include "config/clock.h"
#include "config/config_file.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "msgbase/msgbase.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "setup/carbon_copy_editor.h"
#include "setup/dialogs.h"
#include "setup/export.h"
#include "setup/field_input.h"
#include "setup/file_editors.h"
#include "setup/hatch_dialog.h"
#include "setup/local_lists.h"
#include "setup/menu_bar.h"
#include "setup/node_editor.h"
#include "setup/section_editors.h"
#include "setup/setup_jobs.h"

namespace olvex {
namespace {

// Parses the command line, answers help and version at once, hands the screenless jobs to
// RunSetupJob, and otherwise loads the configuration, starts the screen and runs the menu loop
// until the user leaves. One SetupSession ties together the run with its configuration, the
// screen, the options and the check value taken at load. Leaving compares that value with the
// current configuration to decide whether to ask about saving. The lock is taken while loading,
// before the screen starts, and released after the screen has ended.
constexpr size_t kNameCapacity = 80;
constexpr int kBannerRow = 13, kNoticeRow = 15;
constexpr const char* kNotice = " Esc on the menu bar leaves OlvexCfg; ALT-Z opens a shell ";

// Columns count from 1, hence the + 1: on 80 columns a text of 60 characters starts at (80 - 60) /
// 2 + 1 = 11.
void Centre(Screen& s, int row, const std::string& text, Attr attr) {
  s.Write((Screen::kColumns - static_cast<int>(text.size())) / 2 + 1, row, text, attr);
}

void ShellAction(SetupSession& session) { ShellToDos(session, kKeyAltZ); }

// The version byte of a configuration file; 0 when it cannot be read.
uint8_t StoredVersion(const std::string& name) {
  File f;
  uint8_t head[2] = {};
  if (!f.Open(name, File::kRead) || !f.ReadExact(head, 2)) return 0;
  return head[1];
}

// Leaving is the menu loop's own business; the entry only names it.
void ExitAction(SetupSession&) {}

}  // namespace

// Only the first fault is kept in error, and parsing goes on to the end, so the caller must look
// at error before using the rest.
SetupOptions ParseSetupCommandLine(const std::vector<std::string>& args) {
  SetupOptions o;
  auto word = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
  auto set = [&](SetupMode mode, const std::string& w) {
    // Repeating one mode is accepted; "--export a --import b" reports that --import cannot be
    // combined.
    if (o.mode != SetupMode::kScreen && o.mode != mode && o.error.empty())
      o.error = w + " cannot be combined with the other option given";
    o.mode = mode;
  };
  // The mode without colours depends on position and spelling: -m counts only as the first
  // argument and /m only as the second. "My.Cfg /m" sets both monochrome flags, "My.Cfg -m" only
  // the one set in the loop.
  o.monochromeMode = word(0) == "-m" || word(0) == "-M" || word(1) == "/m" || word(1) == "/M";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& w = args[i];
    // Exactly two characters, so "/m" is an option while "/home/My.Cfg" stays a name; for other
    // words letter is 0 and matches nothing.
    const bool shortOption = w.size() == 2 && (w[0] == '-' || w[0] == '/');
    const char letter = shortOption ? static_cast<char>(UpperKey(w[1])) : 0;
    if (letter == 'M') {
      o.monochrome = true;
    } else if (letter == 'H') {
      o.hatchOnly = true;
    } else if (w == "--help") {
      set(SetupMode::kHelp, w);
    } else if (w == "--version") {
      set(SetupMode::kVersion, w);
    } else if (w == "--create-base") {
      set(SetupMode::kCreateBase, w);
    } else if (w == "--force") {
      o.force = true;
    } else if (w.starts_with("--export") || w.starts_with("--import")) {
      const std::string name = w.substr(0, 8);
      // Both option names are 8 characters long, so position 8 must be the end or "=":
      // "--export=out.txt" gives "out.txt" from position 9, and "--exports" is unknown.
      if (w.size() > 8 && w[8] != '=') {
        if (o.error.empty()) o.error = "unknown option " + w;
        continue;
      }
      set(name == "--export" ? SetupMode::kExport : SetupMode::kImport, name);
      // Without "=" the next argument is taken whatever it looks like, which is how a lone "-"
      // gets through; ++i keeps the loop from reading it again.
      if (w.size() > 8) o.file = w.substr(9);
      else if (i + 1 < args.size()) o.file = args[++i];
      if (o.file.empty() && o.error.empty()) o.error = name + " needs a file name (- for standard " +
                                                       (name == "--export" ? "output" : "input") + ")";
    } else if (!w.empty() && w[0] == '-') {
      if (o.error.empty()) o.error = "unknown option " + w;
    } else if (!w.empty()) {
      // Anything else is a name, a Linux path beginning with "/" included.
      o.configFileName = Cut(w, kNameCapacity);
    }
  }
  // Tested after the loop because --force may stand before --import.
  if (o.force && o.mode != SetupMode::kImport && o.error.empty()) o.error = "--force goes with --import";
  // The extension rule looks at the file name, not at dots in the directories before it.
  o.configFileName = DefaultExtension(o.configFileName, "Cfg");
  return o;
}

std::string SetupUsage() {
  return "Usage: olvexcfg [CONFIG] [-m | /m] [-h | /h]\n"
         "       olvexcfg [CONFIG] --export FILE\n"
         "       olvexcfg [CONFIG] --import FILE [--force]\n"
         "       olvexcfg [CONFIG] --create-base\n"
         "       olvexcfg --help | --version\n"
         "\n"
         "CONFIG is the configuration file (default Olvex.Cfg, looked for in the current\n"
         "directory, then in the directory named by OLVEX).\n"
         "  -m, /m          monochrome colours (-m first: no colours at all)\n"
         "  -h, /h          the hatch dialog only\n"
         "  --export FILE   write the whole setup as text (FILE - is standard output)\n"
         "  --import FILE   build the configuration and the databases from such a text\n"
         "                  (FILE - is standard input); --force replaces existing files\n"
         "  --create-base   create an empty Hudson or Ezycom message base in the message\n"
         "                  base path\n"
         "  --help          show this text\n"
         "  --version       show the version\n";
}

// Only the part before the first comma counts: "C:\BBS,X" gives "C:\BBS" plus the closing
// backslash, and without a comma the whole value is taken. File names are appended directly to the
// result, so it must end in a separator.
std::string SetupConfigDirectory(const std::string& olvexValue) {
  return AddBackslash(Cut(olvexValue.substr(0, olvexValue.find(',')), kNameCapacity));
}

// Expects run.cfg to hold the defaults and configDir to be set. Returns with the lock held, and
// with checkAtLoad 0 when no file was found, which LoadForJob relies on.
void FindAndLoadConfiguration(SetupSession& session) {
  ComposeRun& run = session.run;
  bool loaded = false;
  run.configFileName = session.options.configFileName;
  if (FileExists(run.configFileName) || FileExists(run.configDir + run.configFileName)) {
    LoadConfiguration(run);  // takes the lock
    session.checkAtLoad = run.checkValue;
    loaded = true;
  } else {
    // No file yet: the defaults are edited and the first save creates it. The lock is held
    // all the same, so that two sessions cannot make two first configurations.
    TakeLock(run);
    session.checkAtLoad = 0;
  }
  run.cfg.SetManagerName(1, "OLVEXMGR");
  run.cfg.SetManagerName(2, "OLVEXFIX");
  run.cfg.SetManagerName(3, "FILEFIX");
  // Leaving compares with the configuration as loaded and repaired, not with the file: the
  // load's own repairs (trailing backslashes, the newfile timestamp, the manager names) are
  // no edit to ask about. A file of an older version was converted, and that is saved.
  if (loaded && StoredVersion(run.configFileName) == kConfigVersion) session.checkAtLoad = ComputeCheckValue(run.cfg);
}

bool ConfigChanged(const SetupSession& session) {
  return ComputeCheckValue(session.run.cfg) != session.checkAtLoad;
}

std::string BannerText(bool monochrome) {
  return std::string(" Olvex \"") + (monochrome ? " " : "") + "The Message & File Manager\"; SETUP " +
         kSetupVersion + " ";
}

void DrawStartScreen(SetupSession& session) {
  Screen& s = session.screen;
  s.Fill(1, 2, Screen::kColumns, cp437::kDoubleHorizontal, s.colors.lines);
  s.FillRect(Rect{1, 3, Screen::kColumns, 23}, cp437::kMediumShade, s.colors.background);
  s.Fill(1, 24, Screen::kColumns, cp437::kHorizontal, s.colors.lines);
  Centre(s, kBannerRow, BannerText(session.options.monochrome), s.colors.banner);
  Centre(s, kNoticeRow, kNotice, s.colors.normal);
}

// A text beginning with a backslash opens a menu, and the entries up to the next such text belong
// to it. MenuTable and RunMenu both split the list by this rule, so their numbering agrees. The
// first item must be a title. The list is static because RunMenu keeps pointers into it.
const std::vector<MenuItem>& MenuItems() {
  static const std::vector<MenuItem> items = {
      {"\\Dos ", "Dos options"},
      {"Save config as", "Save configuration with a different name", SaveConfigAs},
      {"Shell to DOS", "Shell to Dos, use ALT-Z from anywhere to drop to Dos", ShellAction},
      {"Exit", "Quit OlvexCfg", ExitAction},
      {"\\Main ", "Information about your BBS"},
      {"Addresses", "Net addresses", EditAddresses},
      {"System Names", "Names of system", EditSystemNames},
      {"System Paths", "Paths of system", EditSystemPaths},
      {"Switches", "Finetuning options", EditSwitches},
      {"Command Lines", "Command line parameters for Olvex", EditCommandLines},
      {"\\Local ", "Definition of local items"},
      {"BBS File Areas", "Download and searchareas", EditBbsFileAreas},
      {"Skip Files", "Files to ignore", EditSkipFiles},
      {"Log Files", "Logfiles containing information about uploads and new-users", EditLogFiles},
      {"Local Boards", "Non echomail boards", EditLocalBoards},
      {"Carbon Copies", "Carbon Copy information", EditCarbonCopies},
      {"\\Network ", "Definitions of net items"},
      {"Nodes", "Downlink and uplink nodes", EditNodes},
      {"Magic Names", "Magic file definitions", EditMagicNames},
      {"File Areas", "Tick area definitions", EditFileAreas},
      {"Hatch", "Hatch files", HatchDialog},
      {"\\Miscellaneous ", ""},
      {"Origin Lines", "Origin lines for echomail messages", EditOriginLines},
      {"Days", "Alternative names of days", EditDays},
      {"Months", "Alternative names of months", EditMonths},
      {"Group Names", "Descriptions of Area group letters", EditGroupNames},
      {"Display Formats", "Definitions of display format of file listings", EditDisplayFormats},
      {"\\Export ", "Export configuration to ASCII file(s)"},
      {"Main", "Main items", ExportMain},
      {"Local", "Local items", ExportLocal},
      {"Network", "Network items", ExportNetwork},
      {"Miscellaneous", "Miscellaneous items", ExportMiscellaneous},
      {"All of above", "All items", ExportAll},
  };
  return items;
}

// Builds the bar's table: each title, then its entries padded with blanks to the widest entry of
// that menu, and a closing string of two backslashes. In the first menu "Save config as" has 14
// characters, so "Exit" gets 10 blanks.
std::vector<std::string> MenuTable() {
  std::vector<std::string> table;
  const auto& items = MenuItems();
  for (size_t i = 0; i < items.size();) {
    table.push_back(items[i].text);  // the title
    size_t end = i + 1, width = 0;
    for (; end < items.size() && items[end].text[0] != '\\'; ++end)
      width = std::max(width, std::string(items[end].text).size());
    for (size_t e = i + 1; e < end; ++e) {
      std::string entry = items[e].text;
      entry.resize(width, ' ');
      table.push_back(entry);
    }
    i = end;
  }
  table.push_back("\\\\");
  return table;
}

// The result tells only whether the configuration was written; declining or failing to create a
// message base does not change it.
bool SaveSetup(SetupSession& session) {
  if (!SaveConfiguration(session.run)) {
    MessageBoxKey(session.screen, "Could not write " + session.run.configFileName);
    return false;
  }
  OfferEmptyBase(session);
  return true;
}

void OfferEmptyBase(SetupSession& session) {
  Screen& s = session.screen;
  const Configuration& c = session.run.cfg;
  const uint8_t type = c.MessageBaseType();
  const std::string path = c.Path(cfg::kMessageBasePath);
  if (path.empty() || !MessageBaseMissing(type, path)) return;
  const std::string name = type == kMessageBaseHudson ? "Hudson" : "Ezycom";
  ShowStatus(s, "Message base path: " + path);
  MessageBox(s, "The " + name + " message base is missing; create an empty one (Y/n)?");
  int answer;
  // Other keys are ignored. Enter counts as yes, so only N and Esc turn the offer down.
  do answer = UpperKey(s.ReadKey());
  while (answer != kKeyEnter && answer != 'Y' && answer != 'N' && answer != kKeyEsc);
  s.CloseWindow();
  ClearStatus(s);
  if (answer == 'N' || answer == kKeyEsc) return;
  ShowWorking(s);
  const EmptyBaseResult r = CreateEmptyMessageBase(type, path);
  ClearStatus(s);
  if (!r.error.empty()) {
    ShowStatus(s, "Could not create " + r.error);
    MessageBoxKey(s, "The " + name + " message base could not be created");
    ClearStatus(s);
    return;
  }
  MessageBoxKey(s, "Empty " + name + " message base created: " + std::to_string(r.created.size()) + " files");
}

// True lets the menu loop end. N leaves without saving, Esc goes back to the menu, and any other
// key from AskSaveChanges means save.
bool LeaveSetup(SetupSession& session) {
  if (!ConfigChanged(session)) return true;
  const int key = AskSaveChanges(session.screen);
  if (key == 'n' || key == 'N') return true;
  if (key == kKeyEsc) return false;
  // A configuration that could not be written is not left behind unsaved: the menu comes
  // back, so that it can be saved under another name.
  return SaveSetup(session);
}

void SaveConfigAs(SetupSession& session) {
  Screen& s = session.screen;
  ShowStatus(s, "New Name:");
  std::string name = Cut(session.run.configFileName, 70);
  if (EditText(s, 11, Screen::kRows, 70, name) == kKeyEsc || Trim(name).empty()) return;
  // Set before saving, since SaveConfiguration takes the name from the run; later saves use it
  // too.
  session.run.configFileName = Trim(name);
  SaveSetup(session);
}

// Also serves as the screen's key hook, so its result is the key passed on: other keys come back
// unchanged, Alt-Z after the shell has run, and the key that closed the message box when the shell
// did not start.
int ShellToDos(SetupSession& session, int key) {
  if (key != kKeyAltZ) return key;
  Screen& s = session.screen;
  // Nothing is swapped out on this system, so the shell is always ready; the shell is the
  // user's own, else the DOS-world command interpreter, else the plain one.
  std::string shell = GetEnv("SHELL");
  if (shell.empty()) shell = GetEnv("COMSPEC");
  if (shell.empty()) shell = "/bin/sh";
  s.Suspend();
  s.WritePlain("Enter the command \"EXIT\" to return to OlvexCfg.", MakeAttr(kWhite, kBlack));
  IgnoreInterrupts(true);  // Ctrl-C in the shell is the shell's
  int exitCode = 0;
  const int rc = RunProgram(shell, {}, exitCode);
  IgnoreInterrupts(false);
  // The shell is a child process: it cannot move this program's current directory.
  s.Resume();
  if (rc == ENOMEM) key = MessageBoxKey(s, "Not enough memory");
  else if (rc != 0) key = MessageBoxKey(s, "Could not start " + shell);
  return key;
}

namespace {

// The menu loop; returns when the program is left.
void RunMenu(SetupSession& session) {
  const auto& items = MenuItems();
  // Items by menu and entry, as the bar numbers them.
  std::vector<std::vector<const MenuItem*>> menus;
  // Each title starts a new inner list and is its element 0, so entries count from 1: menu 2,
  // entry 3 is menus[1][3], "System Paths".
  for (const MenuItem& item : items) {
    if (item.text[0] == '\\') menus.emplace_back();
    menus.back().push_back(&item);
  }
  MenuBar bar(MenuTable());
  Screen& s = session.screen;
  // The item of a menu (1..) and entry (0 for its title).
  auto itemAt = [&](int menu, int entry) { return menus[ZeroBased(menu)][static_cast<size_t>(entry)]; };
  bar.onHighlight = [&](int menu, int entry) { ShowStatus(s, itemAt(menu, entry)->help); };
  for (;;) {
    const MenuBar::Choice c = bar.Run(s);
    // Menu 0 means that no entry was chosen and is treated like Exit. The exit entry is recognised
    // by its function's address, an item without an action does nothing, and a refused leave goes
    // round the loop again.
    const MenuItem* item = c.menu == 0 ? nullptr : itemAt(c.menu, c.entry);
    if (!item || item->action == ExitAction) {
      if (LeaveSetup(session)) return;
    } else if (item->action) {
      item->action(session);
    }
  }
}

}  // namespace

// Returns 2 for a bad command line, 1 when the screen cannot start, and otherwise 0, the code of a
// RunEnd or that of the memory report; a job's own code is passed through.
int RunSetup(ComposeRun& run, const std::vector<std::string>& args) {
  const SetupOptions parsed = ParseSetupCommandLine(args);
  if (!parsed.error.empty()) {
    std::cerr << "olvexcfg: " << parsed.error << "\n" << SetupUsage() << std::flush;
    return 2;
  }
  if (parsed.mode == SetupMode::kHelp) {
    std::cout << SetupUsage() << std::flush;
    return 0;
  }
  if (parsed.mode == SetupMode::kVersion) {
    std::cout << "OlvexCfg " << kSetupVersion << "\n" << std::flush;
    return 0;
  }
  if (parsed.mode != SetupMode::kScreen) return RunSetupJob(run, parsed);
  Screen screen;
  SetupSession session{run, screen, parsed};
  std::ostringstream captured;  // what the shared code writes while the screen is in use
  std::ostream* console = run.screen;
  int code = 0;
  try {
    run.utf8Screen = TerminalIsUtf8();
    run.programName = "olvexcfg";
    run.clock = ReadClock(run.sysclock);
    DefaultConfiguration(run.cfg);
    run.configDir = SetupConfigDirectory(GetEnv("OLVEX"));
    FindAndLoadConfiguration(session);

    ScreenOptions options;
    options.monochromeMode = session.options.monochromeMode;
    std::string error;
    // run.screen still points at the console here, so the message is not captured; it is
    // redirected only once the screen has started.
    if (!screen.Start(options, &error)) {
      StatusLine(run, "OlvexCfg cannot use this terminal: " + error);
      ReleaseLock(run);
      return 1;
    }
    // Registered only when this run holds the lock, so that a crash does not leave its lock file
    // behind.
    if (run.lockHeld) screen.SetFileToRemoveOnCrash(HostPath(LockFileName(run)));
    run.screen = &captured;
    if (session.options.monochrome) screen.colors = Colors::Monochrome();
    DrawStartScreen(session);
    screen.SetKeyHook([&session](int key) { return ShellToDos(session, key); });
    // The hatch dialog alone ends without LeaveSetup, so no question about saving follows.
    if (session.options.hatchOnly) {
      HatchDialog(session);
    } else {
      RunMenu(session);
    }
  } catch (const RunEnd& end) {
    code = end.code;
  } catch (const std::bad_alloc&) {
    // Ends the screen and restores the console first, so that the report is printed where it can
    // be read; the steps after the try block then run as well.
    screen.End();
    run.screen = console;
    code = ReportMemoryShortage(run);
  }
  screen.End();
  run.screen = console;
  // Held back until the screen has ended, since text written earlier would have spoilt the
  // display.
  if (run.screen) *run.screen << captured.str() << std::flush;
  ReleaseLock(run);
  return code;
}

}  // namespace olvex
