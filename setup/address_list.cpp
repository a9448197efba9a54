// The short address list.
#include "setup/address_list.h"

#include "config/address.h"

namespace olvex {

// Turns node addresses into compact list text and assigns the pieces screen positions.
// ShortAddress keeps its state in previous, so calls must follow the written order. Repeating an
// address that has no point part yields an empty string.
std::string ShortAddress(const NetAddress& a, NetAddress& previous) {
  std::string text = AddressText(a, true);
  if (a.zone == previous.zone) {
    text.erase(0, text.find(':') + 1);
    if (a.net == previous.net) {
      text.erase(0, text.find('/') + 1);
      if (a.node == previous.node) {
        const size_t dot = text.find('.');
        text = dot == std::string::npos ? std::string() : text.substr(dot);
      }
    }
  }
  previous = a;
  return text;
}

std::string AccessMark(uint8_t access) {
  if ((access & 3) == 0) return {};
  std::string mark = "(";
  if (access & 1) mark += 'R';
  if (access & 2) mark += 'S';
  return mark + ")";
}

AddressRows PlaceAddressList(const std::vector<std::string>& parts, int firstColumn, int nextColumn,
                             int lastColumn, int firstRow, int lastRow) {
  AddressRows rows;
  int col = firstColumn, row = firstRow;
  bool rowUsed = false;  // the first part of a row goes there, whatever its width
  for (const std::string& part : parts) {
    const int width = static_cast<int>(part.size());
    // A part ends at col + width - 1: with lastColumn 77, eight characters at column 70 still fit
    // and nine wrap.
    if (rowUsed && col + width - 1 > lastColumn) {
      col = nextColumn;
      ++row;
      rowUsed = false;
    }
    // Tested after the wrap, so more is set when a part is left over, not when the last row is
    // merely full.
    if (row > lastRow) {
      rows.more = true;
      break;
    }
    rows.parts.push_back({col, row, part});
    col += width + 1;
    rowUsed = true;
  }
  return rows;
}

}  // namespace olvex
