// Entry of the processor `olvex`: builds the run and hands it the functions of this build.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "compose/post.h"
#include "config/output.h"
#include "filemgr/hatch.h"
#include "filemgr/magic.h"
#include "filemgr/manager.h"
#include "filemgr/status_report.h"
#include "filemgr/tic_in.h"
#include "mail/forward.h"
#include "mail/netmail.h"
#include "mail/search.h"
#include "mail/welcome.h"
#include "platform/paths.h"
#include "processor/run_loop.h"

int main(int argc, char** argv) {
  // The run lists each directory it writes names into once, not at every name.
  olvex::DirectoryKnowledge directories;
  olvex::Run run;
  run.utf8Screen = olvex::TerminalIsUtf8();
  run.errorScreen = &std::cerr;
  run.screenIsTerminal = isatty(STDOUT_FILENO) == 1;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Every pass function of this program; one left empty would be reported by the run loop
  // as not available when a command line selects it.
  olvex::PassFunctions functions;
  functions.thankUploaders = olvex::ThankUploaders;
  functions.welcomeNewUsers = olvex::WelcomeNewUsers;
  functions.searchRequests = olvex::AnswerSearchRequests;
  functions.forwardLocal = olvex::ForwardLocalBoards;
  functions.importNetmail = olvex::ImportNetmail;
  functions.exportNetmail = olvex::ExportNetmail;
  functions.processTic = olvex::ProcessTicFiles;
  functions.processMagic = olvex::ProcessMagicFiles;
  functions.managerRequests = olvex::AnswerManagerRequests;
  functions.hatch = olvex::HatchNewFile;
  functions.statusReports = olvex::SendStatusReports;
  functions.postMessage = olvex::PostMessageFile;
  return olvex::RunOlvex(run, args, functions);
}
