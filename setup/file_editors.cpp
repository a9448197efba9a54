// The magic-file and file-area editors.
#include "setup/file_editors.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "config/clock.h"
#include "config/files.h"
#include "config/text.h"
#include "databases/databases.h"
#include "setup/bbs_areas.h"
#include "setup/dialogs.h"
#include "setup/field_editor.h"
#include "setup/field_input.h"
#include "setup/list_editor.h"
#include "setup/node_lists.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

// Runs two list editors, one for magic records and one for file-area records, from a single set of
// templates. MagicKind and AreaKind supply the types, fields, texts and database calls. RunEditor
// loads the records and the node database, then loops over the list and hands each key to a record
// screen, a question or a list operation. The field closures read and write the record directly,
// so an edit is in memory at once. The records are written only by Leave, which saves a copy and
// frees both databases when the editor is really left.
constexpr Rect kListWindow{10, 3, 70, 20}, kListArea{11, 4, 69, 19}, kRecordWindow{2, 4, 78, 24};
constexpr int kValueColumn = 18, kLabelWidth = 12, kValueWidth = 60;
constexpr int kCountColumn = 64, kCountRow = 3;
constexpr const char* kListKeys =
    "Ins=New | Del=Delete | Enter=Edit | F1=Sort | F2=Move | F3=Import | F4=Global";

// One visit of an editor: the session, the node database loaded beside the edited one, and
// the BBS's areas once F3 has read them.
struct Visit {
  // Held by reference: the session must outlive the visit, and screen() and run() are shortcuts
  // into it.
  SetupSession& session;
  NodeDatabase nodes;
  BbsAreaList bbs;
  size_t count = 0;  // records in the list

  Screen& screen() { return session.screen; }
  ComposeRun& run() { return session.run; }
  uint8_t FileBaseType() const { return session.run.cfg.FileBaseType(); }
  // Area Number is offered for these two types alone; types 0 and 1 work with the list file.
  bool HasAreaNumbers() const { return FileBaseType() == 2 || FileBaseType() == 3; }
};

void DrawCount(Visit& v, Attr attr) {
  // Column 64 of row 3 lies on the top edge of kListWindow and above kRecordWindow, which starts
  // at row 4, so the count stays visible while a record is open.
  v.screen().Write(kCountColumn, kCountRow, IntToText(static_cast<int64_t>(v.count), 4), attr);
}
Attr CountInCyan() { return MakeAttr(kCyan, kBlack); }

// ---- fields both records have (values at column 18) ----

template <typename R>
EditorField TextField(Screen& s, const char* label, const char* help, int row, int width, bool upperCase, R& r,
                      std::string (R::*get)() const, void (R::*set)(std::string_view)) {
  // The closures hold references to the record and the screen and copies of everything else, so
  // the record must outlive the FieldEditor that receives the field. The text is edited in a local
  // copy; after Esc the setter is not called and the record keeps its value.
  EditorField f{label, help, row, kValueColumn, kValueWidth, [&r, get] { return (r.*get)(); }};
  f.enter = [&s, &r, get, set, row, width, upperCase] {
    std::string text = (r.*get)();
    if (EditText(s, kValueColumn, row, width, text, upperCase) != kKeyEsc) (r.*set)(text);
  };
  return f;
}

EditorField ToggleField(const char* label, const char* help, int row, std::function<bool()> on,
                        std::function<void()> flip) {
  EditorField f{label, help, row, kValueColumn, kValueWidth, [on] { return YesNo(on()); }};
  f.space = std::move(flip);
  return f;
}

// The destination, checked (and offered for creation) as every path; an empty list file
// becomes the default one of a FILES.BBS base or of none.
template <typename R>
EditorField DestinationField(Visit& v, const char* help, int row, R& r) {
  EditorField f{"Destination", help, row, kValueColumn, kValueWidth, [&r] { return r.Destination(); }};
  f.enter = [&v, &r, row] {
    std::string path = r.Destination();
    // Esc returns before the directory check, so an abandoned path is neither checked nor stored.
    if (EditPath(v.screen(), kValueColumn, row, kValueWidth, path) == kKeyEsc) return;
    CheckDirectory(v.screen(), path);
    r.SetDestination(path);
    // The destination is read back from the record, so the default is derived from what was
    // stored. A list file that is already entered is not replaced.
    if (!r.Destination().empty() && r.ListFile().empty() && v.FileBaseType() <= 1)
      r.SetListFile(DefaultListFile(r.Destination(), v.FileBaseType()));
  };
  return f;
}

template <typename R>
EditorField ListFileField(Screen& s, const char* label, const char* help, int row, R& r) {
  EditorField f{label, help, row, kValueColumn, kValueWidth, [&r] { return r.ListFile(); }};
  f.enter = [&s, &r, row] {
    std::string text = r.ListFile();
    if (EditPath(s, kValueColumn, row, kValueWidth, text) != kKeyEsc) r.SetListFile(text);
  };
  return f;
}

template <typename R>
EditorField AreaNumberField(Visit& v, int row, R& r) {
  EditorField f{"Area Number", "Number of FileArea in BBS", row, kValueColumn, kValueWidth,
                [&r] { return IntToText(r.AreaNumber(), 5); }};
  f.enter = [&v, &r, row] {
    int64_t n = r.AreaNumber();
    // The limits keep n within 0 to 65535, so the cast to uint16_t loses nothing.
    EditNumber(v.screen(), kValueColumn, row, 5, n, 0, 65535);
    r.SetAreaNumber(static_cast<uint16_t>(n));
  };
  return f;
}

template <typename R>
EditorField GroupField(Visit& v, const char* help, int row, R& r) {
  EditorField f{"Group", help, row, kValueColumn, kValueWidth, [&v, &r] { return GroupLine(v.run(), r.Group()); }};
  f.enter = [&v, &r] {
    char g = r.Group();
    ChooseGroup(v.screen(), v.run(), g);
    r.SetGroup(g);
  };
  return f;
}

// ---- magic files ----

// The days of the week in a tag list, and "All"; Enter takes the tagged ones.
void ChooseDays(Screen& s, MagicRecord& m) {
  ClearStatus(s);
  ShowStatusAt(s, 66, "Space to Toggle");
  s.OpenWindow(Rect{9, 4, 15, 13});
  PickList list(Rect{10, 5, 13, 12});
  list.tagMode = true;
  // Bit d of OnDays stands for day d: 62 (bits 1 to 5) opens with Monday to Friday tagged, and
  // Enter with the same tags gives 2 + 4 + 8 + 16 + 32 = 62 again.
  for (int d = 0; d < 7; ++d) list.Add(kDayAbbrev[d], d, (m.OnDays() >> d) & 1);
  list.Add("All", 7);
  if (list.Run(s) == kKeyEnter) {
    uint8_t days = 0;
    for (const PickLine& line : list.Lines())
      if (line.tagged) days = static_cast<uint8_t>(days | (1u << line.ref));  // "All" is bit 7
    // A tagged "All" wins over the single days: the result is 127, bits 0 to 6, and bit 7 itself
    // is not stored. With no line tagged the mask is 0.
    m.SetOnDays(days & 0x80 ? 127 : days);
  }
  s.CloseWindow();
}

// What the editor templates below need to know of magic records. AreaKind offers the same names,
// so a member that a template starts to use has to exist in both.
struct MagicKind {
  using Db = MagicDatabase;
  using Record = MagicRecord;
  static constexpr const char* kTitle = "Magics    ";
  static constexpr const char* kWriting = "Writing file configuration...";

  static void DrawNodes(Visit& v, const Record& m) {
    DrawShortAddresses(v.screen(), ShortAddressParts(m.nodes), 21, 22);
  }

  static void AddFields(Visit& v, FieldEditor& e, Record& m) {
    Screen& s = v.screen();
    e.Add(TextField(s, "MagicName", "Magic name of file", 5, 20, true, m, &Record::MagicName, &Record::SetMagicName));
    e.Add(TextField(s, "FileMask", "Mask of file", 6, 12, true, m, &Record::FileMask, &Record::SetFileMask));
    e.Add(TextField(s, "Description", "Description of file", 7, kValueWidth, false, m, &Record::Description,
                    &Record::SetDescription));
    e.Add(DestinationField(v, "Where to move file to", 8, m));
    EditorField list = ListFileField(s, "List File", "File to add descriotions to", 9, m);
    // Base types 0 and 1 have the field in any case; for the others it depends on the Listfile
    // option, so switching that option further down changes whether this line applies.
    list.available = [&v, &m] { return v.FileBaseType() <= 1 || m.Option(kMagicListfile); };
    e.Add(std::move(list));
    EditorField number = AreaNumberField(v, 10, m);
    number.available = [&v] { return v.HasAreaNumbers(); };
    e.Add(std::move(number));
    e.Add(GroupField(v, "Group which file belongs to", 11, m));
    EditorField days{"On Days", "Process file on which days", 12, kValueColumn, kValueWidth,
                     [&m] { return DaysText(m.OnDays()); }};
    days.enter = [&s, &m] { ChooseDays(s, m); };
    e.Add(std::move(days));
    EditorField keep{"Keep Latest", "Number of files to keep (0=All)", 13, kValueColumn, kValueWidth,
                     [&m] { return IntToText(m.KeepLatest(), 3); }};
    keep.enter = [&s, &m] {
      int64_t n = m.KeepLatest();
      // 255 is the largest number the cast to uint8_t can keep. The row has to match the one given
      // to the field above, or the input appears on another line.
      EditNumber(s, kValueColumn, 13, 3, n, 0, 255);
      m.SetKeepLatest(static_cast<uint8_t>(n));
    };
    e.Add(std::move(keep));
    // The inner closures copy bit and refer only to m, so the fields stay valid after this helper
    // and AddFields have returned.
    auto option = [&](const char* label, const char* help, int row, int bit) {
      return ToggleField(label, help, row, [&m, bit] { return m.Option(bit); },
                         [&m, bit] { m.SetOption(bit, !m.Option(bit)); });
    };
    e.Add(option("Auto Forward", "!Forward new files found in destination directory to downlinks", 14,
                 kMagicAutoForward));
    e.Add(option("AliasList", "!Update alias list when magic has been processed", 15, kMagicAliasList));
    e.Add(option("No Delete", "!Do NOT remove file from inbound after processing", 16, kMagicNoDelete));
    e.Add(option("Allow Repack", "!Allow repacking of file into another archive format", 17, kMagicAllowRepack));
    // Listfile: the list file as well as the file base; a FILES.BBS base has nothing else.
    EditorField listfile = option("Listfile", "!Write file information to ListFilename also", 18, kMagicListfile);
    listfile.available = [&v] { return v.FileBaseType() == 0 || v.HasAreaNumbers(); };
    e.Add(std::move(listfile));
    e.Add(TextField(s, "Commands", "Commands to execute prior to moving file", 19, 59, false, m, &Record::Commands,
                    &Record::SetCommands));
    // This field has no value closure: the addresses beside it are drawn by DrawNodes, which
    // therefore has to run again after the list was edited.
    EditorField nodes{"Nodes", "Nodes to send file to", 21};
    nodes.enter = [&v, &m] {
      EditMagicNodes(v.screen(), v.nodes, m.nodes);
      DrawNodes(v, m);
    };
    e.Add(std::move(nodes));
    // Some of the conditions above read the record, such as List File on the Listfile option, so
    // one change can alter what applies on other lines.
    ShowAllAfterEveryChange(e);
  }

  static std::string Name(const Record& m) { return m.MagicName(); }
  // A new magic is due on all seven days (127 is bits 0 to 6) and has a blank group. RunEditor
  // adds it to the database only if it was given a name.
  static Record New() {
    Record m;
    m.SetGroup(' ');
    m.SetOnDays(127);
    return m;
  }
  static void Opened(Screen&, const Db&) {}
  // Returns 0 or an errno value; RunEditor treats ENOENT, a missing file, as an empty database
  // without a message.
  static int Load(ComposeRun& run, Db& db) { return LoadMagicDatabase(run, db); }
  static bool Changed(const Db& db) { return MagicDatabaseChanged(db); }
  static bool Save(ComposeRun& run, Db& db) { return SaveMagicDatabase(run, db); }
  static void Free(ComposeRun& run, Db& db) { FreeMagicDatabase(run, db); }
};

// ---- file areas ----

struct AreaKind {
  using Db = AreaDatabase;
  using Record = TicAreaRecord;
  static constexpr const char* kTitle = "Areas     ";
  static constexpr const char* kWriting = "Writing area configuration...";

  static void DrawNodes(Visit& v, const Record& a) {
    DrawShortAddresses(v.screen(), ShortAddressParts(a.nodes), 20, 22);
  }

  // A passthrough area keeps no files: what it would do with them does not apply.
  static void AddFields(Visit& v, FieldEditor& e, Record& a) {
    Screen& s = v.screen();
    // Copied into the closures below, because it is a local of AddFields and they are called
    // later, while the editor runs. Each call reads the option afresh, so switching PassThrough
    // takes effect at once.
    auto pass = [&a] { return a.Option(kAreaPassthrough); };
    auto unlessPass = [pass] { return !pass(); };
    e.Add(TextField(s, "Areatag", "Areatag of file area", 5, 20, true, a, &Record::Areatag, &Record::SetAreatag));
    e.Add(TextField(s, "Description", "Description of file area to use for manager requests", 6, kValueWidth, false,
                    a, &Record::Description, &Record::SetDescription));
    EditorField destination = DestinationField(v, "Where to move received files to", 7, a);
    // Only the display is replaced; the stored destination stays in the record and shows again
    // when PassThrough is switched off.
    destination.value = [&a, pass] { return pass() ? std::string(" ** PASSTHROUGH ** ") : a.Destination(); };
    // The capture copies the action made by DestinationField before the assignment replaces it, so
    // the wrapper can still call it.
    destination.enter = [pass, enter = destination.enter] {
      if (!pass()) enter();
    };
    e.Add(std::move(destination));
    EditorField list = ListFileField(s, "ListFilename", "File to add description of file to", 8, a);
    // The Listfile bit of an area lies in Options2, hence the mask here instead of a call to
    // Option.
    list.available = [&v, &a, pass] {
      return !pass() && (v.FileBaseType() <= 1 || (a.Options2() & (1u << kAreaListfile)));
    };
    e.Add(std::move(list));
    EditorField number = AreaNumberField(v, 9, a);
    number.available = [&v, pass] { return !pass() && v.HasAreaNumbers(); };
    e.Add(std::move(number));
    e.Add(GroupField(v, "Group to which file area belongs", 10, a));
    // Some calls pass an empty function for available; their fields then have no condition, like
    // those that never set one.
    auto option = [&](const char* label, const char* help, int row, int bit, std::function<bool()> available) {
      EditorField f = ToggleField(label, help, row, [&a, bit] { return a.Option(bit); },
                                  [&a, bit] { a.SetOption(bit, !a.Option(bit)); });
      f.available = std::move(available);
      return f;
    };
    e.Add(option("Use Replace", "!Remove file specified by replace keyword in control file", 11, kAreaUseReplace,
                 unlessPass));
    // Exact Match refines Use Replace, so it needs that option set as well as an area that keeps
    // files.
    e.Add(option("Exact Match", "!Include extension when Use Replace is activated", 12, kAreaExactMatch,
                 [&a, pass] { return !pass() && a.Option(kAreaUseReplace); }));
    e.Add(option("Save Info", "!Save information about new files for anouncements", 13, kAreaSaveInfo, {}));
    e.Add(option("Auto Hatch", "!Hatch new files found in destination directory", 14, kAreaAutoHatch, unlessPass));
    // PassThrough must not depend on unlessPass: once set, it would make itself unavailable and
    // could not be cleared.
    e.Add(option("PassThrough", "!Remove received files after all nodes picked up their copy", 15,
                 kAreaPassthrough, {}));
    e.Add(option("Public Area", "!Allow all connected nodes to hatch files", 16, kAreaPublic, {}));
    e.Add(option("Allow Repack", "!Allow repacking of file into another archive format", 17, kAreaAllowRepack,
                 unlessPass));
    // The exclusive or flips this one bit and keeps the rest of Options2.
    EditorField listfile = ToggleField(
        "Listfile", "!Write file information to ListFilename also", 18,
        [&a] { return (a.Options2() >> kAreaListfile) & 1; },
        [&a] { a.SetOptions2(static_cast<uint8_t>(a.Options2() ^ (1u << kAreaListfile))); });
    listfile.available = [&v, pass] { return !pass() && v.HasAreaNumbers(); };
    e.Add(std::move(listfile));
    EditorField nodes{"Nodes", "Connected nodes", 20};
    nodes.enter = [&v, &a] {
      EditAreaNodes(v.screen(), v.nodes, a, false);
      DrawNodes(v, a);
    };
    e.Add(std::move(nodes));
    ShowAllAfterEveryChange(e);
  }

  static std::string Name(const Record& a) { return a.Areatag(); }
  static Record New() {
    Record a;
    a.SetGroup(' ');
    return a;
  }
  // Called once per visit, after loading and before the list window opens.
  static void Opened(Screen& s, const Db& db) {
    if (db.hasPendingArea) MessageBoxKey(s, "New Areas were added to the database...");
  }
  static int Load(ComposeRun& run, Db& db) { return LoadAreaDatabase(run, db); }
  static bool Changed(const Db& db) { return AreaDatabaseChanged(db); }
  static bool Save(ComposeRun& run, Db& db) { return SaveAreaDatabase(run, db); }
  static void Free(ComposeRun& run, Db& db) { FreeAreaDatabase(run, db); }
};

// ---- one editor ----

// The record display in its window: every label and value, the node list, the count above.
template <typename Kind>
void OpenRecord(Visit& v, FieldEditor& e, typename Kind::Record& r) {
  // The fields have to be added first, as ShowDisplay draws what the editor holds.
  Kind::AddFields(v, e, r);
  v.screen().OpenWindow(kRecordWindow);
  // The count turns cyan while a record is in front; the loop in RunEditor puts the frame colour
  // back.
  DrawCount(v, CountInCyan());
  ShowDisplay(e, kLabelWidth);
  Kind::DrawNodes(v, r);
}

// Edits r in place. There is no copy to return to, so changes stay however the screen is left. For
// a listed record r is the element of the database itself; for Ins it is a local that RunEditor
// adds afterwards.
template <typename Kind>
void RecordScreen(Visit& v, typename Kind::Record& r) {
  FieldEditor e(v.screen(), kLabelWidth);
  OpenRecord<Kind>(v, e, r);
  e.Run();
  v.screen().CloseWindow();
}

// Shows the record and asks a question on the status line; the key.
template <typename Kind>
int AskAbout(Visit& v, typename Kind::Record& r, std::string_view question) {
  Screen& s = v.screen();
  // This editor only draws the fields; Run is not called, so nothing can be edited here. The plain
  // key goes back to the caller, which decides the default: ImportInto takes Enter as yes, while
  // the delete question needs y or Y.
  FieldEditor e(s, kLabelWidth);
  OpenRecord<Kind>(v, e, r);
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
  // One line per area in the same order, so the number of the chosen line is the index into found.
  for (const FileAreaRecord& a : found) pick.Add(a.Path() + "," + a.Description());
  ShowStatus(s, "Choose area to import BBS-info from");
  const int end = pick.Run(s);
  if (end != kKeyEnter && end != kKeySpace) return;
  const FileAreaRecord& a = found[static_cast<size_t>(pick.Current())];
  // These three are overwritten whatever the record held before.
  r.SetDestination(a.Path());
  r.SetAreaNumber(static_cast<uint16_t>(a.AreaNumber()));
  r.SetListFile(a.ListFile());
  if (r.Description().empty()) r.SetDescription(a.Description());
}

// Esc: the question when the database changed; true when the editor is left.
template <typename Kind>
bool Leave(Visit& v, typename Kind::Db& db) {
  Screen& s = v.screen();
  // Frees both databases, so it may run only when the editor is left. After a result of false
  // RunEditor goes on working with them.
  auto done = [&] {
    Kind::Free(v.run(), db);
    FreeNodeDatabase(v.run(), v.nodes);
    return true;
  };
  if (!Kind::Changed(db)) return done();
  DrawCount(v, CountInCyan());
  // n and N drop the changes, Esc returns to the list, and every other key saves.
  const int key = AskSaveChanges(s);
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
  const int nodeError = LoadNodeDatabase(v.run(), v.nodes);
  ClearStatus(s);
  // A file that exists but cannot be read is said so, as the list then starts empty.
  if (error != 0 && error != ENOENT) MessageBoxKey(s, "Could not read " + db.path + ": " + std::strerror(error));
  if (nodeError != 0 && nodeError != ENOENT)
    MessageBoxKey(s, "Could not read " + v.nodes.path + ": " + std::strerror(nodeError));
  Kind::Opened(s, db);
  // An alias, not a copy: the list keys change the very records that Leave compares and saves.
  auto& records = db.records;
  s.OpenWindow(kListWindow, Kind::kTitle);
  PickList list(kListArea);
  // Takes the list as a parameter because MoveRecord receives this function as well and fills a
  // list with it.
  auto fill = [&](PickList& l) {
    l.Clear();
    // A line has 1 + 1 + 21 + 36 = 59 characters, exactly columns 11 to 69 of kListArea.
    for (const auto& r : records)
      l.Add(std::string(1, r.Group()) + " " + Padded(Kind::Name(r), 21) + Padded(r.Description(), 36));
  };
  // Count and lines are rebuilt in every round, so a key that changes the records needs no redraw
  // of its own.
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
      // The record was edited outside the vector and joins it at the end. Leaving the name empty
      // is the way to abandon a new entry.
      if (!Kind::Name(r).empty()) records.push_back(r);
      continue;
    }
    if (key == kKeyF1) {
      ShowWorking(s);
      // The sort key is the group letter followed by the name: ABC in group B is compared as
      // "BABC" and so comes after the records of group A.
      SortInFront(records, [](const auto& r) { return std::string(1, r.Group()) + Kind::Name(r); });
      continue;
    }
    if (key == kKeyF4) {
      // Without any node there is nothing to change globally, and the key does nothing.
      if (!v.nodes.records.empty()) GlobalNodeChange(s, v.run(), v.nodes, records);
      continue;
    }
    if (i < 0) continue;  // the keys below act on the current record
    // Good for this round only: removing or moving elements can leave the reference pointing at
    // another record, so it is not used after those calls.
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
  // Seven days of three letters and a blank fill the 28 characters exactly; 65 (bits 0 and 6)
  // gives "Sun Sat " and 20 blanks.
  for (int d = 0; d < 7; ++d)
    if ((onDays >> d) & 1) text += std::string(kDayAbbrev[d]) + " ";
  return Padded(text, 28);
}

void EditMagicNames(SetupSession& session) { RunEditor<MagicKind>(session); }
void EditFileAreas(SetupSession& session) { RunEditor<AreaKind>(session); }

}  // namespace olvex
