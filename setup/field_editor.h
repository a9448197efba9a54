// A FieldScreen whose fields show their values: the editors' common loop. Each field has
// its label, help and row, the column and width of its value, and what Enter and Space do.
// A field whose condition does not hold shows "N/A" and ignores both keys. After Space the
// field's value is written again (Enter's input leaves the typed value on the screen), and
// after either key the values of the fields it governs.
//
//   FieldEditor e(screen, 17);  // labels filled to 17
//   EditorField f{"Sysop Name", "Name of sysop", 5, 23, 36, [&] { return cfg.SysopName(); }};
//   f.enter = [&] { ... EditText at column 23 of row 5 ... };
//   e.Add(std::move(f));
//   e.RunInWindow(Rect{3, 4, 75, 12}, "System Names");  // until Esc
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/field_screen.h"
#include "setup/pick_list.h"
#include "setup/screen.h"

namespace olvex {

struct EditorField {
  std::string label, help;
  int row = 0;
  int col = 0;    // where the value stands
  int width = 0;  // columns the value takes: it is cut or filled with blanks to them
  std::function<std::string()> value = {};  // none: the field shows nothing
  std::function<void()> enter = {};         // none: Enter is ignored
  std::function<void()> space = {};         // none: Space is ignored
  std::function<bool()> available = {};     // none: always; false: "N/A", keys ignored
  std::vector<int> governs = {};            // fields written again after Enter or Space here
};

class FieldEditor {
 public:
  // Labels are filled with blanks to labelWidth.
  FieldEditor(Screen& screen, int labelWidth) : screen(screen), labelWidth_(labelWidth) {}

  Screen& screen;

  // Adds a field and returns its number (from 1; at most 20). A labelWidth of 0 keeps the
  // labels as given.
  int Add(EditorField field);
  EditorField& Field(int n) { return fields_[static_cast<size_t>(n - 1)]; }
  int Count() const { return static_cast<int>(fields_.size()); }
  bool Available(int n) const;
  // Writes the value of field n (or "N/A"), and of every field.
  void Show(int n);
  void ShowAll();
  // Moves between the fields until Esc; Enter and Space go to the current field.
  void Run();
  // Opens a window, shows every value, runs, and closes the window.
  void RunInWindow(const Rect& window, std::string_view title = {});

 private:
  std::vector<EditorField> fields_;
  FieldTable table_;
  int labelWidth_;
  int current_ = 1;
};

// A browse list of fixed lines ("1".."20", "Sun".."Sat") with a value beside each line: ": "
// and the value at valueCol of the line's row. Enter on line k (from 1) calls enter(k, row);
// Esc leaves; any other key goes to otherKey. The values are written again after every key.
struct ValueList {
  PickList list;
  int valueCol = 0;
  int valueWidth = 0;       // columns of the value after ": "
  std::string status;       // on the status line while the list waits
  std::function<std::string(int k)> value;
  std::function<void(int k, int row)> enter;
  std::function<void(int key)> otherKey;

  void ShowValues(Screen& screen);
  void Run(Screen& screen);
};

}  // namespace olvex
