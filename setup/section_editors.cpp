// Configuration section editors.
#include "setup/section_editors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/address.h"
#include "config/clock.h"
#include "config/configuration.h"
#include "config/files.h"
#include "config/text.h"
#include "setup/dialogs.h"
#include "setup/field_editor.h"
#include "setup/field_input.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

// How a text field takes what is typed.
enum class Typing {
  kAsTyped,
  kUpperCase,
  kPath,       // a path or file name, kept in the form typed (EditPath)
  kDirectory,  // a path, then tested and offered for creation
};

// A text field of the record at offset (a counted string of capacity cap), edited as text
// of width characters at the field's place.
EditorField TextField(FieldEditor& e, Configuration& cfg, std::string label, std::string help, int row,
                      int col, size_t offset, size_t cap, int width, Typing typing = Typing::kAsTyped) {
  // The place and width go into the field and also, by copy, into the enter closure below, so the
  // input opens exactly over the value it edits.
  EditorField f{std::move(label), std::move(help), row, col, width};
  // Reads the record at each call instead of keeping a copy of the text, so the field follows
  // changes made elsewhere. The closure holds cfg by reference, so the configuration has to
  // outlive the field.
  f.value = [&cfg, offset, cap] { return cfg.Text(offset, cap); };
  // Holds the editor by reference as well, only to reach its screen. The editor must therefore
  // stay where it is for as long as the field can be entered; the callers keep it as a local that
  // is never moved.
  f.enter = [&e, &cfg, row, col, offset, cap, width, typing] {
    std::string value = cfg.Text(offset, cap);
    // Both path kinds share EditPath; the other two share EditText and differ only in its last
    // argument. Either way the typed text comes back in value, and the record is untouched so far.
    const int key = typing == Typing::kPath || typing == Typing::kDirectory
                        ? EditPath(e.screen, col, row, width, value)
                        : EditText(e.screen, col, row, width, value, typing == Typing::kUpperCase);
    // Esc returns before anything is stored, so the record keeps its old text and no directory is
    // checked.
    if (key == kKeyEsc) return;
    // Comes before the store, but the store does not depend on its outcome: a path can be recorded
    // whatever the check finds.
    if (typing == Typing::kDirectory) CheckDirectory(e.screen, value);
    cfg.SetText(offset, cap, value);
    // Shows the text read back from the record, not the one typed, so the screen agrees with what
    // was stored. The padding wipes the rest of a longer earlier text.
    e.screen.Write(col, row, Padded(cfg.Text(offset, cap), width), e.screen.colors.normal);
  };
  return f;
}

// A byte of the record cycled by Space through the texts; a value outside them shows
// nothing and moves to the first on the next Space.
EditorField CycleField(Configuration& cfg, std::string label, std::string help, int row, int col,
                       size_t offset, std::vector<std::string> texts) {
  // The field is as wide as its longest text, so that a short one can cover a long one. For the
  // mailers that is "Binkley (BSO)", 13 columns.
  int width = 0;
  for (const std::string& t : texts) width = std::max(width, static_cast<int>(t.size()));
  EditorField f{std::move(label), std::move(help), row, col, width};
  // The closure keeps its own copy of the texts, since the parameter is gone once this function
  // returns. The bound check is needed because the byte comes from the record and may hold any
  // number.
  f.value = [&cfg, offset, texts] {
    const uint8_t v = cfg.Byte(offset);
    return v < texts.size() ? texts[v] : std::string();
  };
  const size_t count = texts.size();
  f.space = [&cfg, offset, count] {
    const uint8_t v = cfg.Byte(offset);
    // The sum is taken wider than a byte, so 255 gives 256 and not 0. With three texts the byte
    // goes 0, 1, 2, 0; a stored 9 gives 10, which is not below 3, and so becomes 0.
    cfg.SetByte(offset, v + 1u < count ? static_cast<uint8_t>(v + 1) : 0);
  };
  return f;
}

// A byte of the record typed as a number in min..max.
EditorField ByteField(FieldEditor& e, Configuration& cfg, std::string label, std::string help, int row,
                      int col, int width, size_t offset, int min, int max) {
  EditorField f{std::move(label), std::move(help), row, col, width};
  f.value = [&cfg, offset, width] { return IntToText(cfg.Byte(offset), width); };
  // The number is edited in a wider integer and stored whichever key ended the input, as no result
  // is looked at. The cast back to a byte needs min and max to lie within 0..255, as they do in
  // the calls below.
  f.enter = [&e, &cfg, row, col, width, offset, min, max] {
    int64_t v = cfg.Byte(offset);
    EditNumber(e.screen, col, row, width, v, min, max);
    cfg.SetByte(offset, static_cast<uint8_t>(v));
  };
  return f;
}

}  // namespace

// ---- Addresses ----------------------------------------------------------------------------

void EditAddresses(SetupSession& session) {
  Screen& s = session.screen;
  Configuration& cfg = session.run.cfg;
  constexpr int kTextCol = 12, kBoardCol = 32;
  FieldEditor e(s, 0);
  // Entry 1 is the main address and entries 2..20 are numbered one lower, so entry 2 is labelled
  // "Aka 1". Rows run from 3 to 22, just inside the frame on rows 2 and 23.
  for (int n = 1; n <= 20; ++n) {
    const int row = n + 2;
    const std::string number = std::to_string(n - 1);
    EditorField f{n == 1 ? "Main  " : "Aka " + number + " ", n == 1 ? "Main address" : "Alternate address " + number,
                  row, kTextCol, kBoardCol + 5 - kTextCol};
    // One field shows two values. The address is padded to 20 columns, the distance from column 12
    // to column 32, so the board number lands in the column where it is edited. An empty entry
    // shows neither.
    f.value = [&cfg, n] {
      const AddressEntry a = cfg.Address(n);
      if (a.empty()) return std::string();
      return Padded(AddressText(a.address, true), kBoardCol - kTextCol) +
             IntToText(static_cast<uint16_t>(a.board), 5);
    };
    // Edits the address and then the board in one go, working on a copy of the entry; the record
    // is written once, at the end or when the text is blank.
    f.enter = [&s, &cfg, n, row] {
      AddressEntry a = cfg.Address(n);
      std::string text = a.empty() ? std::string() : Cut(AddressText(a.address, true), 15);
      const int key = EditText(s, kTextCol, row, 15, text);
      // A blank text clears the whole entry, board included, and returns without asking for a
      // board.
      if (Trim(text).empty()) {
        cfg.SetAddress(n, AddressEntry{});
        s.Write(kBoardCol, row, Padded("  0", 5), s.colors.normal);
        return;
      }
      // Esc keeps the old address but does not leave the field: the board is still asked, so it
      // can be changed without retyping the address.
      if (key != kKeyEsc) a.address = ParseAddress(text, NetAddress{});
      s.Write(kTextCol, row, Padded(AddressText(a.address, true), 15), s.colors.normal);
      ShowStatus(s, "Netmail Board");
      // The record keeps the board as a signed 16-bit number, while the user sees 0..65535. A
      // stored -25536 is shown as 40000, and the casts after the input turn 40000 back into
      // -25536. Widening without the unsigned step would put a negative number into the input.
      int64_t board = static_cast<uint16_t>(a.board);
      EditNumber(s, kBoardCol, row, 5, board, 0, 65535);
      a.board = static_cast<int16_t>(static_cast<uint16_t>(board));
      cfg.SetAddress(n, a);
    };
    e.Add(std::move(f));
  }
  e.RunInWindow(Rect{3, 2, 38, 23}, "Addresses");
}

// ---- System Names and Manager Names ------------------------------------------------------------

void EditSystemNames(SetupSession& session) {
  // Fields are numbered from 1 in the order they are added, and governs refers to them by that
  // number. A field inserted before the uploader name means changing both uses of 6 below.
  Screen& s = session.screen;
  Configuration& cfg = session.run.cfg;
  constexpr int kCol = 23;
  FieldEditor e(s, 17);
  e.Add(TextField(e, cfg, "Sysop Name", "Name of sysop", 5, kCol, cfg::kSysopName, 36, 36));
  e.Add(TextField(e, cfg, "Board Name", "Name of bulletin board system", 6, kCol, cfg::kBoardName, 45, 45));
  e.Add(CycleField(cfg, "Mailer", "!Name of used mailer package", 7, kCol, cfg::kMailerType,
                   {"None", "FrontDoor", "D'Bridge", "Other", "Binkley (BSO)"}));
  e.Add(CycleField(cfg, "Message Base", "!Name of messagebase used by bulletin board", 8, kCol,
                   cfg::kMessageBaseType, {"None", "Hudson", "Ezycom"}));
  EditorField fileBase = CycleField(cfg, "File Base", "!Name of filebase used by bulletin board", 9, kCol,
                                    cfg::kFileBaseType, {"None", "Files.BBS", "Ezycom", "RemoteAccess 2.00"});
  // Field 6 is the uploader name, whose shown value switches between the name and "N/A" with the
  // file base.
  fileBase.governs = {6};
  e.Add(std::move(fileBase));
  // The uploader name matters only to the file bases that record one, but can always be typed.
  EditorField uploader = TextField(e, cfg, "Uploader Name", "Name of uploader for files added to filebase", 10,
                                   kCol, cfg::kUploaderName, 36, 36);
  // Replaces only the display that TextField set up; its enter is kept. With Files.BBS (1) the
  // field reads "N/A", yet Enter opens the real name from the record. Types 2 and 3 are Ezycom and
  // RemoteAccess in the list above.
  uploader.value = [&cfg] {
    return cfg.FileBaseType() == 2 || cfg.FileBaseType() == 3 ? cfg.UploaderName() : std::string("N/A");
  };
  // The field names itself because its enter writes the typed name straight to the screen, even
  // where the value function would give "N/A".
  uploader.governs = {6};
  e.Add(std::move(uploader));
  EditorField managers{"Manager Names", "Names OlvexManager will respond to", 11, kCol, 2};
  managers.value = [] { return std::string(">>"); };
  // Opens a second window on top of this one; the session is held by reference and outlives the
  // editor.
  managers.enter = [&session] { EditManagerNames(session); };
  e.Add(std::move(managers));
  e.RunInWindow(Rect{3, 4, 75, 12}, "System Names");
}

// Draws all ten names first and then lays fields over names 4 to 10 only, so the first three are
// visible but cannot be reached. Each line starts in column 4 with a two-column number and " : ",
// which puts the name in column 9, the column the fields use.
void EditManagerNames(SetupSession& session) {
  Screen& s = session.screen;
  Configuration& cfg = session.run.cfg;
  constexpr int kCol = 9;
  s.OpenWindow(Rect{3, 4, 78, 15}, "Manager Names");
  // Names 1..3 are the fixed ones that every load sets.
  for (int n = 1; n <= 10; ++n)
    s.Write(4, n + 4, IntToText(n, 2) + " : " + Padded(cfg.ManagerName(n), 20), s.colors.normal);
  // The window is already open and filled, so the editor is run with Run and the window is closed
  // here by hand. The names lie 21 bytes apart in the record: 20 characters and the count byte.
  FieldEditor e(s, 0);
  for (int n = 4; n <= 10; ++n)
    e.Add(TextField(e, cfg, IntToText(n, 2) + " ", "", n + 4, kCol, cfg::kManagerNames + 21 * ZeroBased(n), 20, 20,
                    Typing::kUpperCase));
  e.Run();
  s.CloseWindow();
}

// ---- System Paths --------------------------------------------------------------------------

void EditSystemPaths(SetupSession& session) {
  Screen& s = session.screen;
  Configuration& cfg = session.run.cfg;
  constexpr int kCol = 23;
  FieldEditor e(s, 17);
  // The capacity also serves as the width on the screen, so a path is visible in full: 50 columns
  // from column 23 end at 72, inside the frame at 75.
  struct Path {
    const char* label;
    const char* help;
    int row;
    size_t offset, cap;
    bool directory;
  };
  // The order matters, not just the rows: the availability rules after the loop pick fields by
  // number, counting from 1. A path inserted before "FileBase Path" shifts them.
  const Path paths[] = {
      {"Inbound Path", "Path to inbound files directory", 5, cfg::kInboundPath, 50, true},
      {"Message Base Path", "Path to messagebase files", 6, cfg::kMessageBasePath, 50, true},
      {"Mailer Path", "Path to mailer semaphore directory", 7, cfg::kMailerPath, 50, true},
      {"Netmail Path", "Path to netmail messages", 8, cfg::kNetmailPath, 50, true},
      {"Outbound Path", "Path to outbound directory for manager functions", 9, cfg::kOutboundPath, 50, true},
      {"Swap Path", "Path to swap directory", 10, cfg::kSwapPath, 50, true},
      {"Queue Path", "Path to D'Bridge Queue directory", 11, cfg::kQueuePath, 50, true},
      {"FileBase Path", "Path to FileBase", 12, cfg::kFileBasePath, 40, true},
      {"Aliasfile Name", "File name of mailer alias list", 14, cfg::kAliasFile, 50, false},
      {"Helpfile Name", "File name of OlvexMgr Help File", 15, cfg::kHelpFile, 50, false},
      {"Log File", "Full name of file where Olvex writes its log info to", 16, cfg::kLogFile, 50, false},
  };
  for (const Path& p : paths)
    e.Add(TextField(e, cfg, p.label, p.help, p.row, kCol, p.offset, p.cap, static_cast<int>(p.cap),
                    p.directory ? Typing::kDirectory : Typing::kPath));
  // The Binkley-style mailer has no semaphore directory.
  e.Field(3).available = [&cfg] { return cfg.MailerType() != 0 && cfg.MailerType() != kMailerBinkley; };
  // Field 7 is the queue path, and mailer type 2 is D'Bridge in the list of EditSystemNames.
  e.Field(7).available = [&cfg] { return cfg.MailerType() == 2; };
  // Field 8 is the file base path, open only for Ezycom (2) and RemoteAccess (3).
  e.Field(8).available = [&cfg] { return cfg.FileBaseType() == 2 || cfg.FileBaseType() == 3; };
  // The corner marks the log level as belonging to the log file above it.
  e.Add(CycleField(cfg, std::string(1, static_cast<char>(cp437::kBottomLeft)) + "Log level",
                   "!How much information will be written to the logfile", 17, kCol, cfg::kLogLevel,
                   {"No logging", "Standard logging", "Full logging"}));
  e.RunInWindow(Rect{3, 4, 75, 18}, "System Paths");
}

// ---- Switches ------------------------------------------------------------------------------

namespace {

// Lets the user pick a day; true (and day 0 = Sunday .. 6) unless the list is left with Esc.
bool ChooseDay(Screen& s, int& day) {
  // Rows 5 to 11 inside the frame hold exactly the seven days, so the list needs no scrolling.
  s.OpenWindow(Rect{9, 4, 15, 12});
  PickList list(Rect{10, 5, 13, 11});
  list.chooseMode = true;
  for (int d = 0; d < 7; ++d) list.Add(kDayAbbrev[d], d);
  const int key = list.Run(s);
  // Closed before the result is examined, so that both ways out leave the window stack as it was.
  s.CloseWindow();
  // On false, day is left as the caller set it. The test for a current line guards the read of its
  // value below.
  if (key == kKeyEsc || !list.CurrentLine()) return false;
  day = list.Current();
  return true;
}

}  // namespace

void EditSwitches(SetupSession& session) {
  Screen& s = session.screen;
  Configuration& cfg = session.run.cfg;
  constexpr int kCol = 32;
  // As in the other editors, the numbers in governs and Field follow the order of the Add calls:
  // the switches are 1 to 13 and the day to clear statistics is 14.
  FieldEditor e(s, 26);
  struct Switch {
    const char* label;
    const char* help;
    int bit;
  };
  // A switch is tied to its record bit by the third member, so the order here is only that of the
  // screen. It still decides the field numbers used further down.
  const Switch switches[] = {
      {"Force Rescan", "!Create mailer rescan semaphore files", kSwForceRescan},
      {"Show Size", "!Show size in new files and search requests", kSwShowSize},
      {"Show Description", "!Show description in new files", kSwShowDescription},
      {"Add Private Files", "!Add files without description in files.bbs to new files", kSwAddPrivateFiles},
      {"Show Area Name", "!Show area name in new files", kSwShowAreaName},
      {"Insert Blank Line", "!Insert blank line between two areas in new files", kSwInsertBlankLine},
      {"Tabulate Descriptions", "!Tabulate descriptions when description longer than one line",
       kSwTabulateDescriptions},
      {"Send Empty New Files", "!Send new files message when no new files are found", kSwSendEmptyNewFiles},
      {"Send Empty Search Requests", "!Send search request message when no files are found", kSwSendEmptySearch},
      {"Suppress Screen Output", "!Suppress screen output after reading cfg file", kSwScreenOutput},
      {"Compress Mail", "!Include the XMA flag in netmail messages for D'Bridge", kSwCompressMail},
      {"Fast Description Search", "!Scan for FileRequest searches by description only keywords",
       kSwFastDescriptionSearch},
      {"Fast NewFile Search", "!Use filedate instead of uploaddate", kSwFastNewFileSearch},
  };
  // The thirteen switches take rows 4 to 16; row 17 stays blank before the day and number fields.
  int row = 4;
  for (const Switch& sw : switches) {
    EditorField f{sw.label, sw.help, row++, kCol, 3};
    const int bit = sw.bit;
    // The switch means "show screen output"; the field asks whether to suppress it.
    const bool inverted = bit == kSwScreenOutput;
    // The comparison flips the answer for the inverted switch alone: with screen output on, true
    // != true is false, and "Suppress Screen Output" reads No. Space needs no such case, since
    // toggling the bit toggles the answer either way.
    f.value = [&cfg, bit, inverted] { return YesNo(cfg.SwitchOn(bit) != inverted); };
    f.space = [&cfg, bit] { cfg.SetSwitch(bit, !cfg.SwitchOn(bit)); };
    // "Insert Blank Line" is field 6 and can be used only while area names are shown, so a change
    // here affects it.
    if (bit == kSwShowAreaName) f.governs = {6};
    e.Add(std::move(f));
  }
  e.Field(6).available = [&cfg] { return cfg.SwitchOn(kSwShowAreaName); };
  // The XMA flag is for D'Bridge, which is mailer type 2.
  e.Field(11).available = [&cfg] { return cfg.MailerType() == 2; };
  // Narrower than the next rule: only RemoteAccess (3) qualifies here, while the file date switch
  // also allows Ezycom (2).
  e.Field(12).available = [&cfg] { return cfg.FileBaseType() == 3; };
  e.Field(13).available = [&cfg] { return cfg.FileBaseType() == 2 || cfg.FileBaseType() == 3; };

  EditorField clearOn{"Clear Statistics On", "Day to clear statistics", 18, kCol, 3};
  // A byte of 7 or more names no day and is shown as blank, which also keeps the index inside the
  // seven abbreviations.
  clearOn.value = [&cfg] {
    const uint8_t d = cfg.ClearStatsOn();
    return d < 7 ? std::string(kDayAbbrev[d]) : std::string();
  };
  // The 0 is only a starting value for the output: ChooseDay does not read it, so the list does
  // not open on the stored day. Esc leaves the byte alone.
  clearOn.enter = [&s, &cfg] {
    int day = 0;
    if (ChooseDay(s, day)) cfg.SetByte(cfg::kClearStatsOn, static_cast<uint8_t>(day));
  };
  // The field's own number: enter changes the byte without writing the new day to the screen
  // itself.
  clearOn.governs = {14};
  e.Add(std::move(clearOn));
  // One digit is enough for 0..8. Moving it two columns right puts it in column 34, under the last
  // digit of the three-digit numbers below.
  e.Add(ByteField(e, cfg, "Maximum # Wildcards", "Maximum number of wildcard for search requests by name", 19,
                  kCol + 2, 1, cfg::kMaxWildcards, 0, 8));
  e.Add(ByteField(e, cfg, "Minimum # Characters", "Minimum number of characters for search request by description",
                  20, kCol, 3, cfg::kMinCharacters, 0, 255));
  e.Add(ByteField(e, cfg, "Maximum # Reported Files", "Maximum number of files reported on searchrequests (0 = all)",
                  21, kCol, 3, cfg::kMaxReportedFiles, 0, 255));
  e.Add(ByteField(e, cfg, "Days to keep dupes", "Number of days to keep information about duplicate files", 22,
                  kCol, 3, cfg::kDupeDays, 0, 255));
  e.RunInWindow(Rect{3, 3, 40, 23}, "Switches");
}

// ---- Command Lines, Origin Lines, Days, Months ----------------------------------------------

namespace {

// A window of numbered texts of the record, each edited in place on Enter.
struct TextList {
  // The frame's right edge also limits how much of a text is shown, as worked out in RunTextList.
  Rect window;
  const char* title;
  // Holds only the numbers or abbreviations at the left; the texts are drawn beside it, from
  // valueCol + 2.
  Rect listArea;
  int valueCol;  // where ": " stands
  // Columns of the input, which need not equal the capacity: origin lines hold 80 characters but
  // are edited in 60 columns.
  int editWidth;
  const char* editStatus;
  const char* status = "";
  size_t offset;  // of text 1; the others follow at cap + 1 bytes each
  // Characters in a text without its count byte. It sets both the limit for storing and the
  // distance between texts, so it must match the record layout.
  size_t cap;
};

// Shows the lines as a list with the record's texts beside them and runs it until the user leaves.
// The closures capture locals by reference, which holds because v does not outlive this call.
void RunTextList(Screen& s, Configuration& cfg, const TextList& t, const std::vector<std::string>& lines,
                 const std::vector<std::string>& defaults = {}) {
  s.OpenWindow(t.window, t.title);
  ValueList v;
  v.list = PickList(t.listArea);
  // Each line carries its 1-based number, and that number is the k handed to value and enter.
  for (size_t i = 0; i < lines.size(); ++i) v.list.Add(lines[i], static_cast<int64_t>(i + 1));
  v.valueCol = t.valueCol;
  // The smaller of the capacity and the room up to the frame. Origin lines have 78 - 1 - 9 + 1 =
  // 69 columns for 80 characters, so 69 are shown; days have room for 21 but need only 20.
  v.valueWidth = std::min(static_cast<int>(t.cap), t.window.right - 1 - (t.valueCol + 2) + 1);  // to the frame
  v.status = t.status;
  // Turns the 1-based number into a record offset. For the days, text 3 lies 2 * 21 = 42 bytes
  // after the first.
  auto place = [&t](int k) { return t.offset + (t.cap + 1) * static_cast<size_t>(k - 1); };
  v.value = [&](int k) { return cfg.Text(place(k), t.cap); };
  v.enter = [&](int k, int row) {
    ShowStatus(s, t.editStatus);
    std::string text = cfg.Text(place(k), t.cap);
    // The input works on a copy, so Esc drops the change and the record keeps its text.
    if (EditText(s, t.valueCol + 2, row, t.editWidth, text) != kKeyEsc) cfg.SetText(place(k), t.cap, text);
  };
  // Without defaults no handler is set. With them, F1 overwrites every listed text at once,
  // without asking. There must be no more defaults than lines, or the loop would write past the
  // last text of the table.
  if (!defaults.empty()) {
    v.otherKey = [&](int key) {
      if (key != kKeyF1) return;
      for (size_t i = 0; i < defaults.size(); ++i) cfg.SetText(place(static_cast<int>(i) + 1), t.cap, defaults[i]);
    };
  }
  v.Run(s);
  s.CloseWindow();
}

// "1".."count", right-aligned in two columns.
std::vector<std::string> Numbers(int count) {
  std::vector<std::string> lines;
  for (int k = 1; k <= count; ++k) lines.push_back(IntToText(k, 2));
  return lines;
}

}  // namespace

// The 20 lines fill rows 3 to 22 exactly. All 70 characters of a command line fit before the
// frame, though the input is 69 columns wide.
void EditCommandLines(SetupSession& session) {
  RunTextList(session.screen, session.run.cfg,
              TextList{Rect{2, 2, 78, 23}, "Command Lines", Rect{3, 3, 4, 22}, 6, 69, "Command Line", "",
                       cfg::kCommandLines, 70},
              Numbers(20));
}

void EditOriginLines(SetupSession& session) {
  RunTextList(session.screen, session.run.cfg,
              TextList{Rect{3, 2, 78, 23}, "Origin Lines", Rect{4, 3, 5, 22}, 7, 60, "Origin Line", "",
                       cfg::kOriginLines, 80},
              Numbers(20));
}

// The full names must be in the order of the abbreviations, Sunday first, because F1 stores them
// by position.
void EditDays(SetupSession& session) {
  RunTextList(session.screen, session.run.cfg,
              TextList{Rect{3, 4, 31, 12}, "Days", Rect{4, 5, 6, 11}, 8, 20, "Full Name of Day", "F1=Default",
                       cfg::kDayNames, 20},
              std::vector<std::string>(kDayAbbrev, kDayAbbrev + 7),
              {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
}

// Twelve rows, 5 to 16, for twelve months; again the default names pair with the abbreviations by
// position.
void EditMonths(SetupSession& session) {
  RunTextList(session.screen, session.run.cfg,
              TextList{Rect{3, 4, 31, 17}, "Months", Rect{4, 5, 6, 16}, 8, 20, "Full Name of Month", "F1=Default",
                       cfg::kMonthNames, 20},
              std::vector<std::string>(kMonthAbbrev, kMonthAbbrev + 12),
              {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
               "November", "December"});
}

// ---- Group Names ---------------------------------------------------------------------------

void EditGroupNames(SetupSession& session) {
  Screen& s = session.screen;
  Configuration& cfg = session.run.cfg;
  constexpr int kLeft = 3;
  s.OpenWindow(Rect{kLeft, 4, 70, 23}, "Group Descriptions");
  ShowStatus(s, Padded("Press letter to change", 37));
  // The range from '0' to 'Z' also runs through the punctuation between '9' and 'A', so each
  // character is tested before it gets a place.
  for (char g = '0'; g <= 'Z'; ++g) {
    if (!IsGroupLetter(g)) continue;
    int col, row;
    GroupPlace(g, kLeft, col, row);
    s.Write(col, row, std::string(1, g) + " " + Padded(cfg.GroupName(g), 30), s.colors.normal);
  }
  for (;;) {
    // Folded to upper case first, so that a small letter picks the same group as its capital.
    const int key = UpperKey(s.ReadKey());
    if (key == kKeyEsc) break;
    // A key code of 128 or more becomes 0 instead of being cut to a byte, where it could pass for
    // a letter: 321 would turn into 65, 'A'.
    const char g = key < 128 ? static_cast<char>(key) : 0;
    if (!IsGroupLetter(g)) continue;
    int col, row;
    // The same call with the same left edge as in the drawing loop, so the input opens on the line
    // already shown. The name starts two columns on, after the letter and a blank.
    GroupPlace(g, kLeft, col, row);
    std::string name = cfg.GroupName(g);
    if (EditText(s, col + 2, row, 30, name) != kKeyEsc) cfg.SetGroupName(g, name);
  }
  s.CloseWindow();
}

// ---- Display Formats -----------------------------------------------------------------------

void EditDisplayFormats(SetupSession& session) {
  Screen& s = session.screen;
  Configuration& cfg = session.run.cfg;
  FieldEditor e(s, 14);
  struct Format {
    const char* label;
    const char* help;
    int row;
    size_t offset;
  };
  // The first four are texts to look for in the log and the rest are output formats; row 9 is left
  // blank between the two groups.
  const Format formats[] = {
      {"User on-line", "String which can be found in logfile when user is on-line", 5, cfg::kOnlinePattern},
      {"User off-line", "String which can be found in logfile when user is off-line", 6, cfg::kOfflinePattern},
      {"Upload", "String which can be found in logfile when user has uploaded a file", 7, cfg::kUploadPattern},
      {"New-User", "String which can be found in logfile when new user is on-line", 8, cfg::kNewUserPattern},
      {"%UploadedFiles", "Format of %UploadedFiles metastring in message", 10, cfg::kUploadedFilesFormat},
      {"%List", "Format of %List metastring in message", 11, cfg::kListFormat},
      {"%ReqFiles", "Format of %ReqFilesFiles metastring in message", 12, cfg::kReqFilesFormat},
      {"%NewFiles", "Format of %NewFiles metastring in message", 13, cfg::kNewFilesFormat},
      {"%NewTicks", "Format of %NewTicks metastring in message", 14, cfg::kNewTicksFormat},
      {"ListFile", "Format of Listfile entry for text file database", 15, cfg::kFilesBbsFormat},
  };
  // Each text holds 60 characters but gets 57 columns: from column 20 they end at 76, while all 60
  // would run over the frame at 78.
  for (const Format& f : formats) e.Add(TextField(e, cfg, f.label, f.help, f.row, 20, f.offset, 60, 57));
  e.RunInWindow(Rect{2, 4, 78, 16}, "Display Formats");
}

}  // namespace olvex
