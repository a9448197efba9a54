// PickList of the screen kit: a list of lines shown a page at a time in a window area,
// with a highlighted current line, paging and wrapping, and in tag or choose mode a mark
// (character 254) on tagged lines. Positions can be pushed and popped, so that a chooser
// opened from a list returns to the same page and line.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "setup/screen.h"

namespace olvex {

struct PickLine {
  std::string text;  // up to 80 characters
  bool tagged = false;
  int64_t ref = 0;   // the record the line stands for, or a plain number
};

class PickList {
 public:
  Rect area;                // where the page is shown
  bool waitForKey = true;   // off: the list is only drawn
  bool tagMode = false;     // Space tags and untags, the run goes on
  bool chooseMode = false;  // Space tags and ends the run

  PickList() = default;
  explicit PickList(const Rect& r) : area(r) {}

  // Removes the lines; the page and the position on it are kept for the next lines.
  void Clear() { lines_.clear(); }
  void Add(std::string text, int64_t ref = 0, bool tagged = false);
  std::vector<PickLine>& Lines() { return lines_; }
  const std::vector<PickLine>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }

  // Draws the page and, with wait-for-key, reads keys until one ends the run; returns it.
  int Run(Screen& screen);

  // Index of the current line, -1 for an empty list.
  int Current() const;
  const PickLine* CurrentLine() const;
  // Makes a line current, keeping it on the page (the page moves as little as it must).
  void SetCurrent(int index);
  // Position of the current line on its page, 0 = top row.
  int RowOnPage() const { return row_; }
  int FirstShown() const { return first_; }
  int LastKey() const { return lastKey_; }

  void PushPosition();
  void PopPosition();

 private:
  int PageHeight() const { return std::max(area.Height(), 1); }
  void Normalize();
  void Move(int key);
  void Draw(Screen& screen) const;

  std::vector<PickLine> lines_;
  int first_ = 0;  // line shown first on the page
  int row_ = 0;    // position of the current line on the page
  int lastKey_ = 0;
  struct Position {
    int first, row;
  };
  std::vector<Position> stack_;
};

}  // namespace olvex
