// FieldScreen of the screen kit: labels at column 4, the current one highlighted with its
// help on the status line, Up and Down to move between the fields.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "setup/screen.h"

namespace olvex {

struct FieldDescriptor {
  std::string label;  // up to 35 characters, shown followed by ":"
  std::string help;   // up to 80; a help text starting with "!" marks a field toggled by Space
  int row = 0;
};

// Up to 20 fields, numbered from 1.
struct FieldTable {
  static constexpr size_t kMaxFields = 20;
  std::vector<FieldDescriptor> fields;
  FieldTable& Add(std::string label, std::string help, int row);
};

// The status-line text of a help text: a "!" help loses its "!", is filled with blanks to
// 65 characters and gets "Space to toggle"; any other is filled to 80.
std::string PrepareHelp(std::string_view help);

// Shows the labels and lets the user move; returns the first key that is not Up or Down,
// with current (1-based) updated.
int RunFieldScreen(Screen& screen, const FieldTable& table, int& current);

}  // namespace olvex
