// Single-line field input of the screen kit: text, upper-case text and numbers with a
// range, typed at a column and row in the typing colours. Empty positions show the light
// shade; typing starts in insert mode with the cursor on the first character. An input ends
// on Enter, Esc, Up or Down and returns that key; every key but Esc stores what was typed,
// Esc leaves the value as it was.
#pragma once
#include <cstdint>
#include <string>

#include "setup/screen.h"

namespace olvex {

// Edits text of at most width characters. An upper-case input shows the value upper-cased
// and upper-cases every letter typed. With shown (1..width) the input takes only that many
// columns and scrolls the text in them, for a field wider than the room it stands in.
int EditText(Screen& screen, int col, int row, int width, std::string& value, bool upperCase = false,
             int shown = 0);

// Edits a path of at most width characters, kept in the form in which it was typed: a DOS-form
// path (a drive letter or a backslash) is upper-cased, as DOS names are; a Unix-form path
// keeps its case, which names a different file there.
int EditPath(Screen& screen, int col, int row, int width, std::string& value);

// Edits a number in min..max. An empty input keeps the value; a number outside the range,
// or no number, is refused with a message on row 25 and typed again (Esc at the message
// keeps the old value). The value is shown right-aligned afterwards.
int EditNumber(Screen& screen, int col, int row, int width, int64_t& value, int64_t min, int64_t max);

}  // namespace olvex
