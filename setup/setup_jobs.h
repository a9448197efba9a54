// olvexcfg without a screen: --export writes the whole setup as text (the Export menu's
// "All of above" first, then the settings text that --import reads), --import builds the
// configuration, the databases and the carbon-copy file from such a text, --create-base
// makes an empty message base.
#pragma once
#include <string>

#include "compose/run.h"
#include "setup/settings_text.h"
#include "setup/setup_program.h"

namespace olvex {

// The configuration of run (as loaded) with the databases and carbon copies beside it.
SetupTree LoadSetupTree(ComposeRun& run);
// What --export writes: the summary, then the settings text; UTF-8, LF lines.
std::string FullExportText(ComposeRun& run);
// Runs the job of options.mode; returns the exit code (0, 1 when it failed, or the error
// number when the configuration could not be loaded).
int RunSetupJob(ComposeRun& run, const SetupOptions& options);

}  // namespace olvex
