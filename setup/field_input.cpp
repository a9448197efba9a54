// Single-line field input.
#include "setup/field_input.h"

#include <algorithm>

#include "config/files.h"
#include "config/text.h"
#include "platform/paths.h"

namespace olvex {
namespace {

// Types one line; returns the ending key and leaves the typed text in text. Shows `shown`
// columns of the text, scrolled so that the cursor stays in them.
int TypeLine(Screen& s, int col, int row, int width, int shown, std::string& text, bool upperCase,
             bool digitsOnly) {
  // pos is the place in the text, scroll the first character shown; pos stays within 0 to the text
  // length.
  size_t pos = 0, scroll = 0;
  // A number is typed anew: the first digit replaces the value ("2" into "0" is 2); a key
  // that moves or deletes first edits it in place.
  bool fresh = digitsOnly;
  bool insert = true;
  const size_t cap = static_cast<size_t>(std::max(width, 1));
  const size_t columns = static_cast<size_t>(std::clamp(shown, 1, std::max(width, 1)));
  for (;;) {
    // In a full field pos may stand one past the last place, so the cursor is drawn on the last
    // one: with width 5 and five characters typed, pos is 5 and cursor 4.
    const size_t cursor = std::min(pos, cap - 1);
    if (cursor < scroll) scroll = cursor;
    // Scrolls just far enough to bring the cursor to the last column shown: with 10 columns and
    // the cursor at 10, scroll becomes 1.
    if (cursor >= scroll + columns) scroll = cursor - columns + 1;
    std::string view = text.substr(std::min(scroll, text.size()), columns);
    view.resize(columns, static_cast<char>(cp437::kLightShade));
    s.Write(col, row, view, s.colors.typing);
    s.ShowCursor(col + static_cast<int>(cursor - scroll), row, !insert);
    const int key = s.ReadKey();
    int byte = TypedByte(key);
    // Only the first key can find fresh set, and pos is still 0 then, so clearing the text leaves
    // pos valid.
    if (fresh && byte >= '0' && byte <= '9') text.clear();
    fresh = false;
    switch (key) {
      case kKeyEnter: case kKeyEsc: case kKeyUp: case kKeyDown:
        s.HideCursor();
        return key;
      case kKeyLeft: if (pos > 0) --pos; continue;
      case kKeyRight: if (pos < text.size()) ++pos; continue;
      case kKeyHome: pos = 0; continue;
      case kKeyEnd: pos = text.size(); continue;
      case kKeyIns: insert = !insert; continue;
      case kKeyBackspace:
        if (pos > 0) text.erase(--pos, 1);
        continue;
      case kKeyDel:
        if (pos < text.size()) text.erase(pos, 1);
        continue;
      default: break;
    }
    // A negative byte is a key that types no character.
    if (byte < 0 || (digitsOnly && (byte < '0' || byte > '9'))) continue;
    if (upperCase) byte = UpperKey(byte);
    // Overwriting past the end appends. A full field refuses insertion, while overwriting inside
    // it still works.
    if (insert || pos >= text.size()) {
      if (text.size() >= cap) continue;
      text.insert(pos, 1, static_cast<char>(byte));
    } else {
      text[pos] = static_cast<char>(byte);
    }
    if (pos < cap) ++pos;
  }
}

}  // namespace

int EditText(Screen& s, int col, int row, int width, std::string& value, bool upperCase, int shown) {
  if (shown <= 0 || shown > width) shown = width;
  // Works on a copy, so Esc can leave value untouched. Cutting it to width keeps the text within
  // the limit TypeLine enforces.
  std::string text = Cut(upperCase ? UpperCase(value) : value, static_cast<size_t>(width));
  const int key = TypeLine(s, col, row, width, shown, text, upperCase, false);
  if (key != kKeyEsc) value = text;
  // Written again to replace the typing colours and the shade; after Esc this shows the old value.
  s.Write(col, row, Padded(upperCase ? UpperCase(value) : value, shown), s.colors.normal);
  return key;
}

int EditPath(Screen& s, int col, int row, int width, std::string& value) {
  const int key = EditText(s, col, row, width, value);
  if (key != kKeyEsc && IsDosForm(value)) {
    value = UpperCase(value);
    // EditText has already shown the path as typed, so the upper-cased form must be written over
    // it.
    s.Write(col, row, Padded(value, width), s.colors.normal);
  }
  return key;
}

int EditNumber(Screen& s, int col, int row, int width, int64_t& value, int64_t min, int64_t max) {
  std::string text = std::to_string(value);
  int key;
  for (;;) {
    key = TypeLine(s, col, row, width, width, text, false, true);
    // An empty input leaves value alone, yet the key returned is the one that ended it.
    if (key == kKeyEsc || Trim(text).empty()) break;
    const bool number = IsNumber(text);
    const int64_t typed = number ? TextToLong(text) : 0;
    if (number && typed >= min && typed <= max) {
      value = typed;
      break;
    }
    // Refused: the message covers row 25 until a key is pressed.
    s.OpenWindow(Rect{1, Screen::kRows, Screen::kColumns, Screen::kRows}, {}, false);
    s.Write(1, Screen::kRows,
            "Enter a number from " + std::to_string(min) + " to " + std::to_string(max) +
                "; Esc keeps the old value",
            s.colors.status);
    // Any key but Esc returns to the input with the refused text still there. If 300 was refused,
    // the next digit replaces it, while a moving key lets it be corrected.
    const int answer = s.ReadKey();
    s.CloseWindow();
    if (answer == kKeyEsc) {
      key = kKeyEsc;
      break;
    }
  }
  s.Write(col, row, IntToText(value, width), s.colors.normal);
  return key;
}

}  // namespace olvex
