// The editors' field loop.
#include "setup/field_editor.h"

#include "config/text.h"
#include "setup/dialogs.h"

namespace olvex {

// Runs a screen of labelled fields or a list with values: waits for a key, calls the action bound
// to it and rewrites the values it may have changed. Add extends table_ and fields_ together, so
// field n is entry n - 1 of fields_, and the number returned here is the one Show, Available and
// governs take. Fields are added before Run, which works on current_.
int FieldEditor::Add(EditorField field) {
  table_.Add(labelWidth_ > 0 ? Padded(field.label, labelWidth_) : field.label, field.help, field.row);
  fields_.push_back(std::move(field));
  return Count();
}

bool FieldEditor::Available(int n) const {
  const EditorField& f = fields_[static_cast<size_t>(n - 1)];
  return !f.available || f.available();
}

void FieldEditor::Show(int n) {
  const EditorField& f = Field(n);
  if (!Available(n)) screen.Write(f.col, f.row, Padded("N/A", f.width), screen.colors.normal);
  else if (f.value) screen.Write(f.col, f.row, Padded(f.value(), f.width), screen.colors.normal);
}

void FieldEditor::ShowAll() {
  for (int n = 1; n <= Count(); ++n) Show(n);
}

void FieldEditor::Run() {
  for (;;) {
    const int key = RunFieldScreen(screen, table_, current_);
    if (key == kKeyEsc) return;
    const EditorField& f = Field(current_);
    if (key == kKeyEnter || key == kKeySpace) {
      const std::function<void()>& action = key == kKeyEnter ? f.enter : f.space;
      // Skips the redraw as well, since nothing can have changed.
      if (!action || !Available(current_)) continue;
      action();
      if (key == kKeySpace) Show(current_);
      for (int n : f.governs) Show(n);
    }
  }
}

void FieldEditor::RunInWindow(const Rect& window, std::string_view title) {
  screen.OpenWindow(window, title);
  ShowAll();
  Run();
  screen.CloseWindow();
}

void ValueList::ShowValues(Screen& s) {
  const int count = static_cast<int>(list.Lines().size());
  for (int k = 1; k <= count && k <= list.area.Height(); ++k)
    s.Write(valueCol, list.area.top + k - 1, ": " + Padded(value(k), valueWidth), s.colors.normal);
}

void ValueList::Run(Screen& s) {
  for (;;) {
    ShowValues(s);
    if (status.empty()) ClearStatus(s);
    else ShowStatus(s, status);
    const int key = list.Run(s);
    if (key == kKeyEsc) return;
    // With no current line Enter is not dropped: it falls through to otherKey, if one is set.
    if (key == kKeyEnter && list.CurrentLine()) {
      enter(list.Current() + 1, list.area.top + list.RowOnPage());
    } else if (otherKey) {
      otherKey(key);
    }
  }
}

}  // namespace olvex
