// olvexcfg without a screen: --export, --import and --create-base.
#include "setup/setup_jobs.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>

#include "config/clock.h"
#include "config/config_file.h"
#include "config/files.h"
#include "config/output.h"
#include "msgbase/msgbase.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "setup/export.h"

namespace olvex {
namespace {

// Carries out export, import and base creation without a started screen. RunSetupJob is the way
// in: it prepares the run, picks the job by mode and turns a thrown RunEnd into an exit code.
// Export and base creation load the configuration by the same route as the screen program, while
// import builds everything from the text. The lock is taken during loading, or by import just
// before it looks at the disk, and is released again after a normal end and after a RunEnd.
constexpr const char* kDatabaseNames[] = {"OLVEX.NDE", "OLVEX.FLS", "OLVEX.ARE"};

// The configuration as olvexcfg edits it: loaded (with the lock) or, without a file, the
// defaults. False when there was no file.
bool LoadForJob(ComposeRun& run, const SetupOptions& options) {
  // The session must refer to a screen, but loading uses only the run and the options. The lock is
  // held on return.
  Screen screen;  // not started
  SetupSession session{run, screen, options};
  FindAndLoadConfiguration(session);
  return session.checkAtLoad != 0;
}

// The defaults must be in place before loading, because a missing file leaves them as the
// configuration, and configDir must be set before the file is searched for there.
void Prepare(ComposeRun& run) {
  // What the shared code says goes to stderr: stdout may carry the export.
  run.screen = &std::cerr;
  run.utf8Screen = TerminalIsUtf8();
  run.clock = ReadClock(run.sysclock);
  DefaultConfiguration(run.cfg);
  run.configDir = SetupConfigDirectory(GetEnv("OLVEX"));
}

// Where an import writes the configuration: the name as given when it holds a directory,
// else in the configuration directory.
std::string ImportConfigName(const ComposeRun& run, const std::string& name) {
  // "BBS/My.Cfg" or "C:My.Cfg" is used unchanged; plain "My.Cfg" gets run.configDir in front, so
  // it lands beside the databases.
  if (name.find_first_of("/\\:") != std::string::npos) return name;
  return run.configDir + name;
}

int ExportJob(ComposeRun& run, const SetupOptions& options) {
  if (!LoadForJob(run, options))
    std::cerr << "olvexcfg: " << options.configFileName << " not found; the defaults are exported\n";
  // The lock is kept until the whole text is in memory, so the files are read under it; writing
  // the output needs no lock.
  const std::string text = FullExportText(run);
  ReleaseLock(run);
  if (options.file == "-") {
    std::cout << text << std::flush;
    return std::cout ? 0 : 1;
  }
  // The export holds the nodes' passwords: only the owner may read it.
  if (!WriteFileAtomic(options.file, text, true)) {
    std::cerr << "olvexcfg: could not write " << options.file << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}

int ImportJob(ComposeRun& run, const SetupOptions& options) {
  std::string text;
  if (options.file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!ReadWholeFile(options.file, text)) {
    std::cerr << "olvexcfg: could not read " << options.file << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  SetupTree tree;
  SettingsError error;
  // The whole text is parsed before the lock is taken or a file is touched, so one bad line leaves
  // the setup as it was.
  if (!ParseSettingsText(text, tree, error)) {
    std::cerr << "olvexcfg: " << options.file << ", " << error.Message() << "; nothing was written\n";
    return 1;
  }
  const std::string configName = ImportConfigName(run, options.configFileName);
  const std::pair<std::string, std::string> files[] = {
      {configName, EncodeConfiguration(tree.cfg)},
      {run.configDir + kDatabaseNames[0], EncodeNodeDatabase(tree.nodes)},
      {run.configDir + kDatabaseNames[1], EncodeMagicDatabase(tree.magics)},
      {run.configDir + kDatabaseNames[2], EncodeAreaDatabase(tree.areas)},
      {run.configDir + kCarbonCopyFileName, EncodeCarbonCopyFile(tree.copies)},
  };
  // Held across both the existence test and the writes, so no session that honours the lock can
  // create one of the files in between.
  TakeLock(run);
  if (!options.force) {
    std::string existing;
    // Gathers each name found, not just the first; one existing file is enough to refuse all five.
    for (const auto& [name, bytes] : files)
      if (FileExists(name)) existing += (existing.empty() ? "" : ", ") + name;
    if (!existing.empty()) {
      ReleaseLock(run);
      std::cerr << "olvexcfg: " << existing << " exist; --force replaces them; nothing was written\n";
      return 1;
    }
  }
  for (const auto& [name, bytes] : files) {
    if (!WriteFileAtomic(name, bytes)) {
      // Saved at once because releasing the lock may change errno before the message is built.
      const int saved = errno;
      ReleaseLock(run);
      std::cerr << "olvexcfg: could not write " << name << ": " << std::strerror(saved) << "\n";
      return 1;
    }
  }
  ReleaseLock(run);
  return 0;
}

int CreateBaseJob(ComposeRun& run, const SetupOptions& options) {
  if (!LoadForJob(run, options)) {
    ReleaseLock(run);
    std::cerr << "olvexcfg: " << options.configFileName << " not found\n";
    return 1;
  }
  ReleaseLock(run);
  const uint8_t type = run.cfg.MessageBaseType();
  const std::string path = run.cfg.Path(cfg::kMessageBasePath);
  if (type != kMessageBaseHudson && type != kMessageBaseEzycom) {
    std::cerr << "olvexcfg: the configuration names no Hudson or Ezycom message base\n";
    return 1;
  }
  if (path.empty()) {
    std::cerr << "olvexcfg: the configuration has no message base path\n";
    return 1;
  }
  const EmptyBaseResult r = CreateEmptyMessageBase(type, path);
  for (const std::string& name : r.created) std::cout << "Created " << name << "\n";
  if (!r.error.empty()) {
    std::cerr << "olvexcfg: could not create " << r.error << "\n";
    return 1;
  }
  if (r.created.empty()) std::cout << "The message base in " << path << " is complete; nothing was created\n";
  std::cout << std::flush;
  return 0;
}

}  // namespace

// The caller gives the three databases back with the matching Free functions once it is done with
// the tree, as FullExportText does.
SetupTree LoadSetupTree(ComposeRun& run) {
  SetupTree tree;
  tree.cfg = run.cfg;
  StopIfUnreadable(run, LoadNodeDatabase(run, tree.nodes), tree.nodes.path);
  StopIfUnreadable(run, LoadMagicDatabase(run, tree.magics), tree.magics.path);
  StopIfUnreadable(run, LoadAreaDatabase(run, tree.areas), tree.areas.path);
  ReadCarbonCopies(CarbonCopyFileName(run), tree.copies);
  // Fixes the list at kCarbonCopyCount records: a shorter one is filled up with empty definitions,
  // a longer one is cut.
  tree.copies.resize(kCarbonCopyCount);
  return tree;
}

std::string FullExportText(ComposeRun& run) {
  // The summary as the Export menu writes it, as UTF-8 with LF line ends.
  std::string summary = Cp437ToUtf8(ExportText(run, ExportSection::kAll));
  std::string text;
  for (char c : summary)
    if (c != '\r') text += c;
  SetupTree tree = LoadSetupTree(run);
  text += "\n" + SettingsText(tree);
  FreeNodeDatabase(run, tree.nodes);
  FreeMagicDatabase(run, tree.magics);
  FreeAreaDatabase(run, tree.areas);
  return text;
}

int RunSetupJob(ComposeRun& run, const SetupOptions& options) {
  std::ostream* console = run.screen;
  int code = 0;
  try {
    Prepare(run);
    switch (options.mode) {
      case SetupMode::kExport: code = ExportJob(run, options); break;
      case SetupMode::kImport: code = ImportJob(run, options); break;
      case SetupMode::kCreateBase: code = CreateBaseJob(run, options); break;
      default: break;
    }
  } catch (const RunEnd& end) {
    code = end.code;
  }
  // Reached after a RunEnd too, which may have left a job before its own release; after a job that
  // did release, this is a second call.
  ReleaseLock(run);
  run.screen = console;
  return code;
}

}  // namespace olvex
