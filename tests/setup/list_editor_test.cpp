// Pieces of the list editors: the sort that puts equal keys in reverse order, where the
// current line goes after a delete, the move of F2.
#include "setup/list_editor.h"

#include "kit_fixture.h"

namespace olvex::test {
namespace {

TEST(SortInFront, EqualKeysEndUpInReverseOfTheirOrder) {
  std::vector<std::pair<std::string, int>> v = {{"b", 1}, {"a", 2}, {"c", 3}, {"a", 4}, {"b", 5}, {"a", 6}};
  SortInFront(v, [](const auto& p) { return p.first; });
  EXPECT_EQ(v, (std::vector<std::pair<std::string, int>>{{"a", 6}, {"a", 4}, {"a", 2}, {"b", 5}, {"b", 1}, {"c", 3}}));
  std::vector<std::pair<std::string, int>> bytes = {{"\xE9", 1}, {"z", 2}};  // bytes compare unsigned
  SortInFront(bytes, [](const auto& p) { return p.first; });
  EXPECT_EQ(bytes[0].second, 2);
}

TEST(RemoveCurrent, MovesUpFromTheBottomRowOfThePageOnly) {
  struct Case {
    int records, current, wantCurrent;
  } cases[] = {
      {10, 2, 2},  // middle of the page: the next record takes its place
      {10, 3, 2},  // bottom row of a page of four: one up
      {3, 2, 1},   // the last record: the one before it
      {1, 0, -1},  // the only record: an empty list
  };
  for (const Case& c : cases) {
    std::vector<int> records(static_cast<size_t>(c.records));
    PickList list(Rect{1, 1, 10, 4});
    for (int i = 0; i < c.records; ++i) list.Add(std::to_string(i));
    list.SetCurrent(c.current);
    RemoveCurrent(records, list);
    list.Clear();
    for (size_t i = 0; i < records.size(); ++i) list.Add(std::to_string(i));
    EXPECT_EQ(records.size(), static_cast<size_t>(c.records - 1));
    EXPECT_EQ(list.Current(), c.wantCurrent) << c.records << " " << c.current;
  }
}

using MoveRecordTest = KitTest;

TEST_F(MoveRecordTest, CarriesTheCurrentRecordAndStopsAtTheEnds) {
  std::vector<std::string> records = {"a", "b", "c"};
  PickList list(Rect{1, 5, 10, 6});
  auto draw = [&](PickList& l) {
    l.Clear();
    for (const std::string& r : records) l.Add(r);
  };
  draw(list);
  Keys({kKeyUp, kKeyDown, kKeyDown, kKeyDown, 'x', kKeyEnter});  // Up at the top changes nothing
  MoveRecord(screen, records, list, draw);
  EXPECT_EQ(records, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(list.Current(), 2);
  EXPECT_EQ(TrimmedRow(6), "a");  // the page followed the record
  EXPECT_EQ(TrimmedRow(25), "Move to desired position and press ENTER");
}

}  // namespace
}  // namespace olvex::test
