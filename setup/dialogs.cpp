// Status line, message box, directory check, group and address choosers.
#include "setup/dialogs.h"

#include <algorithm>

#include "config/address.h"
#include "config/files.h"
#include "config/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

// Shared screen helpers for the setup editors: the status line on the bottom row, message boxes, a
// directory check and two choosers. The boxes and choosers open windows on the Screen, and each
// must be closed again in reverse order. MessageBox leaves its window open for its caller to
// close, while the functions that return an answer close their own.
constexpr int kStatusRow = Screen::kRows;
constexpr int kCreateFailureMillis = 5000;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Creates a directory and the parents it lacks.
bool MakeDirectories(const std::string& path) {
  // Tries each prefix that ends before a separator, parents first: C:\A\B skips C:, then makes
  // C:\A and C:\A\B. Starting at 1 keeps a leading separator from giving an empty prefix.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    const std::string prefix = path.substr(0, i);
    if (prefix.size() == 2 && prefix[1] == ':') continue;  // the drive itself
    if (!IsDirectory(prefix) && !MakeDirectory(prefix)) return false;
  }
  return IsDirectory(path);
}

}  // namespace

void ShowStatus(Screen& s, std::string_view text) {
  ClearStatus(s);
  s.Write(1, kStatusRow, text.substr(0, Screen::kColumns), s.colors.status);
}

void ShowStatusAt(Screen& s, int col, std::string_view text) {
  s.Write(col, kStatusRow, text, s.colors.status);
}

void ClearStatus(Screen& s) { s.Fill(1, kStatusRow, Screen::kColumns, ' ', s.colors.status); }

void ShowWorking(Screen& s) {
  ShowStatus(s, "Working...");
  s.Update();
}

void MessageBox(Screen& s, std::string_view text) {
  text = text.substr(0, 74);  // the widest box that fits the screen
  const int n = static_cast<int>(text.size()) / 2;
  // Two columns are left on either side: 18 characters give n = 9, a box from 29 to 51 and text
  // from 31. At the 74 limit the box spans 1 to 79.
  s.OpenWindow(Rect{38 - n, 10, 42 + n, 14});
  s.Write(40 - n, 12, text, s.colors.normal);
}

int MessageBoxKey(Screen& s, std::string_view text) {
  MessageBox(s, text);
  const int key = s.ReadKey();
  s.CloseWindow();
  return key;
}

int AskSaveChanges(Screen& s) {
  MessageBox(s, "Save changes (Y,n)");
  ShowStatus(s, "Changes have been made, press Y to make them permanent");
  // The key goes back as pressed, without a check; the caller decides which keys mean no.
  const int key = s.ReadKey();
  s.CloseWindow();
  return key;
}

bool CheckDirectory(Screen& s, std::string& path) {
  if (path.empty()) return false;
  // Taken before the trailing separator is stripped, so the path gets its own style back at the
  // end.
  const char separator = PathSeparator(path);
  const bool hadSeparator = IsSeparator(path.back());
  if (hadSeparator) path.pop_back();
  bool exists;
  if (path.size() == 2 && path[1] == ':') {
    exists = DriveSize(path[0]) >= 0;
  } else {
    DirSearch search;
    DirEntry entry;
    // A path that was just one separator is empty by now: it counts as not found, raises no
    // question and gets its separator back.
    exists = !path.empty() && search.First(path, kAttrAll, entry);
  }
  if (!exists && !path.empty()) {
    MessageBox(s, "Directory " + path + " not found, create (Y/n)?");
    int key;
    do key = UpperKey(s.ReadKey());
    while (key != kKeyEnter && key != kKeyEsc && key != 'Y' && key != 'N');
    if (key == kKeyEnter || key == 'Y') {
      exists = MakeDirectories(path);
      if (!exists) {
        // Closes the question first, so the CloseWindow below closes whichever box is open.
        s.CloseWindow();
        MessageBox(s, "Could not create " + path);
        s.ReadKeyFor(kCreateFailureMillis);  // a key ends the wait early
      }
    }
    s.CloseWindow();
  }
  if (exists || hadSeparator) path += separator;
  return exists;
}

// ---- groups ----

void GroupPlace(char g, int left, int& col, int& row) {
  // A to R fill rows 5 to 22 on the left; S to Z take rows 5 to 12 on the right, with 0 to 9 below
  // in 13 to 22. Other characters fall into the digit branch, so callers filter with
  // IsGroupLetter.
  if (g >= 'A' && g <= 'R') {
    col = left + 1;
    row = 5 + (g - 'A');
  } else if (g >= 'S' && g <= 'Z') {
    col = left + 34;
    row = 5 + (g - 'S');
  } else {
    col = left + 34;
    row = 13 + (g - '0');
  }
}

namespace {

constexpr int kGroupWindowLeft = 7;

void DrawGroup(Screen& s, const ComposeRun& run, const GroupSet& set, char g) {
  int col, row;
  GroupPlace(g, kGroupWindowLeft, col, row);
  s.Write(col, row, std::string(1, g) + " " + Padded(run.cfg.GroupName(g), 30),
          set.Has(g) ? s.colors.highlight : s.colors.normal);
}

}  // namespace

bool GroupChooser(Screen& s, const ComposeRun& run, GroupSet& set, bool chooseOne) {
  s.OpenWindow(Rect{kGroupWindowLeft, 4, 74, 23}, "Group Descriptions");
  ShowStatus(s, chooseOne ? "Press letter to choose | Enter=Keep | Esc=Cancel"
                          : "Press letter to toggle | Enter=Take | Esc=Cancel");
  for (char g = '0'; g <= 'Z'; ++g)
    if (IsGroupLetter(g)) DrawGroup(s, run, set, g);
  // Toggling changes the caller's set directly, so Esc needs this copy to undo it.
  const GroupSet before = set;
  bool accepted = false;
  for (;;) {
    const int key = UpperKey(s.ReadKey());
    if (key == kKeyEsc) {
      set = before;
      break;
    }
    // Key codes from 128 up become 0; cut down to a char, they could pass for a group letter.
    const char g = key < 128 ? static_cast<char>(key) : 0;
    if (IsGroupLetter(g)) {
      if (chooseOne) {
        set = GroupSet::Of(g);
        accepted = true;
        break;
      }
      set.Flip(g);
      DrawGroup(s, run, set, g);
    } else if (key == kKeyEnter) {  // takes the set as it stands
      accepted = true;
      break;
    }
  }
  s.CloseWindow();
  return accepted;
}

int AddressChooser(Screen& s, const ComposeRun& run) {
  ShowStatus(s, "Press space to choose Address");
  s.OpenWindow(Rect{9, 4, 32, 15});
  PickList list(Rect{10, 5, 31, 14});
  list.chooseMode = true;
  for (int n = 1; n <= 10; ++n) {
    const AddressEntry e = run.cfg.Address(n);
    if (!e.empty()) list.Add(AddressText(e.address, true), n);
  }
  const int key = list.Run(s);
  int answer = 0;
  // Leaving the list with another key, Enter included, answers 0.
  if (key == kKeySpace && list.CurrentLine()) {
    const std::string chosen = list.CurrentLine()->text;
    // When the same address is entered more than once, the highest entry number wins: equal
    // entries 1 and 4 answer 4, whichever was chosen.
    for (const PickLine& line : list.Lines())
      if (line.text == chosen) answer = std::max(answer, static_cast<int>(line.ref));
  }
  s.CloseWindow();
  return answer;
}

}  // namespace olvex
