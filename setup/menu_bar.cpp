// The pull-down menu bar.
#include "setup/menu_bar.h"

#include <algorithm>

namespace olvex {
namespace {

// Turns a flat list of texts into pull-down menus and runs them by keys and mouse. The constructor
// fixes columns and hotkeys once; Run then moves the highlight and returns a choice. Menus and
// entries count from 1. menu_, entry_ and open_ survive between runs: after a choice open_ stays
// true though the window is closed, and the next Run opens that menu again. Drawing reads this
// state, so it must be set before a redraw.
char FirstCapital(const std::string& text) {
  for (char c : text)
    if (c >= 'A' && c <= 'Z') return c;
  return 0;
}

// Hotkeys of a row of items: each its first capital letter unless an earlier item has it.
std::vector<char> Hotkeys(const std::vector<std::string>& items) {
  std::vector<char> keys;
  for (const std::string& item : items) {
    const char c = FirstCapital(item);
    // An item that loses its letter gets 0 and no second try: of Edit and Exit Now only the first
    // has a hotkey.
    keys.push_back(std::find(keys.begin(), keys.end(), c) == keys.end() ? c : 0);
  }
  return keys;
}

}  // namespace

MenuBar::MenuBar(const std::vector<std::string>& table) {
  for (const std::string& text : table) {
    // Tested before the title check, as the end mark starts with a backslash too.
    if (text == "\\\\") break;
    if (!text.empty() && text[0] == '\\') {
      // Stops at a ninth title, or its entries would land in the eighth menu.
      if (static_cast<int>(menus_.size()) == kMaxMenus) break;
      menus_.push_back(Menu{text.substr(1), 0, 1, {}, {}});
    } else if (!menus_.empty() && static_cast<int>(menus_.back().entries.size()) < kMaxEntries) {
      menus_.back().entries.push_back(text);
    }
  }
  std::vector<std::string> titles;
  // A title of 4 characters in column 1 puts the next title's column at 1 + 1 + 4 = 6.
  int column = 1;
  for (Menu& m : menus_) {
    titles.push_back(m.title);
    m.column = column;
    column += 1 + static_cast<int>(m.title.size());  // a blank, then the title
    m.entryHotkeys = Hotkeys(m.entries);
  }
  const std::vector<char> keys = Hotkeys(titles);
  for (size_t i = 0; i < menus_.size(); ++i) menus_[i].hotkey = keys[i];
}

void MenuBar::DrawItem(Screen& s, int col, int row, const std::string& text, char hotkey, bool lit) const {
  s.Write(col, row, text, lit ? s.colors.highlight : s.colors.normal);
  if (lit || !hotkey) return;
  const size_t at = text.find(hotkey);
  if (at != std::string::npos) s.Write(col + static_cast<int>(at), row, std::string(1, hotkey), s.colors.hotkey);
}

void MenuBar::DrawBar(Screen& s) const {
  s.Fill(1, kBarRow, Screen::kColumns, ' ', s.colors.normal);
  for (int m = 1; m <= MenuCount(); ++m)
    DrawItem(s, TitleColumn(m), kBarRow, " " + Title(m), TitleHotkey(m), m == menu_);
}

Rect MenuBar::MenuRect(int menu) const {
  size_t width = 0;
  for (const std::string& e : MenuAt(menu).entries) width = std::max(width, e.size());
  // Moves a wide menu left so that its right edge stays on the screen: at the limit left + width +
  // 3 is exactly kColumns. The extra columns are the frame and a blank on each side.
  const int left = std::min(TitleColumn(menu), Screen::kColumns - static_cast<int>(width) - 3);
  return Rect{left, kBarRow + 1, left + static_cast<int>(width) + 3, kBarRow + 2 + EntryCount(menu)};
}

void MenuBar::DrawEntries(Screen& s) const {
  const Rect r = MenuRect(menu_);
  for (int e = 1; e <= EntryCount(menu_); ++e)
    DrawItem(s, r.left + 1, r.top + e, " " + Entry(menu_, e) + " ", EntryHotkey(menu_, e), e == entry_);
}

void MenuBar::OpenMenu(Screen& s) const {
  s.OpenWindow(MenuRect(menu_));
  DrawEntries(s);
}

MenuBar::Choice MenuBar::Run(Screen& s) {
  if (menus_.empty()) return {};
  auto close = [&] {
    if (open_) s.CloseWindow();
    open_ = false;
  };
  auto open = [&](int menu, int entry) {
    close();
    menu_ = menu;
    // The upper bound is at least 1, since std::clamp needs a range that is not reversed; an empty
    // menu is lit but not opened.
    entry_ = std::clamp(entry, 1, std::max(EntryCount(menu), 1));
    DrawBar(s);
    if (EntryCount(menu_) > 0) {
      OpenMenu(s);
      open_ = true;
    }
  };
  // A choice closes the menu; the next run opens it again on the same entry.
  auto choose = [&](int entry) {
    entry_ = entry;
    close();
    open_ = true;
    return Choice{menu_, entry_};
  };
  const int count = MenuCount();
  // Adding count keeps the remainder from going negative: with 5 menus, left of 1 is (0 - 1 + 5) %
  // 5 + 1 = 5.
  auto neighbour = [&](int menu, int step) { return (menu - 1 + step + count) % count + 1; };

  DrawBar(s);
  if (open_) {
    // No menu window is open yet, so the flag is cleared first; otherwise open would close a
    // window that this run never opened.
    open_ = false;
    open(menu_, entry_);
  }
  for (;;) {
    if (onHighlight) onHighlight(menu_, open_ ? entry_ : 0);
    int key = s.ReadKey();
    if (key == kKeyMouse) {
      const MousePoint m = s.LastMouse();
      const Rect r = open_ ? MenuRect(menu_) : Rect{};
      if (m.row == kBarRow) {
        // From the right, the first title that starts at or before the mouse is the one hit.
        for (int i = count; i >= 1; --i) {
          if (m.col < TitleColumn(i)) continue;
          if (m.col <= TitleColumn(i) + static_cast<int>(Title(i).size())) {
            if (open_ && i == menu_) close();
            else open(i, 1);
          }
          break;
        }
      } else if (open_ && m.row > r.top && m.row < r.bottom && m.col > r.left && m.col < r.right) {
        // Row top + 1 holds entry 1; the frame itself was excluded above.
        return choose(m.row - r.top);
      } else if (open_) {
        close();
      }
      continue;
    }
    if (!open_) {
      switch (key) {
        case kKeyEsc: return Choice{};
        case kKeyLeft: menu_ = neighbour(menu_, -1); DrawBar(s); continue;
        case kKeyRight: menu_ = neighbour(menu_, 1); DrawBar(s); continue;
        case kKeyHome: menu_ = 1; DrawBar(s); continue;
        case kKeyEnd: menu_ = count; DrawBar(s); continue;
        case kKeyEnter: case kKeyDown: open(menu_, 1); continue;
        default: break;
      }
      key = UpperKey(key);
      for (int i = 1; i <= count; ++i) {
        // An item without a hotkey has 0, which must match no key.
        if (key != 0 && key == TitleHotkey(i)) {
          open(i, 1);
          break;
        }
      }
      continue;
    }
    const int entries = EntryCount(menu_);
    switch (key) {
      case kKeyEsc: close(); continue;
      case kKeyUp: entry_ = entry_ == 1 ? entries : entry_ - 1; DrawEntries(s); continue;
      case kKeyDown: entry_ = entry_ == entries ? 1 : entry_ + 1; DrawEntries(s); continue;
      case kKeyHome: entry_ = 1; DrawEntries(s); continue;
      case kKeyEnd: entry_ = entries; DrawEntries(s); continue;
      case kKeyLeft: open(neighbour(menu_, -1), 1); continue;
      case kKeyRight: open(neighbour(menu_, 1), 1); continue;
      case kKeyEnter: return choose(entry_);
      default: break;
    }
    key = UpperKey(key);
    for (int e = 1; e <= entries; ++e) {
      if (key != 0 && key == EntryHotkey(menu_, e)) return choose(e);
    }
  }
}

}  // namespace olvex
