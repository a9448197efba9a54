// FILES.BBS lists as text: lines with their own line ends, the file and group rules of an
// insert or removal, and an indexed copy of a list for a function that changes it file by
// file. Inside the file-base library; the tests use it too.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace olvex {

constexpr size_t kListNameField = 12;  // FILES.BBS name columns

struct ListLine {
  std::string text;
  std::string end;  // "\r\n", "\n", "\r" or "" (last line without line end)
};

// A list file split into lines with their own line ends, so that lines that are not touched
// are written back byte for byte.
struct ListText {
  std::vector<ListLine> lines;
  std::string tail;             // DOS end-of-file marks (Ctrl-Z) that stay at the very end
  std::string lineEnd = "\r\n";  // the line end the list uses; CR LF for a new list
};

ListText ParseList(std::string_view bytes);
std::string SerializeList(const ListText& list);

// A "+" line continues the description of the file line above it.
inline bool IsContinuation(std::string_view text) { return !text.empty() && text[0] == '+'; }

// Whether a list line is the line of a file (upName upper-cased): its name field (its first
// word) equals the name. A name with a blank in it (possible on Linux) cannot be told by its
// first word; its line begins with the name followed by a blank or the end of the line.
bool LineOfFile(std::string_view text, std::string_view upName);

// Puts line, the list line of the file name, into the list after the lines of the file's
// group (or at the end); false when the group has the file's line already. The group: the
// first line whose name columns begin with the group key (the upper-cased name up to its
// first "." or digit) and the lines directly after it that do too, with the "+" lines that
// belong to them.
bool InsertIntoList(ListText& list, std::string_view name, std::string line);

// Takes every line of the file and their continuation lines out of the list; false when it
// had none. Lines move down in place only past a removed one.
bool RemoveFromList(ListText& list, std::string_view fileName);

// A list that many files go into or out of, one at a time: Insert and Remove do what
// InsertIntoList and RemoveFromList do to a ListText, to the byte, without walking the list.
// The file lines are indexed by the first word of their line and by their name columns up
// to the first "." or digit (the part a group key can be a prefix of), and each group looked
// for is remembered as its first and last file line and kept right through every change.
// The first plainChanges changes follow the plain rules: a list that few files go into is
// not worth its index (for a list of 50,000 lines, about as much as 30 plain inserts).
class IndexedList {
 public:
  static constexpr size_t kPlainChanges = 16;
  explicit IndexedList(std::string_view bytes = {}, size_t plainChanges = kPlainChanges);
  ~IndexedList();
  IndexedList(IndexedList&&) noexcept;
  IndexedList& operator=(IndexedList&&) noexcept;

  bool Insert(std::string_view name, std::string line);
  bool Remove(std::string_view fileName);
  std::string Serialize() const;

 private:
  struct Entry;
  struct State;
  // Whether the list is indexed for the change at hand: false while plain changes are left,
  // then the index is built.
  bool Indexed();
  ListText plain_;  // until the list is indexed
  size_t plainLeft_;
  std::unique_ptr<State> s_;
};

}  // namespace olvex
