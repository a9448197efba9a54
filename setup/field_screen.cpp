// FieldScreen.
#include "setup/field_screen.h"

#include "config/types.h"
#include "setup/dialogs.h"

namespace olvex {

// Draws a table of labels and runs the key loop that moves a highlight over them. Add fills the
// table, and RunFieldScreen passes the current field's help through PrepareHelp at every step.
FieldTable& FieldTable::Add(std::string label, std::string help, int row) {
  if (fields.size() < kMaxFields) fields.push_back({Cut(label, 35), Cut(help, 80), row});
  return *this;
}

std::string PrepareHelp(std::string_view help) {
  std::string s(help);
  if (!s.empty() && s[0] == '!') {
    s.erase(0, 1);
    // These 65 characters and the 15 of the hint make the same 80 as below.
    s.resize(65, ' ');
    return s + "Space to toggle";
  }
  s.resize(80, ' ');
  return s;
}

int RunFieldScreen(Screen& s, const FieldTable& table, int& current) {
  const int count = static_cast<int>(table.fields.size());
  if (count == 0) return s.ReadKey();
  if (current < 1 || current > count) current = 1;
  auto label = [&](int n, Attr attr) {
    const FieldDescriptor& f = table.fields[ZeroBased(n)];
    s.Write(4, f.row, f.label, attr);
  };
  for (const FieldDescriptor& f : table.fields) s.Write(4, f.row, f.label + ":", s.colors.normal);
  for (;;) {
    // The field just left is one of the two neighbours, wrapping included; the highlight comes
    // last because with a single field all three are the same label.
    label(current == 1 ? count : current - 1, s.colors.normal);
    label(current == count ? 1 : current + 1, s.colors.normal);
    label(current, s.colors.highlight);
    ShowStatus(s, PrepareHelp(table.fields[ZeroBased(current)].help));
    const int key = s.ReadKey();
    if (key == kKeyUp) current = current == 1 ? count : current - 1;
    else if (key == kKeyDown) current = current == count ? 1 : current + 1;
    else return key;
  }
}

}  // namespace olvex
