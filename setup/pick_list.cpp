// PickList.
#include "setup/pick_list.h"

#include <algorithm>

#include "config/types.h"

namespace olvex {
namespace {

// Keeps a highlighted line and a page over a list of lines, and turns keys and clicks into
// movement, tags or the end of a run. The position is held as the first line shown plus a row on
// the page, and their sum is the current line. Lines may be replaced between runs without touching
// that position, so Run brings it back into range before each drawing.
constexpr size_t kMaxPositions = 10;

}  // namespace

void PickList::Add(std::string text, int64_t ref, bool tagged) {
  lines_.push_back(PickLine{Cut(text, 80), tagged, ref});
}

// Lines may have been removed since the position was set: at index 4 with only four lines left,
// the answer is 3.
int PickList::Current() const {
  if (lines_.empty()) return -1;
  return std::min(first_ + row_, static_cast<int>(lines_.size()) - 1);
}

// The pointer leads into the line vector, so it holds only until lines are added or cleared.
const PickLine* PickList::CurrentLine() const {
  const int c = Current();
  return c < 0 ? nullptr : &lines_[static_cast<size_t>(c)];
}

void PickList::Normalize() {
  const int n = static_cast<int>(lines_.size());
  const int h = PageHeight();
  if (n == 0) {
    first_ = row_ = 0;
    return;
  }
  int current = std::clamp(first_ + row_, 0, n - 1);
  first_ = std::clamp(first_, 0, n - 1);
  if (current < first_) first_ = current;
  if (current >= first_ + h) first_ = current - h + 1;
  row_ = current - first_;
}

void PickList::SetCurrent(int index) {
  const int n = static_cast<int>(lines_.size());
  if (n == 0) return;
  index = std::clamp(index, 0, n - 1);
  if (index < first_) first_ = index;
  if (index >= first_ + PageHeight()) first_ = index - PageHeight() + 1;
  row_ = index - first_;
}

// Expects a position in range, which Run ensures by calling Normalize first.
void PickList::Move(int key) {
  const int n = static_cast<int>(lines_.size());
  const int h = PageHeight();
  if (n == 0) return;
  int current = first_ + row_;
  const int lastPage = std::max(0, n - h);
  switch (key) {
    case kKeyHome:
      current = first_ = 0;
      break;
    case kKeyEnd:
      current = n - 1;
      first_ = lastPage;
      break;
    case kKeyUp:
      if (current == 0) {  // wraps to the last line, shown as the last row of a page
        current = n - 1;
        first_ = lastPage;
      } else {
        --current;
      }
      break;
    case kKeyDown:
      if (current == n - 1) {  // wraps to the first line and the first page
        current = first_ = 0;
      } else {
        ++current;
      }
      break;
    case kKeyPgUp:
      current = std::max(current - h, 0);
      first_ = std::max(first_ - h, 0);
      break;
    case kKeyPgDn:
      current = std::min(current + h, n - 1);
      first_ = std::min(first_ + h, lastPage);
      break;
    default:
      return;
  }
  // Single steps change only the current line; the page scrolls here when the line leaves it.
  if (current < first_) first_ = current;
  if (current >= first_ + h) first_ = current - h + 1;
  row_ = current - first_;
}

void PickList::Draw(Screen& s) const {
  const int width = area.Width();
  const int current = Current();
  for (int r = 0; r < PageHeight(); ++r) {
    const int index = first_ + r;
    std::string text;
    Attr attr = s.colors.normal;
    if (index < static_cast<int>(lines_.size())) {
      const PickLine& line = lines_[static_cast<size_t>(index)];
      // The mark takes the first column of the area, leaving one less for the text.
      if (tagMode || chooseMode) text += line.tagged ? static_cast<char>(cp437::kSmallSquare) : ' ';
      text += line.text;
      if (index == current) attr = s.colors.highlight;
    }
    // Cuts long text and fills short rows, including those past the last line, so nothing of an
    // earlier page remains.
    text.resize(static_cast<size_t>(width), ' ');
    s.Write(area.left, area.top + r, text, attr);
  }
}

int PickList::Run(Screen& s) {
  for (;;) {
    Normalize();
    Draw(s);
    if (!waitForKey) return lastKey_;
    int key = s.ReadKey();
    if (key == kKeyMouse) {
      // A click on a line makes it current; a click on the current line chooses it.
      const MousePoint m = s.LastMouse();
      const int index = first_ + (m.row - area.top);
      // The area test also rejects clicks above the page, for which index may be negative.
      if (!area.Contains(m.col, m.row) || index >= static_cast<int>(lines_.size())) continue;
      if (index != Current()) {
        row_ = m.row - area.top;
        continue;
      }
      key = kKeyEnter;
    }
    switch (key) {
      case kKeyHome: case kKeyEnd: case kKeyUp: case kKeyDown: case kKeyPgUp: case kKeyPgDn:
        Move(key);
        continue;
      case kKeySpace:
        if ((tagMode || chooseMode) && !lines_.empty()) {
          PickLine& line = lines_[static_cast<size_t>(Current())];
          line.tagged = !line.tagged;
        }
        // Leaves the switch, so Space ends the run and is returned; in tag mode the loop goes on.
        if (chooseMode) break;
        continue;
      default:
        break;
    }
    lastKey_ = key;
    Normalize();
    Draw(s);
    return key;
  }
}

void PickList::PushPosition() {
  if (stack_.size() < kMaxPositions) stack_.push_back(Position{first_, row_});
}

// The restored position may lie past the end of a list that has shrunk; the next Run corrects it.
void PickList::PopPosition() {
  if (stack_.empty()) return;
  first_ = stack_.back().first;
  row_ = stack_.back().row;
  stack_.pop_back();
}

}  // namespace olvex
