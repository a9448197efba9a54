// The Local menu's list editors.
#include "setup/local_lists.h"

#include <algorithm>
#include <cstdint>

#include "config/files.h"
#include "config/text.h"
#include "setup/bbs_areas.h"
#include "setup/dialogs.h"
#include "setup/field_editor.h"
#include "setup/field_input.h"
#include "setup/list_editor.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

// Runs the editors for BBS file areas, skip files, log files and local boards, working straight on
// the vectors in ss.run.cfg, so a finished field counts at once and leaving a list undoes nothing.
// Each loop fills its PickList from the records, waits for a key and changes the vector; line i
// must therefore be record i. Areas and boards open a FieldEditor whose field actions hold
// references to the record, so the vector must not grow or shrink while the form runs. The
// one-text lists share EditOneLineList and type in place.
constexpr int kLabelColumn = 4, kValueColumn = 20, kLabelWidth = 14;
constexpr const char* kOneLineKeys = "Ins = New | Del = Delete | Enter = Edit";
constexpr const char* kDeleteEntry = "Delete This Entry (y/N)?";

// A stored 16-bit number that the editors offer as a word 1..65535.
int64_t Word(int16_t n) { return static_cast<uint16_t>(n); }

// ---- BBS file areas --------------------------------------------------------------------------

constexpr Rect kAreaWindow{10, 4, 70, 20}, kAreaList{11, 5, 69, 19}, kAreaScreen{3, 5, 78, 12};
constexpr int kAreaTextWidth = 57;

// Types 2 and 3 identify an area by number, types 0 and 1 use a list file, and from 4 on row 8 has
// neither.
bool HasAreaNumbers(uint8_t fileBaseType) { return fileBaseType == 2 || fileBaseType == 3; }

// The two marks take three columns whether set or not, so the texts behind them line up: an area
// for search only starts with S and two blanks.
std::string AreaLine(uint8_t type, const FileAreaRecord& a) {
  std::string line = a.ForSearch() ? "S" : " ";
  line += a.ForNewFiles() ? "N " : "  ";
  if (HasAreaNumbers(type)) line += IntToText(Word(a.AreaNumber()), 5) + " ";
  return line + a.Path() + "," + a.Description();
}

// The record screen of a file area: label, ": " and value per row, values at column 20.
// Row 8 holds the area number or the list file, as the file base has them, and stays
// empty for a type it does not know.
void AddAreaFields(SetupSession& ss, FieldEditor& e, FileAreaRecord& a) {
  Screen& s = ss.screen;
  const uint8_t type = ss.run.cfg.FileBaseType();
  EditorField path{"Path", "Path to file area", 6, kValueColumn, kAreaTextWidth, [&a] { return a.Path(); }};
  path.enter = [&s, &a, type] {
    std::string text = a.Path();
    if (EditPath(s, kValueColumn, 6, kAreaTextWidth, text) == kKeyEsc) return;
    // A path is stored even when CheckDirectory returns false; the result only decides whether a
    // list file name is derived from it.
    const bool exists = CheckDirectory(s, text);
    a.SetPath(text);
    // Fills an empty list file only, so a name typed earlier survives a change of path.
    if (exists && a.ListFile().empty() && type <= 1) a.SetListFile(DefaultListFile(a.Path(), type));
  };
  e.Add(std::move(path));
  EditorField description{"Description", "Description of file area", 7, kValueColumn, kAreaTextWidth,
                          [&a] { return a.Description(); }};
  description.enter = [&s, &a] {
    std::string text = a.Description();
    if (EditText(s, kValueColumn, 7, kAreaTextWidth, text) != kKeyEsc) a.SetDescription(text);
  };
  e.Add(std::move(description));
  if (HasAreaNumbers(type)) {
    EditorField number{"Area Number", "Number of FileArea in BBS", 8, kValueColumn, 5,
                       [&a] { return IntToText(Word(a.AreaNumber()), 5); }};
    number.enter = [&s, &a] {
      int64_t n = Word(a.AreaNumber());
      EditNumber(s, kValueColumn, 8, 5, n, 1, 65535);
      // Numbers above 32767 are kept as negative 16-bit values: 40000 is stored as -25536, and
      // Word turns it back into 40000 for display.
      a.SetAreaNumber(static_cast<int16_t>(n));
    };
    e.Add(std::move(number));
  } else if (type <= 1) {
    EditorField list{"List File", "Name of file to add descriptions to", 8, kValueColumn, kAreaTextWidth,
                     [&a] { return a.ListFile(); }};
    list.enter = [&s, &a] {
      std::string text = a.ListFile();
      if (EditPath(s, kValueColumn, 8, kAreaTextWidth, text) != kKeyEsc) a.SetListFile(text);
    };
    e.Add(std::move(list));
  }
  // The field actions outlive this call, so they copy bit and refer only to the record. The
  // exclusive or turns one bit and leaves the other alone: flags 3 with bit 1 become 2, and
  // pressed again 3.
  auto flag = [&](const char* label, const char* help, int row, uint8_t bit) {
    EditorField f{label, help, row, kValueColumn, 3, [&a, bit] { return YesNo(a.Flags() & bit); }};
    f.space = [&a, bit] { a.SetFlags(a.Flags() ^ bit); };
    e.Add(std::move(f));
  };
  flag("SearchRequests", "!Use this area for searchrequests", 9, 1);
  flag("NewFiles", "!Use this area for newfile searches", 10, 2);
  EditorField group{"Group", "Group for selective announcements", 11, kValueColumn, kAreaTextWidth,
                    [&ss, &a] { return GroupLine(ss.run, a.Group()); }};
  group.enter = [&ss, &a] {
    char g = a.Group();
    ChooseGroup(ss.screen, ss.run, g);
    a.SetGroup(g);
  };
  e.Add(std::move(group));
  // Must come after the last Add, since it walks the fields present. A new path can fill in the
  // list file, which is why one change redraws the other values.
  ShowAllAfterEveryChange(e);
}

void EditArea(SetupSession& ss, FileAreaRecord& a) {
  FieldEditor e(ss.screen, kLabelWidth);
  AddAreaFields(ss, e, a);
  e.RunInWindow(kAreaScreen);
}

FileAreaRecord NewArea() {
  FileAreaRecord a;
  // Bits 1 and 2 together: a new area takes part in both search requests and new file searches.
  a.SetFlags(3);
  a.SetGroup(' ');
  return a;
}

// F3: BBS areas tagged in a list of them are appended, whatever key ends the list.
void ImportBbsAreas(SetupSession& ss, BbsAreaList& bbs) {
  Screen& s = ss.screen;
  const std::vector<FileAreaRecord>& found = GetBbsAreaList(ss.run, bbs);
  PickList pick(kAreaList);
  pick.tagMode = true;
  // The line's ref keeps the index into found, from which the tagged record is fetched below.
  for (size_t n = 0; n < found.size(); ++n) pick.Add(found[n].Path() + "," + found[n].Description(), static_cast<int64_t>(n));
  ShowStatus(s, "Tag areas to import with spacebar, then press enter...");
  if (found.empty()) MessageBoxKey(s, "No Areas found to import...");
  pick.Run(s);
  for (const PickLine& line : pick.Lines())
    if (line.tagged) ss.run.cfg.areas.push_back(found[static_cast<size_t>(line.ref)]);
}

// ---- lists of one text per record ------------------------------------------------------------

struct OneLineForm {
  Rect window;
  const char* title;
  // In both uses the text width equals the list width: columns 21..32 give 12 and 11..70 give 60,
  // so typing stays inside the window.
  Rect list;
  int width;  // of the text, typed where the line stands
  bool path;  // a path keeps the form it was typed in; anything else is upper case
};

// Get reads the one text of a record and set writes it, so the loop needs nothing else of T but a
// default constructor and copying. Enter edits over the current line, Ins below the last one, and
// Esc in the input leaves the records as they were.
template <typename T, typename Get, typename Set>
void EditOneLineList(Screen& s, std::vector<T>& records, const OneLineForm& form, Get get, Set set) {
  s.OpenWindow(form.window, form.title);
  PickList list(form.list);
  auto rebuild = [&] {
    list.Clear();
    for (const T& r : records) list.Add(get(r));
  };
  auto input = [&](int row, std::string& text) {
    return form.path ? EditPath(s, form.list.left, row, form.width, text)
                     : EditText(s, form.list.left, row, form.width, text, true);
  };
  for (;;) {
    ShowStatus(s, kOneLineKeys);
    rebuild();
    const int key = list.Run(s);
    const int i = list.Current();
    if (key == kKeyEsc) break;
    if (key == kKeyEnter && i >= 0) {
      std::string text = get(records[static_cast<size_t>(i)]);
      // RowOnPage counts from the top of the page, so the input covers the line being edited even
      // after scrolling.
      if (input(form.list.top + list.RowOnPage(), text) != kKeyEsc) set(records[static_cast<size_t>(i)], text);
    } else if (key == kKeyIns) {
      // Typed on the row below the last line shown, or on the bottom row.
      const int shown = std::min(static_cast<int>(records.size()) - list.FirstShown(), form.list.Height());
      std::string text;
      // Both lists show rows 5 to 19. With 3 records the new text is typed on row 5 + 3 = 8; with
      // a full page 5 + 15 = 20 is cut to 19. Esc or an empty text adds nothing.
      if (input(std::min(form.list.top + shown, form.list.bottom), text) == kKeyEsc || text.empty()) continue;
      T r;
      set(r, text);
      records.push_back(r);
      // The list needs the new line before it can be made current.
      rebuild();
      list.SetCurrent(static_cast<int>(records.size()) - 1);
    } else if (key == kKeyDel && i >= 0 && ConfirmDelete(s, "Delete Highlighted Entry (y/N)?")) {
      RemoveCurrent(records, list);
    }
  }
  s.CloseWindow();
}

// ---- local boards ----------------------------------------------------------------------------

constexpr Rect kBoardWindow{10, 4, 70, 20}, kBoardList{11, 5, 68, 19}, kBoardScreen{3, 5, 78, 8};
constexpr int kBoardNameWidth = 50;

std::string BoardLine(const LocalBoardRecord& b) { return IntToText(Word(b.Board()), 5) + " " + b.Name(); }

void EditBoard(Screen& s, LocalBoardRecord& b) {
  FieldEditor e(s, 0);
  EditorField name{"AreaName", "Name of local message board", 6, kValueColumn, kBoardNameWidth,
                   [&b] { return b.Name(); }};
  name.enter = [&s, &b] {
    std::string text = b.Name();
    if (EditText(s, kValueColumn, 6, kBoardNameWidth, text) != kKeyEsc) b.SetName(text);
  };
  e.Add(std::move(name));
  EditorField number{"BoardNumber", "Boardnumber in messagebase", 7, kValueColumn, 5,
                     [&b] { return IntToText(Word(b.Board()), 5); }};
  number.enter = [&s, &b] {
    int64_t n = Word(b.Board());
    EditNumber(s, kValueColumn, 7, 5, n, 1, 65535);
    // Stored like an area number, so that 32768 to 65535 survive the signed field.
    b.SetBoard(static_cast<int16_t>(n));
  };
  e.Add(std::move(number));
  e.RunInWindow(kBoardScreen);
}

// Draws the record by hand in the window and on the rows that EditBoard uses, so a field moved or
// added there has to be changed here as well.
bool ConfirmBoardDelete(Screen& s, const LocalBoardRecord& b) {
  s.OpenWindow(kBoardScreen);
  s.Write(kLabelColumn, 6, Padded("AreaName", kLabelWidth) + ": " + b.Name(), s.colors.normal);
  s.Write(kLabelColumn, 7, Padded("BoardNumber", kLabelWidth) + ": " + IntToText(Word(b.Board()), 3),
          s.colors.normal);
  const bool yes = ConfirmDelete(s, kDeleteEntry);
  s.CloseWindow();
  return yes;
}

}  // namespace

void EditBbsFileAreas(SetupSession& ss) {
  Screen& s = ss.screen;
  std::vector<FileAreaRecord>& areas = ss.run.cfg.areas;
  BbsAreaList bbs;  // read at the first F3 of this visit
  s.OpenWindow(kAreaWindow, "FileAreas");
  PickList list(kAreaList);
  for (;;) {
    ShowStatus(s, "Ins=New | Del=Delete | Enter=Edit | F1=Sort | F3=Import");
    list.Clear();
    for (const FileAreaRecord& a : areas) list.Add(AreaLine(ss.run.cfg.FileBaseType(), a));
    const int key = list.Run(s);
    const int i = list.Current();
    if (key == kKeyEsc) break;
    switch (key) {
      case kKeyEnter:
        if (i >= 0) EditArea(ss, areas[static_cast<size_t>(i)]);
        break;
      case kKeyIns: {
        // Edited outside the vector and appended only with a path, so leaving the form without one
        // drops the new area.
        FileAreaRecord a = NewArea();
        EditArea(ss, a);
        if (!a.Path().empty()) areas.push_back(a);
        break;
      }
      case kKeyDel: {
        if (i < 0) break;
        // The form is built for its labels and values and never run. Its fields refer to the
        // record in the vector, so nothing may draw it again after RemoveCurrent.
        FieldEditor e(s, kLabelWidth);
        AddAreaFields(ss, e, areas[static_cast<size_t>(i)]);
        s.OpenWindow(kAreaScreen);
        ShowDisplay(e, kLabelWidth);
        const bool yes = ConfirmDelete(s, kDeleteEntry);
        s.CloseWindow();
        if (yes) RemoveCurrent(areas, list);
        break;
      }
      case kKeyF1:
        ShowWorking(s);
        // Two areas with the same path change places at each F1, as SortInFront reverses equal
        // keys.
        SortInFront(areas, [](const FileAreaRecord& a) { return a.Path(); });
        break;
      case kKeyF3:
        ImportBbsAreas(ss, bbs);
        break;
      default:
        break;
    }
  }
  s.CloseWindow();
}

void EditSkipFiles(SetupSession& ss) {
  EditOneLineList(
      ss.screen, ss.run.cfg.skipFiles, OneLineForm{{19, 4, 34, 20}, "SkipFiles", {21, 5, 32, 19}, 12, false},
      [](const SkipFileRecord& r) { return r.Mask(); },
      [](SkipFileRecord& r, const std::string& text) { r.SetMask(text); });
}

void EditLogFiles(SetupSession& ss) {
  EditOneLineList(
      ss.screen, ss.run.cfg.logFiles, OneLineForm{{9, 4, 72, 20}, "LogFiles", {11, 5, 70, 19}, 60, true},
      [](const LogFileRecord& r) { return r.Name(); },
      [](LogFileRecord& r, const std::string& text) { r.SetName(text); });
}

void EditLocalBoards(SetupSession& ss) {
  Screen& s = ss.screen;
  std::vector<LocalBoardRecord>& boards = ss.run.cfg.localBoards;
  s.OpenWindow(kBoardWindow, "LocalBoards");
  PickList list(kBoardList);
  for (;;) {
    ShowStatus(s, kOneLineKeys);
    list.Clear();
    for (const LocalBoardRecord& b : boards) list.Add(BoardLine(b));
    const int key = list.Run(s);
    const int i = list.Current();
    if (key == kKeyEsc) break;
    if (key == kKeyEnter && i >= 0) {
      EditBoard(s, boards[static_cast<size_t>(i)]);
    } else if (key == kKeyIns) {
      // A board left without a name is dropped, whatever number was typed.
      LocalBoardRecord b;
      EditBoard(s, b);
      if (!b.Name().empty()) boards.push_back(b);
    } else if (key == kKeyDel && i >= 0 && ConfirmBoardDelete(s, boards[static_cast<size_t>(i)])) {
      RemoveCurrent(boards, list);
    }
  }
  s.CloseWindow();
}

}  // namespace olvex
