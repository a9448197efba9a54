// The short address list: shortening against the address before, access marks, and how a
// list is laid out on screen rows.
#include <gtest/gtest.h>

#include "databases/records.h"
#include "setup/address_list.h"

namespace olvex::test {
namespace {

std::string ShortList(const std::vector<NetAddress>& list) {
  std::string text;
  NetAddress previous{};
  for (const NetAddress& a : list) text += ShortAddress(a, previous) + " ";
  return text;
}

TEST(ShortAddressTest, EachAddressDropsWhatItSharesWithTheOneBefore) {
  EXPECT_EQ(ShortList({{2, 280, 1, 0}, {2, 280, 5, 0}, {2, 281, 3, 0}, {2, 281, 3, 1}}), "2:280/1 5 281/3 .1 ");
  // Another zone is written whole; an equal net with another zone is not shortened; the same
  // node twice leaves nothing of the second.
  EXPECT_EQ(ShortList({{2, 280, 1, 0}, {1, 280, 1, 0}, {1, 280, 1, 0}, {1, 280, 1, 2}, {1, 280, 2, 2}}),
            "2:280/1 1:280/1  .2 2.2 ");
}

TEST(ShortAddressTest, AccessMarks) {
  EXPECT_EQ(AccessMark(0), "");
  EXPECT_EQ(AccessMark(kAccessReceive), "(R)");
  EXPECT_EQ(AccessMark(kAccessSend), "(S)");
  EXPECT_EQ(AccessMark(kAccessReceive | kAccessSend), "(RS)");
}

// Rows from column 21 (continuations from 18) up to column 60, rows 13 to 16.
TEST(ShortAddressTest, PartsWrapAtTheLastColumnAndStopAfterTheLastRow) {
  const std::vector<std::string> parts(12, std::string(9, 'x'));  // 10 columns with the blank
  const AddressRows rows = PlaceAddressList(parts, 21, 18, 60, 13, 16);
  ASSERT_EQ(rows.parts.size(), 12u);
  EXPECT_FALSE(rows.more);
  // 21, 31, 41, 51 (ends at 59) on row 13; 18 .. 48 on the next rows.
  EXPECT_EQ(rows.parts[3].col, 51);
  EXPECT_EQ(rows.parts[3].row, 13);
  EXPECT_EQ(rows.parts[4].col, 18);
  EXPECT_EQ(rows.parts[4].row, 14);
  EXPECT_EQ(rows.parts[8].row, 15);
  EXPECT_EQ(rows.parts[8].col, 18);

  const AddressRows full = PlaceAddressList(std::vector<std::string>(20, std::string(9, 'x')), 21, 18, 60, 13, 16);
  EXPECT_TRUE(full.more);
  ASSERT_EQ(full.parts.size(), 16u);
  EXPECT_EQ(full.parts.back().row, 16);
}

}  // namespace
}  // namespace olvex::test
