// Node lists of magic files and file areas.
#include "setup/node_lists.h"

#include <optional>

#include "config/address.h"
#include "config/text.h"
#include "setup/address_list.h"
#include "setup/dialogs.h"
#include "setup/list_editor.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

// Shows and changes the node lists that magic-file and file-area records hold. The templates reach
// a cell through the small overloads for its address, mark and creation, so one body serves plain
// addresses and entries with access marks. The two editors loop over fill, run and change: the
// vector is the master copy, and the pick list is rebuilt from it each round. Pick lists are
// filled in the order of their source, and a line index is used directly as an index into that
// source. The global change asks for an action, nodes and groups, and then edits the matching
// records in place.
constexpr int kListColumn = 18, kWrapColumn = 60, kClearColumns = 70 - kListColumn + 1;
constexpr Rect kNodesWindow{57, 3, 79, 21}, kNodesList{58, 4, 78, 20};
constexpr Rect kNodeListWindow{10, 2, 32, 18}, kAreaNodeListWindow{10, 2, 36, 18};
constexpr Rect kNodeListArea{11, 3, 31, 17};
constexpr int kGlobalCountMillis = 2000;

// The address of a node-list cell, and a new cell for an address (a file area's new node
// may send into it: it is the one the files come from).
NetAddress& CellAddress(NetAddress& a) { return a; }
// The non-const form returns a reference into the entry, so a global replace overwrites the
// address alone and the access marks stay as they were.
NetAddress& CellAddress(AreaNodeEntry& e) { return e.address; }
const NetAddress& CellAddress(const NetAddress& a) { return a; }
const NetAddress& CellAddress(const AreaNodeEntry& e) { return e.address; }
// A plain address has no marks; the empty string lets the templates append the result without
// asking for the cell type.
std::string CellMark(const NetAddress&) { return {}; }
std::string CellMark(const AreaNodeEntry& e) { return AccessMark(e.access); }
void MakeCell(const NetAddress& a, NetAddress& cell) { cell = a; }
void MakeCell(const NetAddress& a, AreaNodeEntry& cell) { cell = AreaNodeEntry{a, kAccessSend}; }

}  // namespace

template <typename Cell>
std::vector<std::string> ShortAddressParts(const std::vector<Cell>& cells) {
  std::vector<std::string> parts;
  NetAddress previous;
  for (const Cell& c : cells) parts.push_back(ShortAddress(CellAddress(c), previous) + CellMark(c));
  return parts;
}
// The template body is visible in this source only, so each cell type used elsewhere needs an
// instantiation here, along with its own CellAddress and CellMark overloads.
template std::vector<std::string> ShortAddressParts(const std::vector<NetAddress>&);
template std::vector<std::string> ShortAddressParts(const std::vector<AreaNodeEntry>&);

namespace {

// Clear keeps the page and row, so refilling after a change leaves the highlight where it was.
// Line i must stand for cells[i], because EditAreaNodes indexes the entries with the current line.
template <typename Cell>
void FillNodeList(PickList& list, const std::vector<Cell>& cells) {
  list.Clear();
  for (const Cell& c : cells) list.Add(AddressText(CellAddress(c), true) + CellMark(c));
}

// Window "Nodes" with every node of the database in tag mode, tagged as the caller says;
// the tags when the list is left with Enter.
template <typename Tagged>
std::optional<std::vector<bool>> TagNodes(Screen& s, const NodeDatabase& nodes, Tagged tagged) {
  s.OpenWindow(kNodesWindow, "Nodes");
  ShowStatus(s, "Space=Tag | Enter=Take the tagged nodes | Esc=Cancel");
  PickList list(kNodesList);
  list.tagMode = true;
  // One line per record in database order, so tags[i] belongs to nodes.records[i]; the callers
  // count on that when they turn tags back into addresses.
  for (const NodeRecord& n : nodes.records) list.Add(AddressText(n.Address(), true), 0, tagged(n.Address()));
  const int key = list.Run(s);
  s.CloseWindow();
  // No value means cancelled. This differs from a vector of false tags, which is Enter with
  // nothing tagged and takes the database's nodes off the list.
  if (key != kKeyEnter) return std::nullopt;
  std::vector<bool> tags;
  for (const PickLine& line : list.Lines()) tags.push_back(line.tagged);
  return tags;
}

// Compares addresses only: an area entry counts as held whatever its access marks are.
template <typename Cell>
bool Holds(const std::vector<Cell>& cells, const NetAddress& a) {
  for (const Cell& c : cells)
    if (CellAddress(c) == a) return true;
  return false;
}

// Marks of one connected node: Up and Down between Receive and Send, Space flips.
void EditAccess(Screen& s, AreaNodeEntry& e) {
  s.OpenWindow(Rect{8, 6, 39, 12});
  s.Write(9, 7, "Node    : " + AddressText(e.address, true), s.colors.normal);
  bool send = false;
  for (;;) {
    s.Write(9, 8, "Receive :", send ? s.colors.normal : s.colors.highlight);
    s.Write(9, 9, "Send    :", send ? s.colors.highlight : s.colors.normal);
    s.Write(19, 8, YesNo(e.Receive()), s.colors.normal);
    s.Write(19, 9, YesNo(e.Send()), s.colors.normal);
    ShowStatus(s, Padded(send ? "Send Received Files to Node" : "Process Files Received from Node", 65) +
                      "Space to Toggle");
    const int key = s.ReadKey();
    if (key == kKeyEnter || key == kKeyEsc) break;
    if (key == kKeyUp || key == kKeyDown) send = !send;
    // The exclusive or flips one bit and leaves the other: with both marks set, Space on Send
    // leaves Receive alone.
    if (key == kKeySpace) e.access ^= send ? kAccessSend : kAccessReceive;
  }
  s.CloseWindow();
}

// One kind of global change over the records of the chosen groups; the number of cells
// changed.
enum class Change { kReplace, kInsert, kDelete };

// Works for a record type that has Group() and a nodes vector whose cells have the overloads
// above. The address b is read for a replacement only.
template <typename Record>
int ChangeNodes(std::vector<Record>& records, const GroupSet& groups, Change change, const NetAddress& a,
                const NetAddress& b) {
  int count = 0;
  for (Record& r : records) {
    if (!groups.Has(r.Group())) continue;
    auto& cells = r.nodes;
    if (change == Change::kReplace) {
      for (auto& c : cells)
        if (CellAddress(c) == a) {
          CellAddress(c) = b;
          ++count;
        }
    } else if (change == Change::kInsert) {
      // A record that already has the node is skipped, so no second entry arises and the count
      // covers only records that gained one.
      if (Holds(cells, a)) continue;
      cells.emplace_back();
      MakeCell(a, cells.back());
      ++count;
    } else {
      for (auto it = cells.begin(); it != cells.end(); ++it)
        if (CellAddress(*it) == a) {
          cells.erase(it);
          ++count;
          // Erasing invalidates the iterator, so the loop must end here; one entry at most is
          // removed per record.
          break;
        }
    }
  }
  return count;
}

template <typename Record>
void GlobalChange(Screen& s, const ComposeRun& run, const NodeDatabase& nodes, std::vector<Record>& records,
                  bool showCount) {
  // Each round carries out one change and returns to the key prompt. An unknown key or a missing
  // node starts the next round with the records untouched.
  for (;;) {
    ShowStatus(s, "F1=Replace | Ins=Insert system | Del=Delete system | Esc=Leave");
    const int key = s.ReadKey();
    if (key == kKeyEsc) break;
    Change change;
    std::string ask, then, done;
    if (key == kKeyF1) {
      change = Change::kReplace;
      ask = "Replace which node";
      then = " with which node";
      done = " nodes replaces";
    } else if (key == kKeyIns) {
      change = Change::kInsert;
      ask = "Add which node";
      then = " to which groups";
      done = " nodes added";
    } else if (key == kKeyDel) {
      change = Change::kDelete;
      ask = "Delete which node";
      then = " from which groups";
      done = " nodes removed";
    } else {
      continue;
    }
    ShowStatus(s, ask + " (Space=Choose | Esc=Cancel)");
    const NetAddress a = NodeChooser(s, nodes);
    // Zone 0 is NodeChooser's answer when the database has no nodes to choose from.
    if (a.zone == 0) continue;
    const std::string verb = change == Change::kReplace ? "Replace " : change == Change::kInsert ? "Add " : "Delete ";
    ShowStatus(s, verb + AddressText(a, true) + then);
    NetAddress b;
    if (change == Change::kReplace) {
      ShowStatus(s, verb + AddressText(a, true) + then + " (Space=Choose | Esc=Cancel)");
      b = NodeChooser(s, nodes);
      if (b.zone == 0) continue;
    }
    GroupSet groups;
    GroupChooser(s, run, groups, false);  // Esc leaves the set empty: nothing is touched
    ShowWorking(s);
    const int count = ChangeNodes(records, groups, change, a, b);
    if (!showCount) continue;
    ShowStatus(s, std::to_string(count) + done);
    // Shown for two seconds; a key pressed meanwhile ends the wait and is the next one.
    const int next = s.ReadKeyFor(kGlobalCountMillis);
    // The key goes back into the queue so that the ReadKey at the top of the loop takes it as the
    // next command. A wait that ran out gives kKeyNone, and there is nothing to push.
    if (next != kKeyNone && next != kKeyAltZ) s.PushKey(next);
  }
  ClearStatus(s);
}

}  // namespace

void DrawShortAddresses(Screen& s, const std::vector<std::string>& parts, int first, int last) {
  // The row after last is cleared too, or an old "more...." would remain once the list had become
  // short enough to fit. Columns 18 to 70 make 53 cells.
  for (int row = first; row <= last + 1; ++row) s.Fill(kListColumn, row, kClearColumns, ' ', s.colors.normal);
  if (parts.empty()) {
    s.Write(kListColumn, first, "None", s.colors.normal);
    return;
  }
  const AddressRows rows = PlaceAddressList(parts, kListColumn, kListColumn, kWrapColumn, first, last);
  for (const PlacedText& p : rows.parts) s.Write(p.col, p.row, p.text, s.colors.normal);
  if (rows.more) s.Write(kListColumn, last + 1, "more....", s.colors.normal);
}

// Choose mode lets Space end the run, but the tag it sets is not looked at: the result comes from
// the highlighted line, whose index is also that of the record.
NetAddress NodeChooser(Screen& s, const NodeDatabase& nodes) {
  s.OpenWindow(kNodesWindow, "Nodes");
  PickList list(kNodesList);
  list.chooseMode = true;
  for (const NodeRecord& n : nodes.records) list.Add(AddressText(n.Address(), true));
  list.Run(s);
  const int i = list.Current();
  s.CloseWindow();
  return i < 0 ? NetAddress{} : nodes.records[static_cast<size_t>(i)].Address();
}

// Changes the caller's vector directly. The list object lives outside the loop, so its position
// survives each refill.
void EditMagicNodes(Screen& s, const NodeDatabase& nodes, std::vector<NetAddress>& cells) {
  s.OpenWindow(kNodeListWindow);
  PickList list(kNodeListArea);
  for (;;) {
    ShowStatus(s, "Ins=Add nodes | Del=Delete | Esc=Leave");
    FillNodeList(list, cells);
    const int key = list.Run(s);
    if (key == kKeyEsc) break;
    if (key == kKeyDel) {
      RemoveCurrent(cells, list);
    } else if (key == kKeyIns) {
      const auto tags = TagNodes(s, nodes, [&](const NetAddress& a) { return Holds(cells, a); });
      if (!tags) continue;
      // Emptied only after the tagging has ended with Enter: the callback reads cells to set the
      // first tags, and a cancelled run must leave them alone. The list is then built anew in
      // database order.
      cells.clear();
      for (size_t i = 0; i < tags->size(); ++i)
        if ((*tags)[i]) cells.push_back(nodes.records[i].Address());
    }
  }
  s.CloseWindow();
}

// Unlike the magic-file editor, this one applies only the differences after tagging, because
// rebuilding the entries would lose their access marks.
void EditAreaNodes(Screen& s, const NodeDatabase& nodes, TicAreaRecord& area, bool hatchMode) {
  std::vector<AreaNodeEntry>& cells = area.nodes;
  s.OpenWindow(kAreaNodeListWindow);
  PickList list(kNodeListArea);
  for (;;) {
    ShowStatus(s, hatchMode ? "Ins=Add nodes | Del=Delete | Esc=Leave"
                            : "Ins=Add nodes | Del=Delete | Enter=Edit access | Esc=Leave");
    FillNodeList(list, cells);
    const int key = list.Run(s);
    const int i = list.Current();
    if (key == kKeyEsc) break;
    // An empty list has the current index -1, which must not reach the cast and the subscript.
    if (key == kKeyEnter && i >= 0 && !hatchMode) {
      EditAccess(s, cells[static_cast<size_t>(i)]);
    } else if (key == kKeyDel) {
      RemoveCurrent(cells, list);
    } else if (key == kKeyIns) {
      const auto tags = TagNodes(s, nodes, [&](const NetAddress& a) { return Holds(cells, a); });
      if (!tags) continue;
      for (size_t n = 0; n < tags->size(); ++n) {
        const NetAddress a = nodes.records[n].Address();
        // An entry whose node is still tagged meets neither branch: one with Receive and Send
        // keeps both marks and its place. Untagged nodes are erased, and newly tagged ones go to
        // the end.
        if (!(*tags)[n]) {
          std::erase_if(cells, [&](const AreaNodeEntry& e) { return e.address == a; });
        } else if (!Holds(cells, a)) {
          cells.push_back(AreaNodeEntry{a, hatchMode ? kAccessSend : kAccessReceive});
        }
      }
    }
  }
  s.CloseWindow();
}

// The overload fixes the record type for the shared template; for magic files the number of
// changes is not shown.
void GlobalNodeChange(Screen& s, const ComposeRun& run, const NodeDatabase& nodes, std::vector<MagicRecord>& magics) {
  GlobalChange(s, run, nodes, magics, false);
}

// File areas go through the same loop, with the number of changed entries shown after each change.
void GlobalNodeChange(Screen& s, const ComposeRun& run, const NodeDatabase& nodes,
                      std::vector<TicAreaRecord>& areas) {
  GlobalChange(s, run, nodes, areas, true);
}

}  // namespace olvex
