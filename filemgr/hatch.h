// Hatching: a new file of the sysop's own put into a TIC file area and sent to the area's
// nodes. The H function hatches the file a hatch-information file describes (written in the
// TIC line format: Area, File as a full path, Desc and Origin required; Replaces, Release,
// Source, Size and From optional); SM leaves the file where it is. During TIC processing
// the auto-hatch scan hatches the files that appeared in an Auto hatch area's destination
// since its last scan.
#pragma once
#include <cstdint>
#include <string>

#include "compose/run.h"
#include "databases/dupes.h"
#include "databases/records.h"
#include "filemgr/tic_out.h"

namespace olvex {

// The H function.
void HatchNewFile(ComposeRun& run);

// The auto-hatch scan of one area (run only for an Auto hatch area whose destination
// exists): every file of the destination newer than the area's LastScan that is no
// duplicate is sent to the area's nodes and its dupe key kept. The area's own list file
// is not a file of the area and is never hatched.
void AutoHatchScan(ComposeRun& run, FileSender& sender, DupeDatabase& dupes, TicAreaRecord& area);

// A packed DOS time as seconds since 1970-01-01 00:00, the time taken as it is (no time
// zone), in decimal: the Date of a hatched file.
std::string FileDateSeconds(uint32_t packed);

}  // namespace olvex
