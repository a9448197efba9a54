// The short address list of the editors, the hatch dialog and the export: the addresses of
// a node list one after the other, each shortened against the one written before it.
//
//   NetAddress previous{};
//   for (const AreaNodeEntry& e : area.nodes)
//     text += ShortAddress(e.address, previous) + AccessMark(e.access) + " ";
//
// 2:280/1, 2:280/5, 2:281/3 and 2:281/3.1 are written "2:280/1 5 281/3 .1".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config/types.h"

namespace olvex {

// The address text shortened against previous, which then becomes this address: an equal
// zone drops the zone and ":", an equal net too drops the net and "/", an equal node too
// leaves only the point part ("." and the point, nothing for point 0).
std::string ShortAddress(const NetAddress& address, NetAddress& previous);

// "(" + "R" for Receive + "S" for Send + ")", or nothing when neither is set.
std::string AccessMark(uint8_t access);

// Where the parts of a short address list go on a screen: one row after the other from
// (firstColumn, firstRow), each part followed by a blank; a part that would end past
// lastColumn starts the next row at nextColumn. Parts that do not fit up to lastRow are left
// out and `more` is set.
struct PlacedText {
  int col, row;
  std::string text;
};
struct AddressRows {
  std::vector<PlacedText> parts;
  bool more = false;
};
AddressRows PlaceAddressList(const std::vector<std::string>& parts, int firstColumn, int nextColumn,
                             int lastColumn, int firstRow, int lastRow);

}  // namespace olvex
