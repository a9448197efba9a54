// Start-up, the run loop and the end of a run of the processor.
#include "processor/run_loop.h"

#include <cerrno>
#include <new>

#include "config/clock.h"
#include "config/config_file.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "msgbase/lines.h"
#include "platform/files.h"
#include "platform/process.h"
#include "processor/options.h"
#include "processor/statistics.h"

namespace olvex {
namespace {

constexpr size_t kParameterCapacity = 40;
constexpr size_t kDirectoryCapacity = 80;
constexpr size_t kDefinitionCapacity = 50;
constexpr uint8_t kRealCommandLine = 254;

// Status marker of the screen: byte 254 and a blank.

void Show(Run& run, const std::string& line) { ScreenBytes(run, line + "\n"); }

// Parses the DEF= list. Numbers outside 1..20 name no command line: they are dropped
// with a log line (a debug line when nothing is logged).
std::string BuildDefinitionList(Run& run, const std::string& param) {
  std::string list;
  std::string shown;
  const std::string text = param.size() > 5 ? param.substr(5) : std::string();
  for (int value : ParseNumberList(text)) {
    if (value < 1 || value > 20) {
      std::string line = "Commandline definition " + std::to_string(value) +
                         " does not exist (1..20); skipped";
      if (run.cfg.LogLevel() > 0 && !run.logFile.empty()) Log(run, 1, line);
      else DebugLine(run, line);
      continue;
    }
    if (list.size() >= kDefinitionCapacity) break;  // the list holds 50 entries
    list += static_cast<char>(value);
    if (!shown.empty()) shown += ',';
    shown += std::to_string(value);
  }
  DebugLine(run, "Using Commandline definitions " + shown);
  return list;
}

// The first part of the command line: usage, DEBUG, configuration file name and load,
// definition list. False when the usage text was shown (the run ends with 0).
bool CheckCommandLine(Run& run) {
  const ParameterTable& table = run.params;
  const bool help = table.Param(1) == "--help";
  if (table.count == 0 || table.Param(1) == "/?" || table.Param(1) == "?" || help) {
    for (const std::string& line : UsageLines(help)) Show(run, line);
    if (help) Show(run, "Every keyword, the environment and the exit codes: man olvex");
    return false;
  }
  if (FindParameter(run, "DEBUG")) run.opts.runSet.Add(kMemDebug);
  StatusLine(run, "Checking command line..");

  std::string name = "OLVEX";
  if (int i = FindParameter(run, "C=")) {
    const std::string& p = table.Param(i);
    name = p.size() > 3 ? p.substr(3) : std::string();
  }
  run.configFileName = DefaultExtension(name, "CFG");
  DebugLine(run, "Using configfile: " + run.configFileName);
  if (!run.configDir.empty()) DebugLine(run, "Configuration directory: " + run.configDir);

  StatusLine(run, "Reading configuration file...");
  LoadConfiguration(run);
  RemoveTemporariesOfStoppedRuns(run);

  if (int i = FindParameter(run, "DEF=")) {
    run.definitionList = BuildDefinitionList(run, table.Param(i));
    WarnAboutParameters(run);  // the real command line is not interpreted
  } else {
    run.definitionList = std::string(1, static_cast<char>(kRealCommandLine));
  }
  return true;
}

// Calls one selected function of the pass, or says that this build has none for it.
void CallFunction(Run& run, int member, PassFunction fn, const char* name) {
  if (!run.opts.runSet.Has(member)) return;
  StopIfSignalled(run);
  if (fn) {
    fn(run);
    return;
  }
  // A function selected on the command line but not part of this build: said on the screen
  // and in the log, so that the run is not mistaken for one that found nothing to do.
  const std::string text = std::string(name) + " is not available in this build";
  ScreenLine(run, Marked(text));
  Log(run, 1, text);
}

void CreateSemaphore(Run& run, const char* name) {
  (void)CreateEmptyFile(AddBackslash(run.cfg.Path(cfg::kMailerPath)) + name);  // not reported
}

constexpr uint8_t kMailerDBridge = 2;

void RunPass(Run& run, const PassFunctions& fns) {
  RunOptions& o = run.opts;
  run.newFilesListed = false;
  const uint8_t current = static_cast<uint8_t>(run.definitionList[0]);
  if (current != kRealCommandLine) {
    LoadDefinedCommandLine(run, current);
    ResetRunOptions(run);
    InterpretOptions(run);
  }

  if (o.runSet.Has(kMemMessageFile)) {
    LineList& target = o.runSet.Has(kMemForwardLocal) ? run.forwardingText
                       : o.runSet.Has(kMemList)       ? run.statusReportText
                                                      : run.messageText;
    ReadTextFile(run, target, o.messageFile);
  }

  // The functions that run external programs: unzip and zip (TIC), the sysop's commands
  // (MGR) and zip for the ZIC archives of hatched files (H).
  if ((o.runSet.Has(kMemTic) || o.runSet.Has(kMemMagic) || o.runSet.Has(kMemHatch)) && !run.swapTried) {
    std::string swapFile = AddBackslash(run.cfg.Path(cfg::kSwapPath)) + kSwapFileName;
    if (!InitSwapping(run, kSwapSize, swapFile)) {
      ScreenLine(run, Marked("Could not initialize swapping."));
      Log(run, 1, "Could not initialize swapping.");
    }
    run.swapTried = true;
  }

  CallFunction(run, kMemUploads, fns.thankUploaders, "Thank uploaders");
  CallFunction(run, kMemWelcome, fns.welcomeNewUsers, "Welcome new users");
  CallFunction(run, kMemForwardLocal, fns.forwardLocal, "Forward from local boards");
  CallFunction(run, kMemImport, fns.importNetmail, "Import netmail");
  CallFunction(run, kMemExport, fns.exportNetmail, "Export netmail");
  CallFunction(run, kMemRequests, fns.searchRequests, "Search requests");
  if (o.ticBeforeMgr) {
    CallFunction(run, kMemTic, fns.processTic, "TIC processing");
    CallFunction(run, kMemMagic, fns.processMagic, "Magic file processing");
  } else {
    CallFunction(run, kMemMagic, fns.processMagic, "Magic file processing");
    CallFunction(run, kMemTic, fns.processTic, "TIC processing");
  }
  CallFunction(run, kMemScan, fns.managerRequests, "Manager requests");
  CallFunction(run, kMemHatch, fns.hatch, "Hatching");
  CallFunction(run, kMemList, fns.statusReports, "Status reports");
  CallFunction(run, kMemSend, fns.postMessage, "Posting the message file");

  if (run.newFilesListed && !o.runSet.Has(kMemSkipReset)) {
    run.cfg.SetNewfileTimestamp(CurrentPackedTime(run));
    // Said on the screen and in the log: the next run would announce the same files again.
    if (!SaveConfiguration(run)) {
      const std::string text = "Could not save the newfile timestamp: " +
                               PathReason(run.configFileName, errno);
      StatusLine(run, text);
      Log(run, 1, text);
    }
  }

  // binkd rescans its outbound by itself: no semaphore for the Binkley-style mailer.
  const bool rescan = run.cfg.SwitchOn(kSwForceRescan) && run.cfg.MailerType() != kMailerBinkley;
  const bool dbridge = run.cfg.MailerType() == kMailerDBridge;
  if (rescan && o.runSet.Has(kMemNetmail)) CreateSemaphore(run, dbridge ? "DBRIDGE.RSN" : "FDRESCAN.NOW");
  if (rescan && o.runSet.Has(kMemEchomail)) CreateSemaphore(run, dbridge ? "DBRIDGE.RSE" : "FDRESCAN.NOW");

  run.definitionList.erase(0, 1);
}

}  // namespace

void ReadEnvironment(Run& run, const std::string& value) {
  std::string text = UpperCase(value);
  size_t comma = text.find(',');
  if (comma != std::string::npos) {
    std::string zone = text.substr(comma + 1);
    if (!zone.empty()) zone.erase(0, 1);  // the character behind the comma is discarded
    int32_t hours = TextToLong(zone);
    if (hours < -12 || hours > 12) ReportError(run, zone, kErrBadTimeZone);
    run.timeZone = hours;
    text.erase(comma);
  }
  run.configDir = AddBackslash(Cut(text, kDirectoryCapacity));
}

void ConfigDirectoryFromParameter(Run& run) {
  const int i = FindParameter(run, "C=");
  if (i == 0) return;
  const std::string& p = run.params.Param(i);
  const std::string name = p.size() > 3 ? p.substr(3) : std::string();
  const std::string file = NameAfterLastSeparator(name);
  if (file.size() < name.size()) run.configDir = Cut(name.substr(0, name.size() - file.size()), kDirectoryCapacity);
}

namespace {

void ClearParameters(ParameterTable& table) {
  for (std::string& e : table.entries) e.clear();
  for (std::string& e : table.cutFrom) e.clear();
  table.count = 0;
}

// The next entry of the table: the word cut to 40 characters; a cut word is kept as given
// for the warning. Beyond 15 entries, words are ignored.
void AddParameter(ParameterTable& table, const std::string& word) {
  if (table.count >= static_cast<int>(table.entries.size())) return;
  const size_t i = static_cast<size_t>(table.count++);
  table.entries[i] = Cut(word, kParameterCapacity);
  if (word.size() > kParameterCapacity) table.cutFrom[i] = word;
}

}  // namespace

void LoadParameters(Run& run, const std::vector<std::string>& args) {
  ClearParameters(run.params);
  for (const std::string& a : args) AddParameter(run.params, a);
}

void LoadDefinedCommandLine(Run& run, int n) {
  ClearParameters(run.params);
  std::string text = run.cfg.CommandLine(n);
  while (!Trim(text).empty()) AddParameter(run.params, ExtractWord(text));
}

std::vector<std::string> UsageLines(bool every) {
  struct Pair {
    const char* keyword;
    const char* description;
  };
  // Keywords in column 8, descriptions in column 13, the second pair from column 44.
  auto padTo = [](std::string& s, size_t width) {
    if (s.size() < width) s.resize(width, ' ');
  };
  auto line = [&](Pair a, Pair b) {
    std::string s(7, ' ');
    s += a.keyword;
    padTo(s, 12);
    s += a.description;
    if (b.keyword) {
      padTo(s, 43);
      s += b.keyword;
      padTo(s, 48);
      s += b.description;
    }
    return s;
  };
  static const Pair kParameters[][2] = {
      {{"C=", "Configuration file to use"}, {"T=", "Addressee"}},
      {{"M=", "Message file to use"}, {"B=", "Local board number"}},
      {{"E", "Send echomail"}, {"N", "Send netmail"}},
      {{"U", "Thank uploaders"}, {"W", "Welcome new users"}},
      {{"FL", "Forward from local boards"}, {"R", "Check for search requests"}},
      {{"I", "Import netmail"}, {"X", "Export netmail"}},
      {{"MGR", "Process inbound files"}, {"TIC", "Process TIC function"}},
      {{"SCAN", "Process Mgr requests"}, {"H", "Hatch new file"}},
      {{"DEF=", "Execute defined command lines"}, {"FN=", "FromName"}},
      {{"LIST", "Send OlvexMgr notification"}, {nullptr, nullptr}},
  };
  static const Pair kSwitches[][2] = {
      {{"SR", "Do not reset date"}, {"CC", "Send CarbonCopies"}},
      {{"SM", "Do not move hatch file"}, {nullptr, nullptr}},
  };
  std::vector<std::string> lines;
  lines.push_back(Marked("Usage: Olvex <-|/>parameter [<-|/>parameter..] [<-|/>switch [<-|/>switch..]]"));
  lines.push_back(Marked("parameters:"));
  for (const auto& p : kParameters) lines.push_back(line(p[0], p[1]));
  lines.push_back(Marked("switches:"));
  for (const auto& p : kSwitches) lines.push_back(line(p[0], p[1]));
  if (every) {
    // --help: the keywords that the short text leaves out, in a wider keyword column.
    static const char* const kMore[][2] = {
        {"SDUP", "Do not check for duplicates (TIC, MGR)"},
        {"SCRC", "Do not check the CRC of received files (TIC)"},
        {"LOCAL", "Answer local search requests too (R)"},
        {"ON=", "Send only on these days: -ON=MonWedFri"},
        {"0=..9=", "Values of %VAR0..%VAR9: -3=\"two words\""},
        {"DEBUG", "Show debug lines"},
    };
    for (const auto& m : kMore) {
      std::string s = std::string(7, ' ') + m[0];
      s.resize(15, ' ');
      lines.push_back(s + m[1]);
    }
  }
  lines.push_back("");
  lines.push_back(Marked("Have you ever seen the word 'documentation' before?"));
  return lines;
}

int RunProcessor(Run& run, const std::vector<std::string>& args, const PassFunctions& fns) {
  DefaultConfiguration(run.cfg);
  ResetRunOptions(run);
  // Ctrl-C, SIGTERM and SIGHUP stop the run only between whole units of work; Ctrl-\ is
  // ignored; a write past the file-size limit fails instead of killing the run.
  CatchStopSignals(true);
  // Resetting the video mode has no meaning on a Linux terminal; record and block files
  // are always opened shared (platform layer).
  run.clock = ReadClock(run.sysclock);
  if (args.size() == 1 && args[0] == "--version") {
    Show(run, std::string(kProgramName) + " " + kVersionText);
    return 0;
  }
  StatusLine(run, kBannerText);
  ScreenLine(run, "  Native Linux build; shares its files byte for byte with DOS mailers and BBSes.");
  const std::string olvex = GetEnv("OLVEX");
  ReadEnvironment(run, olvex);
  LoadParameters(run, args);
  // Without OLVEX, the directory of -C= holds everything of the configuration.
  if (olvex.empty()) ConfigDirectoryFromParameter(run);
  ReadStatistics(run);
  if (!CheckCommandLine(run)) return 0;
  if (run.RealCommandLine()) InterpretOptions(run);

  while (!run.definitionList.empty()) RunPass(run, fns);
  // A signal that came during the last function stops the run here like any other: the
  // function has written what it finished, and the statistics are not written.
  StopIfSignalled(run);

  ClearWeekCounters(run);
  WriteStatistics(run);
  if (run.nothingSent) ReportError(run, "", kErrNoMessageSent);
  StatusLine(run, "Done!");
  ReleaseLock(run);
  CatchStopSignals(false);
  return 0;
}

int RunOlvex(Run& run, const std::vector<std::string>& args, const PassFunctions& fns) {
  int code;
  try {
    code = RunProcessor(run, args, fns);
  } catch (const RunEnd& end) {
    code = end.code;
  } catch (const std::bad_alloc&) {
    code = ReportMemoryShortage(run);
  }
  EndSwapping(run);
  CatchStopSignals(false);
  return code;
}

}  // namespace olvex
