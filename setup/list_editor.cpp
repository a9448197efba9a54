// Pieces of the list editors.
#include "setup/list_editor.h"

#include "config/util.h"
#include "filemgr/records.h"
#include "setup/dialogs.h"

namespace olvex {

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
  GroupSet set = IsGroupLetter(group) ? GroupSet::Of(group) : GroupSet{};
  if (GroupChooser(s, run, set, true)) group = set.Highest(group);
}

}  // namespace olvex
