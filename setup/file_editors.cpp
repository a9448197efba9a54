// The magic-file and file-area editors.
#include "setup/file_editors.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "config/util.h"
#include "filemgr/databases.h"
#include "setup/bbs_areas.h"
#include "setup/dialogs.h"
#include "setup/field_input.h"
#include "setup/field_screen.h"
#include "setup/list_editor.h"
#include "setup/node_lists.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

constexpr Rect kListWindow{10, 3, 70, 20}, kListArea{11, 4, 69, 19}, kRecordWindow{2, 4, 78, 24};
constexpr int kLabelColumn = 4, kValueColumn = 18, kLabelWidth = 12, kValueWidth = 60;
constexpr int kCountColumn = 64, kCountRow = 3;
constexpr const char* kListKeys =
    "Ins=New | Del=Delete | Enter=Edit | F1=Sort | F2=Move | F3=Import | F4=Global";
constexpr const char* kNotApplicable = "N/A";

// One row of a record screen.
struct Field {
  int id;
  int row;
  const char* label;
  const char* help;
};

// One visit of an editor: the session, the node database loaded beside the edited one, and
// the BBS's areas once F3 has read them.
struct Visit {
  SetupSession& session;
  NodeDatabase nodes;
  BbsAreaList bbs;
  size_t count = 0;  // records in the list

  Screen& screen() { return session.screen; }
  ComposeRun& run() { return session.run; }
  uint8_t FileBaseType() const { return session.run.cfg.FileBaseType(); }
  bool HasAreaNumbers() const { return FileBaseType() == 2 || FileBaseType() == 3; }
};

void DrawCount(Visit& v, Attr attr) {
  v.screen().Write(kCountColumn, kCountRow, IntToText(static_cast<int64_t>(v.count), 4), attr);
}
Attr CountInCyan() { return MakeAttr(kCyan, kBlack); }

// ---- fields both records have ----

template <typename R>
void EditTextField(Screen& s, int row, R& r, std::string (R::*get)() const, void (R::*set)(std::string_view),
                   int width, bool upperCase) {
  std::string text = (r.*get)();
  if (EditText(s, kValueColumn, row, width, text, upperCase) != kKeyEsc) (r.*set)(text);
}

template <typename R>
void EditListFile(Screen& s, int row, R& r) {
  std::string text = r.ListFile();
  if (EditPath(s, kValueColumn, row, kValueWidth, text) != kKeyEsc) r.SetListFile(text);
}

// The destination, checked (and offered for creation) as every path; an empty list file
// becomes the default one of a FILES.BBS base or of none.
template <typename R>
void EditDestination(Visit& v, int row, R& r) {
  std::string path = r.Destination();
  if (EditPath(v.screen(), kValueColumn, row, kValueWidth, path) == kKeyEsc) return;
  CheckDirectory(v.screen(), path);
  r.SetDestination(path);
  if (!r.Destination().empty() && r.ListFile().empty() && v.FileBaseType() <= 1)
    r.SetListFile(DefaultListFile(r.Destination(), v.FileBaseType()));
}

template <typename R>
void EditAreaNumber(Screen& s, int row, R& r) {
  int64_t n = r.AreaNumber();
  EditNumber(s, kValueColumn, row, 5, n, 0, 65535);
  r.SetAreaNumber(static_cast<uint16_t>(n));
}

template <typename R>
void EditGroup(Visit& v, R& r) {
  char g = r.Group();
  ChooseGroup(v.screen(), v.run(), g);
  r.SetGroup(g);
}

std::string AreaNumberText(const Visit& v, uint16_t n) {
  return v.HasAreaNumbers() ? IntToText(n, 5) : kNotApplicable;
}

// ---- magic files ----

enum MagicField {
  kMfName, kMfMask, kMfDescription, kMfDestination, kMfListFile, kMfAreaNumber,
  kMfGroup, kMfDays, kMfKeep, kMfAutoForward, kMfAliasList, kMfNoDelete,
  kMfRepack, kMfListfile, kMfCommands, kMfNodes,
};

// The days of the week in a tag list, and "All"; Enter takes the tagged ones.
void ChooseDays(Screen& s, MagicRecord& m) {
  ClearStatus(s);
  ShowStatusAt(s, 66, "Space to Toggle");
  s.OpenWindow(Rect{9, 4, 15, 13});
  PickList list(Rect{10, 5, 13, 12});
  list.tagMode = true;
  for (int d = 0; d < 7; ++d) list.Add(kDayAbbrev[d], d, (m.OnDays() >> d) & 1);
  list.Add("All", 7);
  if (list.Run(s) == kKeyEnter) {
    uint8_t days = 0;
    for (const PickLine& line : list.Lines())
      if (line.tagged) days = static_cast<uint8_t>(days | (1u << line.ref));  // "All" is bit 7
    m.SetOnDays(days & 0x80 ? 127 : days);
  }
  s.CloseWindow();
}

struct MagicKind {
  using Db = MagicDatabase;
  using Record = MagicRecord;
  static constexpr const char* kTitle = "Magics    ";
  static constexpr int kNodesField = kMfNodes;
  static constexpr const char* kWriting = "Writing file configuration...";

  static const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        {kMfName, 5, "MagicName", "Magic name of file"},
        {kMfMask, 6, "FileMask", "Mask of file"},
        {kMfDescription, 7, "Description", "Description of file"},
        {kMfDestination, 8, "Destination", "Where to move file to"},
        {kMfListFile, 9, "List File", "File to add descriotions to"},
        {kMfAreaNumber, 10, "Area Number", "Number of FileArea in BBS"},
        {kMfGroup, 11, "Group", "Group which file belongs to"},
        {kMfDays, 12, "On Days", "Process file on which days"},
        {kMfKeep, 13, "Keep Latest", "Number of files to keep (0=All)"},
        {kMfAutoForward, 14, "Auto Forward", "!Forward new files found in destination directory to downlinks"},
        {kMfAliasList, 15, "AliasList", "!Update alias list when magic has been processed"},
        {kMfNoDelete, 16, "No Delete", "!Do NOT remove file from inbound after processing"},
        {kMfRepack, 17, "Allow Repack", "!Allow repacking of file into another archive format"},
        {kMfListfile, 18, "Listfile", "!Write file information to ListFilename also"},
        {kMfCommands, 19, "Commands", "Commands to execute prior to moving file"},
        {kMfNodes, 21, "Nodes", "Nodes to send file to"},
    };
    return fields;
  }

  static bool ListFileShown(const Visit& v, const Record& m) {
    return v.FileBaseType() <= 1 || m.Option(kMagicListfile);
  }
  // The Listfile option means something only where the list file is not the file base.
  static bool ListfileOffered(const Visit& v) { return v.FileBaseType() == 0 || v.HasAreaNumbers(); }

  static std::string Value(const Visit& v, const Record& m, int id) {
    switch (id) {
      case kMfName: return m.MagicName();
      case kMfMask: return m.FileMask();
      case kMfDescription: return m.Description();
      case kMfDestination: return m.Destination();
      case kMfListFile: return ListFileShown(v, m) ? m.ListFile() : kNotApplicable;
      case kMfAreaNumber: return AreaNumberText(v, m.AreaNumber());
      case kMfGroup: return GroupLine(v.session.run, m.Group());
      case kMfDays: return DaysText(m.OnDays());
      case kMfKeep: return IntToText(m.KeepLatest(), 3);
      case kMfAutoForward: return YesNo(m.Option(kMagicAutoForward));
      case kMfAliasList: return YesNo(m.Option(kMagicAliasList));
      case kMfNoDelete: return YesNo(m.Option(kMagicNoDelete));
      case kMfRepack: return YesNo(m.Option(kMagicAllowRepack));
      case kMfListfile: return ListfileOffered(v) ? YesNo(m.Option(kMagicListfile)) : kNotApplicable;
      case kMfCommands: return m.Commands();
      default: return {};
    }
  }

  static void DrawNodes(Visit& v, const Record& m) { DrawShortAddresses(v.screen(), ShortAddresses(m.nodes), 21, 22); }

  static void Act(Visit& v, Record& m, const Field& f, int key) {
    Screen& s = v.screen();
    if (key == kKeySpace) {
      switch (f.id) {
        case kMfAutoForward: m.SetOption(kMagicAutoForward, !m.Option(kMagicAutoForward)); break;
        case kMfAliasList: m.SetOption(kMagicAliasList, !m.Option(kMagicAliasList)); break;
        case kMfNoDelete: m.SetOption(kMagicNoDelete, !m.Option(kMagicNoDelete)); break;
        case kMfRepack: m.SetOption(kMagicAllowRepack, !m.Option(kMagicAllowRepack)); break;
        case kMfListfile:
          if (ListfileOffered(v)) m.SetOption(kMagicListfile, !m.Option(kMagicListfile));
          break;
        default: break;
      }
      return;
    }
    if (key != kKeyEnter) return;
    switch (f.id) {
      case kMfName: EditTextField(s, f.row, m, &Record::MagicName, &Record::SetMagicName, 20, true); break;
      case kMfMask: EditTextField(s, f.row, m, &Record::FileMask, &Record::SetFileMask, 12, true); break;
      case kMfDescription:
        EditTextField(s, f.row, m, &Record::Description, &Record::SetDescription, kValueWidth, false);
        break;
      case kMfDestination: EditDestination(v, f.row, m); break;
      case kMfListFile:
        if (ListFileShown(v, m)) EditListFile(s, f.row, m);
        break;
      case kMfAreaNumber:
        if (v.HasAreaNumbers()) EditAreaNumber(s, f.row, m);
        break;
      case kMfGroup: EditGroup(v, m); break;
      case kMfDays: ChooseDays(s, m); break;
      case kMfKeep: {
        int64_t n = m.KeepLatest();
        EditNumber(s, kValueColumn, f.row, 3, n, 0, 255);
        m.SetKeepLatest(static_cast<uint8_t>(n));
        break;
      }
      case kMfCommands: EditTextField(s, f.row, m, &Record::Commands, &Record::SetCommands, 59, false); break;
      case kMfNodes: EditMagicNodes(s, v.nodes, m.nodes); break;
      default: break;
    }
  }

  static std::string Name(const Record& m) { return m.MagicName(); }
  static Record New() {
    Record m;
    m.SetGroup(' ');
    m.SetOnDays(127);
    return m;
  }
  static void Opened(Screen&, const Db&) {}
  static int Load(ComposeRun& run, Db& db) { return LoadMagicDatabase(run, db); }
  static bool Changed(const Db& db) { return MagicDatabaseChanged(db); }
  static bool Save(ComposeRun& run, Db& db) { return SaveMagicDatabase(run, db); }
  static void Free(ComposeRun& run, Db& db) { FreeMagicDatabase(run, db); }
};

// ---- file areas ----

enum AreaField {
  kAfTag, kAfDescription, kAfDestination, kAfListFile, kAfAreaNumber, kAfGroup, kAfReplace,
  kAfExact, kAfSave, kAfHatch, kAfPass, kAfPublic, kAfRepack, kAfListfile, kAfNodes,
};

struct AreaKind {
  using Db = AreaDatabase;
  using Record = TicAreaRecord;
  static constexpr const char* kTitle = "Areas     ";
  static constexpr int kNodesField = kAfNodes;
  static constexpr const char* kWriting = "Writing area configuration...";

  static const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        {kAfTag, 5, "Areatag", "Areatag of file area"},
        {kAfDescription, 6, "Description", "Description of file area to use for manager requests"},
        {kAfDestination, 7, "Destination", "Where to move received files to"},
        {kAfListFile, 8, "ListFilename", "File to add description of file to"},
        {kAfAreaNumber, 9, "Area Number", "Number of FileArea in BBS"},
        {kAfGroup, 10, "Group", "Group to which file area belongs"},
        {kAfReplace, 11, "Use Replace", "!Remove file specified by replace keyword in control file"},
        {kAfExact, 12, "Exact Match", "!Include extension when Use Replace is activated"},
        {kAfSave, 13, "Save Info", "!Save information about new files for anouncements"},
        {kAfHatch, 14, "Auto Hatch", "!Hatch new files found in destination directory"},
        {kAfPass, 15, "PassThrough", "!Remove received files after all nodes picked up their copy"},
        {kAfPublic, 16, "Public Area", "!Allow all connected nodes to hatch files"},
        {kAfRepack, 17, "Allow Repack", "!Allow repacking of file into another archive format"},
        {kAfListfile, 18, "Listfile", "!Write file information to ListFilename also"},
        {kAfNodes, 20, "Nodes", "Connected nodes"},
    };
    return fields;
  }

  static bool Pass(const Record& a) { return a.Option(kAreaPassthrough); }
  static bool ListFileShown(const Visit& v, const Record& a) {
    return !Pass(a) && (v.FileBaseType() <= 1 || (a.Options2() & (1u << kAreaListfile)));
  }
  static bool ExactOffered(const Record& a) { return !Pass(a) && a.Option(kAreaUseReplace); }
  static bool ListfileOffered(const Visit& v, const Record& a) { return !Pass(a) && v.HasAreaNumbers(); }
  // An option that means nothing for a passthrough area.
  static std::string Unless(bool pass, bool value) { return pass ? kNotApplicable : YesNo(value); }

  static std::string Value(const Visit& v, const Record& a, int id) {
    const bool pass = Pass(a);
    switch (id) {
      case kAfTag: return a.Areatag();
      case kAfDescription: return a.Description();
      case kAfDestination: return pass ? " ** PASSTHROUGH ** " : a.Destination();
      case kAfListFile: return ListFileShown(v, a) ? a.ListFile() : kNotApplicable;
      case kAfAreaNumber: return pass ? kNotApplicable : AreaNumberText(v, a.AreaNumber());
      case kAfGroup: return GroupLine(v.session.run, a.Group());
      case kAfReplace: return Unless(pass, a.Option(kAreaUseReplace));
      case kAfExact: return a.Option(kAreaUseReplace) ? Unless(pass, a.Option(kAreaExactMatch)) : kNotApplicable;
      case kAfSave: return YesNo(a.Option(kAreaSaveInfo));
      case kAfHatch: return Unless(pass, a.Option(kAreaAutoHatch));
      case kAfPass: return YesNo(pass);
      case kAfPublic: return YesNo(a.Option(kAreaPublic));
      case kAfRepack: return Unless(pass, a.Option(kAreaAllowRepack));
      case kAfListfile:
        return v.HasAreaNumbers() ? Unless(pass, a.Options2() & (1u << kAreaListfile)) : kNotApplicable;
      default: return {};
    }
  }

  static void DrawNodes(Visit& v, const Record& a) { DrawShortAddresses(v.screen(), ShortAddresses(a.nodes), 20, 22); }

  static void Act(Visit& v, Record& a, const Field& f, int key) {
    Screen& s = v.screen();
    const bool pass = Pass(a);
    auto flip = [&](int bit) { a.SetOption(bit, !a.Option(bit)); };
    if (key == kKeySpace) {
      switch (f.id) {
        case kAfReplace: if (!pass) flip(kAreaUseReplace); break;
        case kAfExact: if (ExactOffered(a)) flip(kAreaExactMatch); break;
        case kAfSave: flip(kAreaSaveInfo); break;
        case kAfHatch: if (!pass) flip(kAreaAutoHatch); break;
        case kAfPass: flip(kAreaPassthrough); break;
        case kAfPublic: flip(kAreaPublic); break;
        case kAfRepack: if (!pass) flip(kAreaAllowRepack); break;
        case kAfListfile:
          if (ListfileOffered(v, a)) a.SetOptions2(static_cast<uint8_t>(a.Options2() ^ (1u << kAreaListfile)));
          break;
        default: break;
      }
      return;
    }
    if (key != kKeyEnter) return;
    switch (f.id) {
      case kAfTag: EditTextField(s, f.row, a, &Record::Areatag, &Record::SetAreatag, 20, true); break;
      case kAfDescription:
        EditTextField(s, f.row, a, &Record::Description, &Record::SetDescription, kValueWidth, false);
        break;
      case kAfDestination:
        if (!pass) EditDestination(v, f.row, a);
        break;
      case kAfListFile:
        if (ListFileShown(v, a)) EditListFile(s, f.row, a);
        break;
      case kAfAreaNumber:
        if (!pass && v.HasAreaNumbers()) EditAreaNumber(s, f.row, a);
        break;
      case kAfGroup: EditGroup(v, a); break;
      case kAfNodes: EditAreaNodes(s, v.nodes, a, false); break;
      default: break;
    }
  }

  static std::string Name(const Record& a) { return a.Areatag(); }
  static Record New() {
    Record a;
    a.SetGroup(' ');
    return a;
  }
  static void Opened(Screen& s, const Db& db) {
    if (db.hasPendingArea) MessageBoxKey(s, "New Areas were added to the database...");
  }
  static int Load(ComposeRun& run, Db& db) { return LoadAreaDatabase(run, db); }
  static bool Changed(const Db& db) { return AreaDatabaseChanged(db); }
  static bool Save(ComposeRun& run, Db& db) { return SaveAreaDatabase(run, db); }
  static void Free(ComposeRun& run, Db& db) { FreeAreaDatabase(run, db); }
};

// ---- one editor ----

// The record display: every label and value, the node list, the count above the window.
template <typename Kind>
void DrawRecord(Visit& v, const typename Kind::Record& r) {
  Screen& s = v.screen();
  DrawCount(v, CountInCyan());
  for (const Field& f : Kind::Fields()) {
    s.Write(kLabelColumn, f.row, Padded(f.label, kLabelWidth) + ":", s.colors.normal);
    if (f.id != Kind::kNodesField)
      s.Write(kValueColumn, f.row, Padded(Kind::Value(v, r, f.id), kValueWidth), s.colors.normal);
  }
  Kind::DrawNodes(v, r);
}

template <typename Kind>
void RecordScreen(Visit& v, typename Kind::Record& r) {
  Screen& s = v.screen();
  FieldTable table;
  for (const Field& f : Kind::Fields()) table.Add(Padded(f.label, kLabelWidth), f.help, f.row);
  s.OpenWindow(kRecordWindow);
  int current = 1;
  for (;;) {
    DrawRecord<Kind>(v, r);
    const int key = RunFieldScreen(s, table, current);
    if (key == kKeyEsc) break;
    Kind::Act(v, r, Kind::Fields()[static_cast<size_t>(current - 1)], key);
  }
  s.CloseWindow();
}

// Shows the record and asks a question on the status line; the key.
template <typename Kind>
int AskAbout(Visit& v, const typename Kind::Record& r, std::string_view question) {
  Screen& s = v.screen();
  s.OpenWindow(kRecordWindow);
  DrawRecord<Kind>(v, r);
  ShowStatus(s, question);
  const int key = s.ReadKey();
  ClearStatus(s);
  s.CloseWindow();
  return key;
}

// F3: one BBS area's path, number, list file (and description, when the record has none).
template <typename Kind>
void ImportInto(Visit& v, typename Kind::Record& r) {
  Screen& s = v.screen();
  const int key = AskAbout<Kind>(v, r, "Import BBS-info for this Entry (Y/n)?");
  if (key != kKeyEnter && key != 'Y' && key != 'y') return;
  ShowStatus(s, "Reading BBS-information...");
  const std::vector<FileAreaRecord>& found = GetBbsAreaList(v.run(), v.bbs);
  if (found.empty()) {
    MessageBoxKey(s, "No Areas found to import...");
    return;
  }
  PickList pick(kListArea);
  pick.chooseMode = true;
  for (const FileAreaRecord& a : found) pick.Add(a.Path() + "," + a.Description());
  ShowStatus(s, "Choose area to import BBS-info from");
  const int end = pick.Run(s);
  if (end != kKeyEnter && end != kKeySpace) return;
  const FileAreaRecord& a = found[static_cast<size_t>(pick.Current())];
  r.SetDestination(a.Path());
  r.SetAreaNumber(static_cast<uint16_t>(a.AreaNumber()));
  r.SetListFile(a.ListFile());
  if (r.Description().empty()) r.SetDescription(a.Description());
}

// Esc: the question when the database changed; true when the editor is left.
template <typename Kind>
bool Leave(Visit& v, typename Kind::Db& db) {
  Screen& s = v.screen();
  auto done = [&] {
    Kind::Free(v.run(), db);
    FreeNodeDatabase(v.run(), v.nodes);
    return true;
  };
  if (!Kind::Changed(db)) return done();
  MessageBox(s, "Save changes (Y,n)");
  DrawCount(v, CountInCyan());
  ShowStatus(s, "Changes have been made, press Y to make them permanent");
  const int key = s.ReadKey();
  s.CloseWindow();
  if (key == 'n' || key == 'N') return done();
  if (key == kKeyEsc) return false;
  ShowStatus(s, Kind::kWriting);
  // The save frees what it wrote; the records stay here until it succeeded, so that a
  // failed write loses no edit.
  typename Kind::Db written = db;
  if (!Kind::Save(v.run(), written)) {
    MessageBoxKey(s, "Could not write " + db.path);
    return false;
  }
  return done();
}

template <typename Kind>
void RunEditor(SetupSession& session) {
  Visit v{session, {}, {}};
  Screen& s = v.screen();
  typename Kind::Db db;
  ShowStatus(s, "Reading file configuration...");
  const int error = Kind::Load(v.run(), db);
  LoadNodeDatabase(v.run(), v.nodes);
  ClearStatus(s);
  // A file that exists but cannot be read is said so, as the list then starts empty.
  if (error != 0 && error != ENOENT) MessageBoxKey(s, "Could not read " + db.path + ": " + std::strerror(error));
  Kind::Opened(s, db);
  auto& records = db.records;
  s.OpenWindow(kListWindow, Kind::kTitle);
  PickList list(kListArea);
  auto fill = [&](PickList& l) {
    l.Clear();
    for (const auto& r : records)
      l.Add(std::string(1, r.Group()) + " " + Padded(Kind::Name(r), 21) + Padded(r.Description(), 36));
  };
  for (;;) {
    v.count = records.size();
    DrawCount(v, s.colors.frame);
    ShowStatus(s, kListKeys);
    fill(list);
    const int key = list.Run(s);
    const int i = list.Current();
    if (key == kKeyEsc) {
      if (Leave<Kind>(v, db)) break;
      continue;
    }
    if (key == kKeyIns) {
      typename Kind::Record r = Kind::New();
      RecordScreen<Kind>(v, r);
      if (!Kind::Name(r).empty()) records.push_back(r);
      continue;
    }
    if (key == kKeyF1) {
      ShowWorking(s);
      SortInFront(records, [](const auto& r) { return std::string(1, r.Group()) + Kind::Name(r); });
      continue;
    }
    if (key == kKeyF4) {
      if (!v.nodes.records.empty()) GlobalNodeChange(s, v.run(), v.nodes, records);
      continue;
    }
    if (i < 0) continue;  // the keys below act on the current record
    auto& current = records[static_cast<size_t>(i)];
    if (key == kKeyEnter) {
      RecordScreen<Kind>(v, current);
    } else if (key == kKeyDel) {
      const int answer = AskAbout<Kind>(v, current, "Delete This Entry (y/N)?");
      if (answer == 'y' || answer == 'Y') RemoveCurrent(records, list);
    } else if (key == kKeyF2) {
      MoveRecord(s, records, list, fill);
    } else if (key == kKeyF3) {
      ImportInto<Kind>(v, current);
    }
  }
  s.CloseWindow();
}

}  // namespace

std::string DaysText(uint8_t onDays) {
  std::string text;
  for (int d = 0; d < 7; ++d)
    if ((onDays >> d) & 1) text += std::string(kDayAbbrev[d]) + " ";
  return Padded(text, 28);
}

void EditMagicNames(SetupSession& session) { RunEditor<MagicKind>(session); }
void EditFileAreas(SetupSession& session) { RunEditor<AreaKind>(session); }

}  // namespace olvex
