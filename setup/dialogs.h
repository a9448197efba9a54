// The screen conventions every editor of the setup program uses: the status line on row
// 25, the message box, the directory check, the group and address choosers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "compose/run.h"
#include "databases/records.h"
#include "setup/screen.h"

namespace olvex {

// Status line: the text at row 25 from column 1 (the rest of the row blanked); clearing
// blanks the row; ShowStatusAt writes at a column without touching the rest.
void ShowStatus(Screen& screen, std::string_view text);
void ShowStatusAt(Screen& screen, int col, std::string_view text);
void ClearStatus(Screen& screen);
// "Working..." before an operation that takes noticeable time; sent to the terminal at once.
void ShowWorking(Screen& screen);

// Opens a framed window with a shadow from column 38 - n to 42 + n, rows 10 to 14 (n half
// the text length), the text centred on row 12. The caller closes it.
void MessageBox(Screen& screen, std::string_view text);
// A message box that waits for a key and closes; returns the key.
int MessageBoxKey(Screen& screen, std::string_view text);

// The question when something changed: the message box "Save changes (Y,n)" with the status
// line "Changes have been made, press Y to make them permanent"; returns the key that
// answered it, the box closed again.
int AskSaveChanges(Screen& screen);

// "Yes" or "No " (three columns either way).
inline std::string YesNo(bool value) { return value ? "Yes" : "No "; }

// Tests a directory path, edited in place. An empty path does not exist. A missing one is
// offered for creation ("Directory ... not found, create (Y/n)?"); Enter or Y creates it
// (with any missing parents), N or Esc does not. An existing path, or one that had a
// trailing separator, ends in a separator afterwards. "X:" alone tests the drive.
bool CheckDirectory(Screen& screen, std::string& path);

// Where a group's line stands in a group window whose frame is at column left, from row 4:
// "A".."R" one column inside the frame on rows 5..22, "S".."Z" on rows 5..12 and "0".."9" on
// rows 13..22 of the column 34 inside it.
void GroupPlace(char group, int left, int& col, int& row);

// Window "Group Descriptions" with the 36 groups ("0".."9", "A".."Z") and their descriptions, members in the
// highlight colours. Choose-one: a letter or digit makes the set exactly that group, Esc
// keeps it. Toggle: a letter or digit flips its membership, Enter accepts, Esc restores the
// set as it was. Returns true when the set was chosen or accepted.
bool GroupChooser(Screen& screen, const ComposeRun& run, GroupSet& set, bool chooseOne);

// Lets the user pick one of the address-table entries 1..10 that are in use; returns its
// number (the highest of equal addresses), or 0 (automatic) when the list is left without
// Space.
int AddressChooser(Screen& screen, const ComposeRun& run);

}  // namespace olvex
