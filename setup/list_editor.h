// Pieces that the list editors share: one PickLine per record, Enter edits, Ins adds at
// the end, Del asks first, F1 sorts, F2 moves; the group of a record shown and chosen.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "compose/run.h"
#include "setup/field_editor.h"
#include "setup/pick_list.h"
#include "setup/screen.h"

namespace olvex {

// Asks the question on the status line and reads one key; true for "y" or "Y" only.
bool ConfirmDelete(Screen& screen, std::string_view question);

// Removes record `index` (the current line of the list), then puts the current line where
// the editors put it: one up when the removed line was on the bottom row of the page and
// not alone. The caller rebuilds the lines.
template <typename T>
void RemoveCurrent(std::vector<T>& records, PickList& list) {
  const int index = list.Current();
  if (index < 0 || index >= static_cast<int>(records.size())) return;
  const bool up = list.RowOnPage() == list.area.Height() - 1 && records.size() > 1;
  records.erase(records.begin() + index);
  if (up) list.SetCurrent(index - 1);
}

// Sorts by key ascending the way the editors always have: each record in list order is
// inserted in front of the first sorted one whose key is not smaller, so that records with
// equal keys end up in the reverse of their former order.
template <typename T, typename Key>
void SortInFront(std::vector<T>& records, Key key) {
  std::reverse(records.begin(), records.end());
  std::stable_sort(records.begin(), records.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}

// F2: "Move to desired position and press ENTER"; Up and Down carry the current record
// through the list (the highlight follows it) until Enter or Esc. draw(list) redraws the
// lines from the records.
template <typename T, typename Draw>
void MoveRecord(Screen& screen, std::vector<T>& records, PickList& list, Draw draw);

// The group of a record as the editors show it: the character, " - " and its text
// ("Undefined" for none, "NEW" for an area that TIC processing created).
std::string GroupLine(const ComposeRun& run, char group);

// GroupChooser for one group: the record's group becomes the chosen one; Esc keeps it.
void ChooseGroup(Screen& screen, const ComposeRun& run, char& group);

// A record screen whose values depend on each other: every value is written again after
// each Enter or Space.
void ShowAllAfterEveryChange(FieldEditor& editor);
// The record display of a record screen (for Del and F3): every label, filled to
// labelWidth and followed by ":", at column 4 of its row, and every value.
void ShowDisplay(FieldEditor& editor, int labelWidth);

// ---- implementation ----
void ShowMoveStatus(Screen& screen);

template <typename T, typename Draw>
void MoveRecord(Screen& screen, std::vector<T>& records, PickList& list, Draw draw) {
  ShowMoveStatus(screen);
  list.waitForKey = false;
  for (;;) {
    draw(list);
    list.Run(screen);
    const int key = screen.ReadKey();
    if (key == kKeyEnter || key == kKeyEsc) break;
    const int i = list.Current();
    if (i < 0) continue;
    if (key == kKeyUp && i > 0) {
      std::swap(records[static_cast<size_t>(i)], records[static_cast<size_t>(i - 1)]);
      list.SetCurrent(i - 1);
    } else if (key == kKeyDown && i + 1 < static_cast<int>(records.size())) {
      std::swap(records[static_cast<size_t>(i)], records[static_cast<size_t>(i + 1)]);
      list.SetCurrent(i + 1);
    }
  }
  list.waitForKey = true;
}

}  // namespace olvex
