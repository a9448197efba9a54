// The Local menu's list editors.
#include "setup/local_lists.h"

#include <algorithm>
#include <cstdint>

#include "config/util.h"
#include "setup/bbs_areas.h"
#include "setup/dialogs.h"
#include "setup/field_input.h"
#include "setup/field_screen.h"
#include "setup/list_editor.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

constexpr int kLabelColumn = 4, kValueColumn = 20, kLabelWidth = 14;
constexpr const char* kOneLineKeys = "Ins = New | Del = Delete | Enter = Edit";
constexpr const char* kDeleteEntry = "Delete This Entry (y/N)?";

// A stored 16-bit number that the editors offer as a word 1..65535.
int64_t Word(int16_t n) { return static_cast<uint16_t>(n); }

// ---- BBS file areas --------------------------------------------------------------------------

constexpr Rect kAreaWindow{10, 4, 70, 20}, kAreaList{11, 5, 69, 19}, kAreaScreen{3, 5, 78, 12};
constexpr int kAreaTextWidth = 57;

bool HasAreaNumbers(uint8_t fileBaseType) { return fileBaseType == 2 || fileBaseType == 3; }

std::string AreaLine(uint8_t type, const FileAreaRecord& a) {
  std::string line = a.ForSearch() ? "S" : " ";
  line += a.ForNewFiles() ? "N " : "  ";
  if (HasAreaNumbers(type)) line += IntToText(Word(a.AreaNumber()), 5) + " ";
  return line + a.Path() + "," + a.Description();
}

enum class AreaField { kPath, kDescription, kAreaNumber, kListFile, kSearch, kNewFiles, kGroup };

struct AreaRow {
  AreaField field;
  int row;
  const char* label;
  const char* help;
};

// The rows of the area screen; row 8 is the area number or the list file, as the file base
// has them, and stays empty for a type it does not know.
std::vector<AreaRow> AreaRows(uint8_t type) {
  std::vector<AreaRow> rows = {{AreaField::kPath, 6, "Path", "Path to file area"},
                               {AreaField::kDescription, 7, "Description", "Description of file area"}};
  if (HasAreaNumbers(type))
    rows.push_back({AreaField::kAreaNumber, 8, "Area Number", "Number of FileArea in BBS"});
  else if (type <= 1)
    rows.push_back({AreaField::kListFile, 8, "List File", "Name of file to add descriptions to"});
  rows.push_back({AreaField::kSearch, 9, "SearchRequests", "!Use this area for searchrequests"});
  rows.push_back({AreaField::kNewFiles, 10, "NewFiles", "!Use this area for newfile searches"});
  rows.push_back({AreaField::kGroup, 11, "Group", "Group for selective announcements"});
  return rows;
}

std::string AreaValue(const ComposeRun& run, const FileAreaRecord& a, AreaField field) {
  switch (field) {
    case AreaField::kPath: return a.Path();
    case AreaField::kDescription: return a.Description();
    case AreaField::kAreaNumber: return IntToText(Word(a.AreaNumber()), 5);
    case AreaField::kListFile: return a.ListFile();
    case AreaField::kSearch: return YesNo(a.ForSearch());
    case AreaField::kNewFiles: return YesNo(a.ForNewFiles());
    case AreaField::kGroup: return GroupLine(run, a.Group());
  }
  return {};
}

// The record display: each label, ": " and the value.
void DrawArea(SetupSession& ss, const FileAreaRecord& a) {
  Screen& s = ss.screen;
  for (const AreaRow& r : AreaRows(ss.run.cfg.FileBaseType()))
    s.Write(kLabelColumn, r.row,
            Padded(r.label, kLabelWidth) + ": " + Padded(AreaValue(ss.run, a, r.field), kAreaTextWidth),
            s.colors.normal);
}

void EditArea(SetupSession& ss, FileAreaRecord& a) {
  Screen& s = ss.screen;
  const uint8_t type = ss.run.cfg.FileBaseType();
  const std::vector<AreaRow> rows = AreaRows(type);
  FieldTable table;
  for (const AreaRow& r : rows) table.Add(Padded(r.label, kLabelWidth), r.help, r.row);
  s.OpenWindow(kAreaScreen);
  int current = 1;
  for (;;) {
    DrawArea(ss, a);
    const int key = RunFieldScreen(s, table, current);
    if (key == kKeyEsc) break;
    const AreaRow& r = rows[static_cast<size_t>(current - 1)];
    if (key == kKeySpace) {
      if (r.field == AreaField::kSearch) a.SetFlags(a.Flags() ^ 1);
      if (r.field == AreaField::kNewFiles) a.SetFlags(a.Flags() ^ 2);
      continue;
    }
    if (key != kKeyEnter) continue;
    switch (r.field) {
      case AreaField::kPath: {
        std::string path = a.Path();
        if (EditPath(s, kValueColumn, r.row, kAreaTextWidth, path) == kKeyEsc) break;
        const bool exists = CheckDirectory(s, path);
        a.SetPath(path);
        if (exists && a.ListFile().empty() && type <= 1) a.SetListFile(DefaultListFile(a.Path(), type));
        break;
      }
      case AreaField::kDescription: {
        std::string text = a.Description();
        if (EditText(s, kValueColumn, r.row, kAreaTextWidth, text) != kKeyEsc) a.SetDescription(text);
        break;
      }
      case AreaField::kAreaNumber: {
        int64_t n = Word(a.AreaNumber());
        EditNumber(s, kValueColumn, r.row, 5, n, 1, 65535);
        a.SetAreaNumber(static_cast<int16_t>(n));
        break;
      }
      case AreaField::kListFile: {
        std::string text = a.ListFile();
        if (EditPath(s, kValueColumn, r.row, kAreaTextWidth, text) != kKeyEsc) a.SetListFile(text);
        break;
      }
      case AreaField::kGroup: {
        char g = a.Group();
        ChooseGroup(s, ss.run, g);
        a.SetGroup(g);
        break;
      }
      case AreaField::kSearch: case AreaField::kNewFiles: break;
    }
  }
  s.CloseWindow();
}

FileAreaRecord NewArea() {
  FileAreaRecord a;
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
  Rect list;
  int width;  // of the text, typed where the line stands
  bool path;  // a path keeps the form it was typed in; anything else is upper case
};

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
      if (input(form.list.top + list.RowOnPage(), text) != kKeyEsc) set(records[static_cast<size_t>(i)], text);
    } else if (key == kKeyIns) {
      // Typed on the row below the last line shown, or on the bottom row.
      const int shown = std::min(static_cast<int>(records.size()) - list.FirstShown(), form.list.Height());
      std::string text;
      if (input(std::min(form.list.top + shown, form.list.bottom), text) == kKeyEsc || text.empty()) continue;
      T r;
      set(r, text);
      records.push_back(r);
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
  FieldTable table;
  table.Add("AreaName", "Name of local message board", 6).Add("BoardNumber", "Boardnumber in messagebase", 7);
  s.OpenWindow(kBoardScreen);
  int current = 1;
  for (;;) {
    s.Write(kValueColumn, 6, Padded(b.Name(), kBoardNameWidth), s.colors.normal);
    s.Write(kValueColumn, 7, IntToText(Word(b.Board()), 5), s.colors.normal);
    const int key = RunFieldScreen(s, table, current);
    if (key == kKeyEsc) break;
    if (key != kKeyEnter) continue;
    if (current == 1) {
      std::string name = b.Name();
      if (EditText(s, kValueColumn, 6, kBoardNameWidth, name) != kKeyEsc) b.SetName(name);
    } else {
      int64_t n = Word(b.Board());
      EditNumber(s, kValueColumn, 7, 5, n, 1, 65535);
      b.SetBoard(static_cast<int16_t>(n));
    }
  }
  s.CloseWindow();
}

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
        FileAreaRecord a = NewArea();
        EditArea(ss, a);
        if (!a.Path().empty()) areas.push_back(a);
        break;
      }
      case kKeyDel: {
        if (i < 0) break;
        s.OpenWindow(kAreaScreen);
        DrawArea(ss, areas[static_cast<size_t>(i)]);
        const bool yes = ConfirmDelete(s, kDeleteEntry);
        s.CloseWindow();
        if (yes) RemoveCurrent(areas, list);
        break;
      }
      case kKeyF1:
        ShowWorking(s);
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
