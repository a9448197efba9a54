// Node database editor.
#include "setup/node_editor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "config/address.h"
#include "config/external.h"
#include "config/files.h"
#include "config/text.h"
#include "databases/databases.h"
#include "setup/dialogs.h"
#include "setup/field_editor.h"
#include "setup/field_input.h"
#include "setup/list_editor.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

// Edits the node database in memory and carries new addresses and deletions over to the magic and
// area databases. Run loads all three, loops over the list and ends through Leave, which saves or
// discards them together. OpenDisplay builds the form into display_, for RecordScreen to run and
// for Delete to show; its callers close the window and reset display_. Field actions write
// straight into the record, so the way to undo is to leave without saving. Fields are numbered
// from 1 in the order they are added, and Show and governs rely on that.
constexpr int kValueCol = 19;
constexpr int kAddressRow = 5, kUseAkaRow = 9;
constexpr int kUseAkaWidth = 46 - kValueCol + 1;

// The group string: the member groups, digits first, cut to at most max characters.
std::string GroupString(const NodeRecord& n, size_t max) { return Cut(n.Groups().Letters(), max); }

std::string OurAddressText(const ComposeRun& run, const NodeRecord& n) {
  return AddressText(OurAddress(run, n), true);
}

// Made for one visit: the databases are members, loaded by Run and released by FreeAll before it
// returns.
class NodeEditor {
 public:
  explicit NodeEditor(SetupSession& session) : run_(session.run), s_(session.screen) {}

  void Run();

 private:
  void ShowCount(bool recordOpen);
  void Rebuild();
  // The record display: a window with every field of the node. The caller closes it.
  FieldEditor& OpenDisplay(NodeRecord& n, bool isNew);
  void RecordScreen(NodeRecord& n);
  void ChangeAddress(FieldEditor& e, NodeRecord& n, bool isNew);
  void ReplaceAddress(const NetAddress& from, const NetAddress& to);
  void Delete();  // the current node, after the question
  // Esc on the list: true when the editor is left.
  bool Leave();
  void FreeAll();

  ComposeRun& run_;
  Screen& s_;
  NodeDatabase nodes_;
  MagicDatabase magics_;
  AreaDatabase areas_;
  PickList list_{Rect{7, 4, 74, 19}};
  // Held by pointer so that the form keeps one address while its field actions refer to it; empty
  // when no record is open.
  std::unique_ptr<FieldEditor> display_;
};

// Writes over the top frame line of the list window, in another colour while a record is open.
void NodeEditor::ShowCount(bool recordOpen) {
  s_.Write(69, 3, IntToText(static_cast<int64_t>(nodes_.records.size()), 4),
           recordOpen ? MakeAttr(kCyan, kBlack) : s_.colors.frame);
}

void NodeEditor::Rebuild() {
  list_.Clear();
  for (size_t i = 0; i < nodes_.records.size(); ++i) {
    const NodeRecord& n = nodes_.records[i];
    // The limit of 26 keeps the subtraction below from wrapping, as 28 minus the size is unsigned.
    const std::string groups = GroupString(n, 26);
    list_.Add(Padded(AddressText(n.Address(), true), 20) + Padded(n.SysopName(), 20) +
                  std::string(28 - groups.size(), ' ') + groups,
              static_cast<int64_t>(i));
  }
}

FieldEditor& NodeEditor::OpenDisplay(NodeRecord& n, bool isNew) {
  ShowCount(true);
  s_.OpenWindow(Rect{2, 4, 78, 20});
  display_ = std::make_unique<FieldEditor>(s_, 13);
  FieldEditor& e = *display_;
  auto text = [&e](std::string label, std::string help, int row, int width, std::function<std::string()> value,
                   std::function<void(std::string)> set, bool upperCase = false) {
    EditorField f{std::move(label), std::move(help), row, kValueCol, width, std::move(value)};
    // The getter is copied from f.value because value has already been moved into f. Text is
    // edited in a copy, so Esc leaves the record alone.
    f.enter = [&e, row, width, get = f.value, set, upperCase] {
      std::string v = get();
      if (EditText(e.screen, kValueCol, row, width, v, upperCase) != kKeyEsc) set(v);
    };
    return e.Add(std::move(f));
  };
  auto flag = [&e, &n](std::string label, std::string help, int row, int bit) {
    EditorField f{std::move(label), std::move(help), row, kValueCol, 3};
    f.value = [&n, bit] { return YesNo(n.Flag(bit)); };
    f.space = [&n, bit] { n.SetFlag(bit, !n.Flag(bit)); };
    return e.Add(std::move(f));
  };

  EditorField address{"Address", "Address of node", kAddressRow, kValueCol, 20,
                      [&n] { return AddressText(n.Address(), true); }};
  // isNew is fixed when the form opens, so a second change of a new node's address still asks no
  // replace question.
  address.enter = [this, &e, &n, isNew] { ChangeAddress(e, n, isNew); };
  e.Add(std::move(address));
  text("SysopName", "Name of sysop", 6, 30, [&n] { return n.SysopName(); },
       [&n](std::string v) { n.SetSysopName(v); });
  EditorField groups{"Groups", "Groups node has access to", 7, kValueCol, 36, [&n] { return GroupString(n, 36); }};
  groups.enter = [this, &n] {
    GroupSet set = n.Groups();
    GroupChooser(s_, run_, set, false);  // Esc gives the set back as it was
    n.SetGroups(set);
  };
  // Field 3 is Groups itself, so its value is drawn again after the choice; 5 and 13 below work
  // the same way. Adding a field in between shifts these numbers and the ones ChangeAddress passes
  // to Show.
  groups.governs = {3};
  e.Add(std::move(groups));
  text("Password", "Password for node", 8, 20, [&n] { return n.Password(); },
       [&n](std::string v) { n.SetPassword(v); }, true);
  EditorField useAka{"Use Aka", "Use which Aka sending manager messages to this node", kUseAkaRow, kValueCol,
                     kUseAkaWidth, [this, &n] { return OurAddressText(run_, n); }};
  useAka.enter = [this, &n] { n.SetUseAka(static_cast<uint8_t>(AddressChooser(s_, run_))); };
  useAka.governs = {5};
  e.Add(std::move(useAka));
  flag("OldFashioned", "!Create old-fashioned Tickfiles", 10, kNodeOldFashioned);
  flag("Forward", "!Forward messages found in local boards", 11, kNodeForward);
  flag("Notify", "!Send notification message to node with -LIST", 12, kNodeNotify);
  flag("Uplink", "!This node is an uplink of your system", 13, kNodeUplink);
  flag("Remote Maint", "!Allow node to do remote maintenance", 14, kNodeRemoteMaint);
  flag("ZIC files", "!Compress outbound tic files", 15, kNodeZic);
  text("Managername", "Name of Manager program for uplink requests", 16, 30, [&n] { return n.ManagerName(); },
       [&n](std::string v) { n.SetManagerName(v); });
  EditorField status{"Status", "Give what status to messages for this node", 17, kValueCol, 30,
                     [&n] { return StatusText(n.Flags()); }};
  status.enter = [this, &n] {
    uint16_t flags = n.Flags();
    ChooseStatus(s_, flags, false);
    n.SetFlags(flags);
  };
  status.governs = {13};
  e.Add(std::move(status));

  // The display before the field screen runs: every label with its value.
  for (int i = 1; i <= e.Count(); ++i)
    s_.Write(4, e.Field(i).row, Padded(e.Field(i).label, 13) + ":", s_.colors.normal);
  // Delete never runs the form, so its values have to be drawn here.
  e.ShowAll();
  return e;
}

void NodeEditor::RecordScreen(NodeRecord& n) {
  // Read before the form opens, while a new record still has the default address.
  const bool isNew = n.Address() == NetAddress{};
  FieldEditor& e = OpenDisplay(n, isNew);
  e.Run();
  s_.CloseWindow();
  display_.reset();
  ClearStatus(s_);
  ShowCount(false);
}

void NodeEditor::ChangeAddress(FieldEditor& e, NodeRecord& n, bool isNew) {
  const NetAddress old = n.Address();
  std::string text = isNew ? std::string() : AddressText(old, true);  // a new node has none yet
  if (EditText(s_, kValueCol, kAddressRow, 20, text) == kKeyEsc) return;
  // Typing 2:280/464 gives 2:280/464.0; a point already typed is kept.
  if (text.find('.') == std::string::npos) text += ".0";  // a point number of 0
  n.SetAddress(ParseAddress(text, old));
  // Any entry not ended by Esc resets the aka, so field 5 is redrawn below.
  n.SetUseAka(0);
  e.Show(1);
  // Clears the old text first, because with zone 0 nothing is written over it.
  s_.Fill(kValueCol, kUseAkaRow, kUseAkaWidth, ' ', s_.colors.normal);
  if (n.Address().zone != 0) e.Show(5);
  // A new node has no old address that the other databases could hold.
  if (n.Address() == old || isNew) return;
  MessageBox(s_, "Replace " + AddressText(old, true) + " with " + AddressText(n.Address(), true) +
                     " in Magic and Tic database (Y/n)");
  const int key = UpperKey(s_.ReadKey());
  if (key == kKeyEnter || key == 'Y') {
    ShowWorking(s_);
    ReplaceAddress(old, n.Address());
  }
  s_.CloseWindow();
}

// Replaces in place, so the order of the nodes in each record stays; the files change only when
// Leave saves.
void NodeEditor::ReplaceAddress(const NetAddress& from, const NetAddress& to) {
  for (MagicRecord& m : magics_.records)
    for (NetAddress& a : m.nodes)
      if (a == from) a = to;
  for (TicAreaRecord& area : areas_.records)
    for (AreaNodeEntry& entry : area.nodes)
      if (entry.address == from) entry.address = to;  // its rights stay
}

void NodeEditor::Delete() {
  // Run calls this only with a current line, as -1 would index outside the vector.
  NodeRecord& n = nodes_.records[static_cast<size_t>(list_.Current())];
  OpenDisplay(n, false);
  if (ConfirmDelete(s_, "Delete This Entry (y/N)?")) {
    // The other databases are cleared first: n refers into the vector, and after RemoveCurrent it
    // would name the following record or none.
    const NetAddress gone = n.Address();
    for (MagicRecord& m : magics_.records) std::erase(m.nodes, gone);
    for (TicAreaRecord& area : areas_.records)
      std::erase_if(area.nodes, [&](const AreaNodeEntry& entry) { return entry.address == gone; });
    RemoveCurrent(nodes_.records, list_);
  }
  s_.CloseWindow();
  display_.reset();
  ShowCount(false);
}

void NodeEditor::FreeAll() {
  FreeNodeDatabase(run_, nodes_);
  FreeAreaDatabase(run_, areas_);
  FreeMagicDatabase(run_, magics_);
}

bool NodeEditor::Leave() {
  // Only the node database is asked; edits to the other two have to come with a change to a node,
  // as in ReplaceAddress and Delete.
  if (!NodeDatabaseChanged(nodes_)) {
    FreeAll();
    return true;
  }
  ShowCount(false);
  const int key = AskSaveChanges(s_);
  if (key == 'n' || key == 'N') {
    FreeAll();
    return true;
  }
  if (key == kKeyEsc) {
    ClearStatus(s_);
    return false;
  }
  // Every answer other than n, N and Esc arrives here and saves.
  ShowStatus(s_, "Writing node configuration...");
  s_.Update();
  // Each save frees what it wrote; copies are saved, so that after a failed write the
  // editor still holds everything and the user can try again or leave without saving.
  NodeDatabase nodes = nodes_;
  AreaDatabase areas = areas_;
  MagicDatabase magics = magics_;
  std::string failed;
  // Saved one after another, stopping at the first failure; files already written stay written.
  // The path comes from the member, as saving frees the copy.
  if (!SaveNodeDatabase(run_, nodes)) failed = nodes_.path;
  else if (!SaveAreaDatabase(run_, areas)) failed = areas_.path;
  else if (!SaveMagicDatabase(run_, magics)) failed = magics_.path;
  ClearStatus(s_);
  if (!failed.empty()) {
    MessageBoxKey(s_, "Could not write " + failed);
    return false;
  }
  FreeAll();
  return true;
}

void NodeEditor::Run() {
  ShowStatus(s_, "Reading node configuration...");
  s_.Update();
  // A missing file is an empty database; one that exists and cannot be read is not edited,
  // since saving the empty list would replace it.
  for (auto [error, path] : {std::pair{LoadNodeDatabase(run_, nodes_), &nodes_.path},
                             std::pair{LoadMagicDatabase(run_, magics_), &magics_.path},
                             std::pair{LoadAreaDatabase(run_, areas_), &areas_.path}}) {
    // All three loads have already run when the first result is looked at, and the first real
    // error ends the visit.
    if (error == 0 || error == ENOENT) continue;
    ClearStatus(s_);
    MessageBoxKey(s_, "Could not read " + *path + ": " + std::strerror(error));
    FreeAll();
    return;
  }
  ClearStatus(s_);
  s_.OpenWindow(Rect{6, 3, 75, 20}, "Nodes     ");
  for (;;) {
    // Filled again in each round, since the last key may have changed the records and line i must
    // stay record i.
    Rebuild();
    ShowCount(false);
    ShowStatus(s_, "Ins=New | Del=Delete | Enter=Edit | F1=Sort | Esc=Leave");
    const int key = list_.Run(s_);
    const int current = list_.Current();
    if (key == kKeyEnter && current >= 0) {
      RecordScreen(nodes_.records[static_cast<size_t>(current)]);
    } else if (key == kKeyIns) {
      NodeRecord n;
      n.SetFlag(kNodeNotify, true);
      RecordScreen(n);
      // Without an address the new node is dropped; until here it was never part of the list.
      if (!(n.Address() == NetAddress{})) {
        nodes_.records.push_back(std::move(n));
        Rebuild();
        list_.SetCurrent(static_cast<int>(nodes_.records.size()) - 1);
      }
    } else if (key == kKeyDel && current >= 0) {
      Delete();
    } else if (key == kKeyF1) {
      // In address order, as the next load would put them (of equal ones the later first).
      ShowWorking(s_);
      SortInFront(nodes_.records, [](const NodeRecord& n) {
        const NetAddress a = n.Address();
        // Numbers compare as numbers, zone first: 2:280/9 comes before 2:280/10.
        return std::tuple(a.zone, a.net, a.node, a.point);
      });
      ClearStatus(s_);
    } else if (key == kKeyEsc && Leave()) {
      break;
    }
  }
  s_.CloseWindow();
}

}  // namespace

// Takes bit numbers, not masks. The text is filled to 30 characters, the field's width, so a
// shorter status covers a longer one: with the crash and hold bits set it is both words and then
// blanks.
std::string StatusText(uint16_t flags) {
  static const std::pair<int, const char*> kWords[] = {
      {kNodeCrash, "Crash "}, {kNodeDirect, "Direct "}, {kNodeHold, "Hold "},
      {kNodeImm, "Imm "},     {kNodeKill, "Kill "},     {kNodePvt, "Pvt "},
  };
  std::string text;
  for (const auto& [bit, word] : kWords)
    if ((flags >> bit) & 1) text += word;
  return Padded(text.empty() ? "None " : text, 30);
}

void ChooseStatus(Screen& s, uint16_t& flags, bool withKill) {
  static const std::pair<const char*, int> kLines[] = {
      {"Crash", kNodeCrash}, {"Direct", kNodeDirect}, {"Hold", kNodeHold},
      {"Imm", kNodeImm},     {"Pvt", kNodePvt},       {"Kill", kNodeKill},
  };
  // Kill stands last in kLines, so a count of 5 leaves it out.
  const int count = withKill ? 6 : 5;
  ShowStatus(s, Padded("Space tags | Enter takes | Esc cancels", 65) + "Space to Toggle");
  s.OpenWindow(Rect{9, 4, 18, 5 + count});
  PickList list(Rect{10, 5, 17, 4 + count});
  list.tagMode = true;
  for (int i = 0; i < count; ++i) list.Add(kLines[i].first, kLines[i].second, (flags >> kLines[i].second) & 1);
  if (list.Run(s) == kKeyEnter) {
    for (const PickLine& line : list.Lines()) {
      // Only the bits of the lines shown are set or cleared; the others, Kill included when
      // hidden, keep their value. Without Enter flags is untouched.
      const uint16_t bit = static_cast<uint16_t>(1u << line.ref);
      flags = line.tagged ? static_cast<uint16_t>(flags | bit) : static_cast<uint16_t>(flags & ~bit);
    }
  }
  s.CloseWindow();
}

void EditNodes(SetupSession& session) { NodeEditor(session).Run(); }

}  // namespace olvex
