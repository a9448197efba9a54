// Macro expansion of message texts and the line formats of file reports.
//
// A macro is "%" + a name of the macro table, in any case. ExpandLine searches the
// upper-cased line for the first name of the table (in slot order) that occurs anywhere,
// substitutes it at its first occurrence and starts again from the whole line, so values
// that hold macros are expanded in turn. List macros (NEWFILES, NEWTICKS, UPLOADEDFILES,
// REQFILES, LIST:) replace their whole line by lines appended to the target list.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "compose/run.h"

namespace olvex {

// Capacity of a working line while it is expanded.
constexpr size_t kExpandLineCapacity = 255;
// A line whose substitutions do not come to an end (a value that holds its own macro,
// directly or through other values) is left as it stands after this many.
constexpr int kMaxSubstitutionsPerLine = 1000;

constexpr int kMacroSlots = 84;
// The macro names by slot 1..84 (index slot - 1); slots 69, 70 and 73 are empty.
extern const std::array<const char*, kMacroSlots> kMacroNames;

// Slot numbers of the macros that are more than a value.
enum MacroSlot : int {
  kSlotDriveSize = 6,
  kSlotFree = 17,
  kSlotKbDriveSize = 26,
  kSlotKbFree = 27,
  kSlotNewFiles = 40,
  kSlotNewTicks = 41,
  kSlotPFree = 51,
  kSlotReqFiles = 55,
  kSlotList = 59,
  kSlotMbDriveSize = 60,
  kSlotUploadedFiles = 74,
  kSlotVar = 75,
  kSlotGroupName = 80,
  kSlotMbFree = 81,
};

// Where the lines of one body line go while it is expanded.
struct ExpandContext {
  LineList* target = nullptr;  // the message's list; list macros append to it
  int lineNumber = 0;          // body line, counted from 1 (for the disk-macro errors)
  bool lineTaken = false;      // a list macro took the line: it is not appended
};

// Slot 1..84 of the first macro (in slot order) that occurs in the line, 0 when none does;
// pos receives the position of its first occurrence.
int FindMacro(std::string_view line, size_t& pos);

// Substitutes the macros of one line (at most 255 characters). Disk macros with a bad
// drive letter or width end the run (errors 18 and 21).
void ExpandLine(ComposeRun& run, std::string& line, ExpandContext& ctx);

// Expands a message body: its first line becomes run.msg.subject (cut to 72, finally to
// 71), the others are appended to target; echomail gets its tear and origin lines. Applies
// the empty-list rule (error 1 on the real command line, send flag cleared otherwise).
void ExpandText(ComposeRun& run, const LineList& body, LineList& target);

// Appends the lines of one list entry in a line format: ";" separates lines, %0 ";",
// %1 name (12), %2 size (8, right-aligned), %3 description, %4 address, %5 text5, %6 date
// MM-DD-YYYY; any other "%x" is dropped. With Tabulate Descriptions on, non-empty lines are
// wrapped with the description column as indent.
void FormatEntry(ComposeRun& run, std::string_view format, const FileEntry& entry,
                 const NetAddress& address, std::string_view text5, LineList& target);

}  // namespace olvex
