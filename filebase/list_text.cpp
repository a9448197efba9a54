// FILES.BBS text: parsing and writing back byte for byte, the insert and removal rules, and
// the indexed list that applies the same rules without walking the list.
#include "filebase/list_text.h"

#include <algorithm>
#include <limits>
#include <list>
#include <map>
#include <unordered_map>

#include "config/text.h"

namespace olvex {

namespace {

// A text without the DOS end-of-file marks (Ctrl-Z) at its very end.
std::string_view WithoutEofMarks(std::string_view bytes) {
  size_t stop = bytes.size();
  while (stop > 0 && bytes[stop - 1] == '\x1A') --stop;
  return bytes.substr(0, stop);
}

// The line of text that starts at i (CR LF, LF or CR line ends); end receives its line end
// ("" for a last line without one) and i moves past it.
std::string_view NextLine(std::string_view text, size_t& i, std::string_view& end) {
  size_t j = i;
  while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
  std::string_view line = text.substr(i, j - i);
  size_t n = 0;
  if (j < text.size()) n = (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? 2 : 1;
  end = text.substr(j, n);
  i = j + n;
  return line;
}

// Whether text begins with upper (upper case) when its a..z are upper-cased; nothing is
// copied, as the inserts and removals of a long list look at every line.
bool StartsWithUpper(std::string_view text, std::string_view upper) {
  if (text.size() < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i)
    if (AsciiUpper(text[i]) != upper[i]) return false;
  return true;
}

// The group key: the upper-cased name up to its first "." or digit.
std::string GroupKey(std::string_view name) {
  std::string up = UpperCase(name);
  return up.substr(0, up.find_first_of(".0123456789"));
}

// The number of name columns of a list line: the 12 of the layout, or the whole first word
// of a longer name.
size_t NameColumns(std::string_view text) {
  return std::max(kListNameField, std::min(text.find(' '), text.size()));
}

// Whether a list line belongs to the group: its name columns begin with the key.
bool InGroup(std::string_view text, std::string_view key) {
  return key.size() <= NameColumns(text) && StartsWithUpper(text, key);
}

// Appends the lines to out as SerializeList writes them: a last line without line end gets
// one only when something follows it.
template <typename Lines>
std::string Serialized(const Lines& lines, const std::string& lineEnd, const std::string& tail) {
  std::string out;
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    out += it->text;
    if (!it->end.empty()) out += it->end;
    else if (std::next(it) != lines.end()) out += lineEnd;
  }
  return out + tail;
}

}  // namespace

ListText ParseList(std::string_view bytes) {
  ListText list;
  const std::string_view text = WithoutEofMarks(bytes);
  list.tail = std::string(bytes.substr(text.size()));
  bool endSeen = false;
  size_t i = 0;
  while (i < text.size()) {
    std::string_view end;
    ListLine line;
    line.text = std::string(NextLine(text, i, end));
    line.end = std::string(end);
    if (!end.empty() && !endSeen) {
      list.lineEnd = line.end;
      endSeen = true;
    }
    list.lines.push_back(std::move(line));
  }
  return list;
}

std::string SerializeList(const ListText& list) { return Serialized(list.lines, list.lineEnd, list.tail); }

bool LineOfFile(std::string_view text, std::string_view upName) {
  if (IsContinuation(text)) return false;
  const size_t n = upName.size();
  return StartsWithUpper(text, upName) && (text.size() == n || text[n] == ' ');
}

bool InsertIntoList(ListText& list, std::string_view name, std::string line) {
  const std::string key = GroupKey(name);
  const std::string upName = UpperCase(name);
  // The group: the first line whose name columns begin with the key and the lines directly
  // after it that do too, with the "+" continuation lines that belong to them.
  size_t insertAt = list.lines.size();
  for (size_t i = 0; i < list.lines.size(); ++i) {
    if (IsContinuation(list.lines[i].text) || !InGroup(list.lines[i].text, key)) continue;
    size_t j = i;
    bool present = false;
    while (j < list.lines.size()) {
      const std::string& t = list.lines[j].text;
      if (j > i && IsContinuation(t)) {
        ++j;
        continue;
      }
      if (IsContinuation(t) || !InGroup(t, key)) break;
      if (LineOfFile(t, upName)) present = true;
      ++j;
    }
    if (present) return false;
    insertAt = j;
    break;
  }
  // The new line ends as the list's lines do (CR LF in a new list); a last line that had no
  // line end gets one before it.
  list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                    ListLine{std::move(line), list.lineEnd});
  return true;
}

bool RemoveFromList(ListText& list, std::string_view fileName) {
  const std::string upName = UpperCase(fileName);
  std::vector<ListLine>& lines = list.lines;
  size_t kept = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!LineOfFile(lines[i].text, upName)) {
      if (kept != i) lines[kept] = std::move(lines[i]);
      ++kept;
      continue;
    }
    while (i + 1 < lines.size() && IsContinuation(lines[i + 1].text)) ++i;
  }
  const bool removed = kept != lines.size();
  lines.resize(kept);
  return removed;
}

// ---- the indexed list --------------------------------------------------------------------

// A file line (any line that is not a "+" line); the lines between it and the next file
// line are its continuation lines. Labels grow in list order, so that two file lines are
// compared by position without counting lines.
struct IndexedList::Entry {
  std::list<ListLine>::iterator line;
  uint64_t label = 0;
};

struct IndexedList::State {
  using EntryIt = std::list<Entry>::iterator;
  // A group looked for: its first and last file line, or none in the list.
  struct Group {
    bool any = false;
    EntryIt first, last;
  };
  static constexpr uint64_t kGap = uint64_t{1} << 32;   // between labels when labelled anew
  static constexpr uint64_t kStep = uint64_t{1} << 16;  // a label taken between two

  std::list<ListLine> lines;
  std::list<Entry> entries;  // the file lines, in list order
  std::string tail, lineEnd;
  // File lines by their upper-cased name columns up to the first "." or digit, each key's
  // in list order: the lines of a group are those whose key here begins with the group key.
  std::map<std::string, std::vector<EntryIt>, std::less<>> byPrefix;
  // File lines by a hash of the upper-cased first word of their line: where a file's line
  // can be.
  std::unordered_multimap<uint64_t, EntryIt> byWord;
  std::unordered_map<std::string, Group> groups;  // by group key

  static std::string PrefixKey(std::string_view text) {
    const std::string columns = UpperCase(text.substr(0, std::min(NameColumns(text), text.size())));
    return columns.substr(0, columns.find_first_of(".0123456789"));
  }
  // FNV-1a of the upper-cased first word.
  static uint64_t WordHash(std::string_view text) {
    uint64_t h = 14695981039346656037u;
    for (size_t i = 0; i < text.size() && text[i] != ' '; ++i)
      h = (h ^ static_cast<uint8_t>(AsciiUpper(text[i]))) * 1099511628211u;
    return h;
  }
  static bool Begins(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
  }
  static bool ByLabel(EntryIt a, EntryIt b) { return a->label < b->label; }
  bool HasPrevious(EntryIt e) const { return e != entries.begin(); }

  void Index(EntryIt e) {
    std::vector<EntryIt>& v = byPrefix[PrefixKey(e->line->text)];
    if (v.empty() || v.back()->label < e->label) v.push_back(e);  // as when the list is read
    else v.insert(std::upper_bound(v.begin(), v.end(), e, ByLabel), e);
    byWord.emplace(WordHash(e->line->text), e);
  }
  void Unindex(EntryIt e) {
    const auto p = byPrefix.find(PrefixKey(e->line->text));
    std::vector<EntryIt>& v = p->second;
    v.erase(std::lower_bound(v.begin(), v.end(), e, ByLabel));
    if (v.empty()) byPrefix.erase(p);
    const auto [from, to] = byWord.equal_range(WordHash(e->line->text));
    for (auto it = from; it != to; ++it)
      if (it->second == e) {
        byWord.erase(it);
        break;
      }
  }

  // A new file line for the line at it, put into the file lines before `before`.
  EntryIt AddEntry(std::list<ListLine>::iterator it, EntryIt before) {
    const EntryIt x = entries.insert(before, Entry{it, 0});
    Label(x);
    Index(x);
    return x;
  }

  // A label between the neighbours' labels, all labelled anew when there is no room.
  void Label(EntryIt x) {
    for (int pass = 0; pass < 2; ++pass) {
      const uint64_t low = HasPrevious(x) ? std::prev(x)->label : 0;
      const EntryIt next = std::next(x);
      if (next == entries.end()) {
        if (low <= std::numeric_limits<uint64_t>::max() - kGap) {
          x->label = low + kGap;
          return;
        }
      } else if (next->label - low >= 2) {
        x->label = low + std::min((next->label - low) / 2, kStep);
        return;
      }
      Relabel();
    }
  }
  void Relabel() {
    uint64_t label = 0;
    for (Entry& e : entries) e.label = label += kGap;
  }

  Group& GroupOf(const std::string& key) {
    const auto known = groups.find(key);
    if (known != groups.end()) return known->second;
    Group g;
    for (auto it = byPrefix.lower_bound(key); it != byPrefix.end() && Begins(it->first, key); ++it) {
      const EntryIt first = it->second.front();
      if (!g.any || first->label < g.first->label) g.first = first;
      g.any = true;
    }
    if (g.any) {
      g.last = g.first;
      for (EntryIt n = std::next(g.last); n != entries.end() && InGroup(n->line->text, key); ++n) g.last = n;
    }
    return groups.emplace(key, g).first->second;
  }

  // The groups after file line x came in.
  void Inserted(EntryIt x) {
    const bool hasPrevious = HasPrevious(x);
    const EntryIt previous = hasPrevious ? std::prev(x) : entries.end();
    const EntryIt next = std::next(x);
    for (auto& [key, g] : groups) {
      const bool member = InGroup(x->line->text, key);
      if (!g.any) {
        if (member) g = {true, x, x};
      } else if (x->label < g.first->label) {
        if (member) g = {true, x, next == g.first ? g.last : x};
      } else if (x->label > g.last->label) {
        if (member && hasPrevious && previous == g.last) g.last = x;
      } else if (!member) {
        g.last = previous;  // the group ends before the line that came between
      }
    }
  }

  // The groups before file line x goes; a group that cannot be told from its neighbours
  // is looked for again at its next use.
  void Removing(EntryIt x) {
    const bool hasPrevious = HasPrevious(x);
    const EntryIt previous = hasPrevious ? std::prev(x) : entries.end();
    const EntryIt next = std::next(x);
    for (auto it = groups.begin(); it != groups.end();) {
      Group& g = it->second;
      bool forget = false;
      if (!g.any) {
      } else if (x == g.first && x == g.last) {
        forget = true;  // the next line of the group may be anywhere further on
      } else if (x == g.first) {
        g.first = next;
      } else if (x == g.last) {
        g.last = previous;
      } else if (x->label > g.last->label && hasPrevious && previous == g.last && next != entries.end() &&
                 InGroup(next->line->text, it->first)) {
        forget = true;  // the group grows by the lines after the one that goes
      }
      it = forget ? groups.erase(it) : std::next(it);
    }
  }

  // The file lines whose line is the line of upName.
  std::vector<EntryIt> LinesOf(const std::string& upName) {
    std::vector<EntryIt> found;
    const auto [from, to] = byWord.equal_range(WordHash(upName));
    for (auto it = from; it != to; ++it)
      if (LineOfFile(it->second->line->text, upName)) found.push_back(it->second);
    return found;
  }
};

IndexedList::IndexedList(std::string_view bytes, size_t plainChanges)
    : plain_(ParseList(bytes)), plainLeft_(plainChanges) {}

IndexedList::~IndexedList() = default;
IndexedList::IndexedList(IndexedList&&) noexcept = default;
IndexedList& IndexedList::operator=(IndexedList&&) noexcept = default;

bool IndexedList::Indexed() {
  if (s_) return true;
  if (plainLeft_ > 0) {
    --plainLeft_;
    return false;
  }
  s_ = std::make_unique<State>();
  s_->tail = std::move(plain_.tail);
  s_->lineEnd = std::move(plain_.lineEnd);
  s_->byWord.reserve(plain_.lines.size());
  for (ListLine& l : plain_.lines) {
    const auto it = s_->lines.insert(s_->lines.end(), std::move(l));
    if (!IsContinuation(it->text)) s_->AddEntry(it, s_->entries.end());
  }
  plain_ = ListText{};
  return true;
}

bool IndexedList::Insert(std::string_view name, std::string line) {
  if (!Indexed()) return InsertIntoList(plain_, name, std::move(line));
  State& s = *s_;
  const std::string upName = UpperCase(name);
  const State::Group& g = s.GroupOf(GroupKey(name));
  State::EntryIt before = s.entries.end();
  if (g.any) {
    for (const State::EntryIt e : s.LinesOf(upName))
      if (e->label >= g.first->label && e->label <= g.last->label) return false;
    before = std::next(g.last);
  }
  const auto at = s.lines.insert(before == s.entries.end() ? s.lines.end() : before->line,
                                 ListLine{std::move(line), s.lineEnd});
  // A "+" line joins the file line above it.
  if (!IsContinuation(at->text)) s.Inserted(s.AddEntry(at, before));
  return true;
}

bool IndexedList::Remove(std::string_view fileName) {
  if (!Indexed()) return RemoveFromList(plain_, fileName);
  State& s = *s_;
  const std::string upName = UpperCase(fileName);
  const std::vector<State::EntryIt> gone = s.LinesOf(upName);
  for (const State::EntryIt e : gone) {
    s.Removing(e);
    s.Unindex(e);
    const State::EntryIt next = std::next(e);
    s.lines.erase(e->line, next == s.entries.end() ? s.lines.end() : next->line);
    s.entries.erase(e);
  }
  return !gone.empty();
}

std::string IndexedList::Serialize() const {
  return s_ ? Serialized(s_->lines, s_->lineEnd, s_->tail) : SerializeList(plain_);
}

}  // namespace olvex
