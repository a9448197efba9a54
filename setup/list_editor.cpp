// Pieces of the list editors.
#include "setup/list_editor.h"

#include "config/text.h"
#include "databases/records.h"
#include "setup/dialogs.h"

namespace olvex {

// Asks one-key questions, shows and chooses a record's group, and draws whole forms for the list
// editors. The status line is cleared after each answer, so a caller's loop must write its key
// help again.
bool ConfirmDelete(Screen& s, std::string_view question) {
  ShowStatus(s, question);
  const int key = s.ReadKey();
  ClearStatus(s);
  return key == 'y' || key == 'Y';
}

void ShowMoveStatus(Screen& s) { ShowStatus(s, "Move to desired position and press ENTER"); }

std::string GroupLine(const ComposeRun& run, char group) {
  return std::string(1, group) + " - " + GroupText(run, group);
}

void ChooseGroup(Screen& s, const ComposeRun& run, char& group) {
  // A value that is no group letter enters the chooser as an empty set.
  GroupSet set = IsGroupLetter(group) ? GroupSet::Of(group) : GroupSet{};
  if (GroupChooser(s, run, set, true)) group = set.Highest(group);
}

void ShowAllAfterEveryChange(FieldEditor& e) {
  // Fields count from 1, and each list names its own field too.
  std::vector<int> all;
  for (int n = 1; n <= e.Count(); ++n) all.push_back(n);
  for (int n = 1; n <= e.Count(); ++n) e.Field(n).governs = all;
}

void ShowDisplay(FieldEditor& e, int labelWidth) {
  for (int n = 1; n <= e.Count(); ++n)
    e.screen.Write(4, e.Field(n).row, Padded(e.Field(n).label, labelWidth) + ":", e.screen.colors.normal);
  e.ShowAll();
}

}  // namespace olvex
