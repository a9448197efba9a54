// The pull-down menu bar of the screen kit. It is built from one list of texts: a title
// written with a leading backslash ("\Dos "), the entries of its menu after it, and "\\"
// at the end. The hotkey of a title or entry is its first capital letter; when two of one
// bar or one menu share a letter the first one has it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "config/types.h"
#include "setup/screen.h"

namespace olvex {

class MenuBar {
 public:
  static constexpr int kMaxMenus = 8, kMaxEntries = 10;
  static constexpr int kBarRow = 1;

  explicit MenuBar(const std::vector<std::string>& table);

  struct Choice {
    int menu = 0;   // 1.., or 0 when Esc was pressed on the bar
    int entry = 0;  // 1..
  };
  // Runs the bar from where it was left: at first on the first title with no menu open,
  // after a choice with that menu open and the chosen entry highlighted. Esc in an open
  // menu closes it; Esc on the bar ends the run with menu 0.
  Choice Run(Screen& screen);

  // Called whenever the highlight may have moved: the menu and entry highlighted, entry 0
  // for a title whose menu is not open.
  std::function<void(int menu, int entry)> onHighlight;

  int MenuCount() const { return static_cast<int>(menus_.size()); }
  int EntryCount(int menu) const { return static_cast<int>(MenuAt(menu).entries.size()); }
  const std::string& Title(int menu) const { return MenuAt(menu).title; }
  const std::string& Entry(int menu, int entry) const { return MenuAt(menu).entries[ZeroBased(entry)]; }
  // The hotkey letter (upper case), or 0 when the item has none of its own.
  char TitleHotkey(int menu) const { return MenuAt(menu).hotkey; }
  char EntryHotkey(int menu, int entry) const { return MenuAt(menu).entryHotkeys[ZeroBased(entry)]; }
  // Columns of a title on the bar.
  int TitleColumn(int menu) const { return MenuAt(menu).column; }

  void DrawBar(Screen& screen) const;

 private:
  struct Menu {
    std::string title;
    char hotkey = 0;
    int column = 1;
    std::vector<std::string> entries;
    std::vector<char> entryHotkeys;
  };
  const Menu& MenuAt(int menu) const { return menus_[ZeroBased(menu)]; }  // 1..MenuCount()
  Rect MenuRect(int menu) const;
  void OpenMenu(Screen& screen) const;
  void DrawEntries(Screen& screen) const;
  void DrawItem(Screen& screen, int col, int row, const std::string& text, char hotkey, bool lit) const;

  std::vector<Menu> menus_;
  int menu_ = 1, entry_ = 1;
  bool open_ = false;
};

}  // namespace olvex
