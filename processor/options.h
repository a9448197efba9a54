// The option interpreter: turns the parameter table (the real command line or a defined
// command line) into RunOptions and checks the combination.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "processor/run.h"

namespace olvex {

// Resets RunOptions before a command line is interpreted: everything to its reset value
// except the uploads/new-users suffixes and the list selection, which keep their values.
// Also resets the line settings (hard return, expand) and the composition work fields.
void ResetRunOptions(Run& run);

// Index 1..count of the first parameter that begins with "-" + keyword, else of the first
// that begins with "/" + keyword (keyword compared without regard to case, standing at the
// second character); 0 when there is none.
int FindParameter(const Run& run, std::string_view keyword);

// Reads a number list such as "1,3-5": a run of digits gives one value (none gives 0); "-"
// followed by digits adds every value above the last one up to that bound; one separator
// character is skipped after each item. Values are bounded to 0..255 (bytes).
std::vector<int> ParseNumberList(std::string_view text);

// A warning on the screen and in the log for each parameter that was cut to 40 characters
// (shown as given), and for each that matches no keyword (the words a quoted value runs over
// belong to it); the run goes on with the cut ones and without the unknown ones.
void WarnAboutParameters(Run& run);

// Interprets run.params into run.opts (debug lines for every keyword found), then checks
// the combination; a failed check ends the run through ReportError (4, 5, 7, 14, 16, 17,
// 22, 23). The error 5 text names the defined command line when the first byte of the
// definition list is not 254.
void InterpretOptions(Run& run);

}  // namespace olvex
