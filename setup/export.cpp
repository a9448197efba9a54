// The Export menu: the configuration as a commented text file.
#include "setup/export.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "config/address.h"
#include "config/clock.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "databases/databases.h"
#include "platform/files.h"
#include "setup/address_list.h"
#include "setup/dialogs.h"
#include "setup/field_input.h"
#include "setup/list_editor.h"

namespace olvex {
namespace {

// Builds the configuration listing in memory and saves it in one step. ExportToFile asks for the
// name, ExportText calls the writers its section selects, and each appends lines to the one
// ExportWriter, whose text is then converted to UTF-8 and written. The main, local and
// miscellaneous writers read only what run.cfg already holds, while the network writers each load
// a database, list it and free it. Text stays in code page 437 until ExportToFile converts it, so
// the writers must not add UTF-8 themselves.
constexpr const char* kEndOfFile = "*** End of file ***";
constexpr const char* kDefaultName = "Olvex.Exp";
constexpr int kNameColumn = 14, kNameWidth = 60;
// A node list line ends once it holds more than this many columns of addresses.
constexpr size_t kNodeListColumns = 50;

// The text being written: CR LF lines.
class ExportWriter {
 public:
  void Line(std::string_view text) {
    out_ += text;
    out_ += "\r\n";
  }
  // A header: the title behind ";", then a line holding only ";".
  void Header(std::string_view title) {
    Line(";" + std::string(title));
    Line(";");
  }
  void End() { Line(";"); }
  // The addresses of a node list after label, a new line begun whenever a line holds more
  // than 50 columns of them; continuation lines start with blanks as wide as the label.
  void NodeList(std::string_view label, const std::vector<std::string>& parts) {
    // The label goes out uncounted: only the addresses and their blanks count towards the 50
    // columns.
    out_ += label;
    size_t columns = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      out_ += parts[i] + " ";
      columns += parts[i].size() + 1;
      // The test comes after the address is added, so a line may run past 50 but no address is
      // split. With addresses of 10 characters (11 columns with the blank), four make 44 and stay,
      // the fifth makes 55 and ends the line.
      if (columns > kNodeListColumns) {
        out_ += "\r\n";
        columns = 0;
        // Only a line that will receive another address is indented; otherwise the list would end
        // in a line of blanks.
        if (i + 1 < parts.size()) out_ += std::string(label.size(), ' ');
      }
    }
    // After a wrap columns is 0 and the line is already ended, so nothing is added. An empty list
    // still needs its line end, or the next record would continue behind the label.
    if (columns != 0 || parts.empty()) out_ += "\r\n";
  }
  std::string& Text() { return out_; }

 private:
  std::string out_;
};

// The name of a stored choice; a value past the names is written as its number.
std::string Named(unsigned value, std::initializer_list<const char*> names) {
  // An initializer_list has no index operator, hence begin(). With the three message base names, 2
  // gives "Ezycom" and 3 gives "3", so an unexpected value still shows in the listing.
  if (value < names.size()) return names.begin()[value];
  return std::to_string(value);
}

std::string Number(int64_t value) { return std::to_string(value); }

// The file base type decides how an area is identified: types 2 and 3 by number, 0 and 1 by list
// file. For a type of 4 or more both tests fail and the callers write neither line.
bool HasAreaNumbers(uint8_t fileBaseType) { return fileBaseType == 2 || fileBaseType == 3; }
bool HasListFiles(uint8_t fileBaseType) { return fileBaseType <= 1; }

// ---- Main --------------------------------------------------------------------------------------

std::string AddressLine(const AddressEntry& e) {
  return Padded(AddressText(e.address, true), 15) + " BoardNo: " + Number(e.board);
}

void WriteMain(const ComposeRun& run, ExportWriter& w) {
  const Configuration& c = run.cfg;
  w.Header("Main");
  w.Header("Addresses and netmailboards");
  // Entry 1 is written even when it is empty; the loop below skips empty entries.
  w.Line("Main  : " + AddressLine(c.Address(1)));
  // Aka numbers run one behind the table: entry 2 is "Aka 1" and entry 10 is "Aka 9". A skipped
  // entry leaves a gap in the numbers, and the later ones keep theirs.
  for (int n = 2; n <= 10; ++n)
    if (!c.Address(n).empty()) w.Line("Aka " + Number(n - 1) + " : " + AddressLine(c.Address(n)));
  w.End();

  w.Header("System Names");
  w.Line("Sysop Name        : " + c.SysopName());
  w.Line("Board Name        : " + c.BoardName());
  w.Line("Mailer            : " + Named(c.MailerType(), {"None", "FrontDoor", "D'Bridge", "Other", "Binkley (BSO)"}));
  w.Line("Message base      : " + Named(c.MessageBaseType(), {"None", "Hudson", "Ezycom"}));
  w.Line("File base         : " +
         Named(c.FileBaseType(), {"None", "Files.BBS", "EzyCom", "RemoteAccess 2.00"}));
  // Numbered by place in the configuration, not by a running count: if only names 1 and 4 are set,
  // the lines say 1 and 4.
  for (int k = 1; k <= 10; ++k)
    if (!c.ManagerName(k).empty()) w.Line("Manager Name " + Number(k) + "    : " + c.ManagerName(k));
  w.End();

  w.Header("System Paths");
  // The second member is a std::string, which is what lets the loop below join it to a plain
  // character pointer with +.
  const std::pair<const char*, std::string> paths[] = {
      {"Inbound Path      : ", c.Path(cfg::kInboundPath)},
      {"Message Base Path : ", c.Path(cfg::kMessageBasePath)},
      {"MailerPath        : ", c.Path(cfg::kMailerPath)},
      {"MailPath          : ", c.Path(cfg::kNetmailPath)},
      {"OutboundPath      : ", c.Path(cfg::kOutboundPath)},
      {"SwapPath          : ", c.Path(cfg::kSwapPath)},
      {"QueuePath         : ", c.Path(cfg::kQueuePath)},
      {"FileBasePath      : ", c.FileBasePath()},
      {"Aliasfile Name    : ", c.Path(cfg::kAliasFile)},
      {"Helpfile Name     : ", c.Path(cfg::kHelpFile)},
      {"Log File          : ", c.Path(cfg::kLogFile)},
  };
  for (const auto& [label, path] : paths) w.Line(label + path);
  // A level above 2 is full logging, as the loader reads it.
  const unsigned level = std::min<unsigned>(c.LogLevel(), 2);
  // The escape \xC0 ends at the "L" only because "L" is no hexadecimal digit. A label beginning
  // with 0-9 or A-F would be taken into the escape, so such a text must be split into two
  // literals.
  w.Line("\xC0LogLevel         : " + Named(level, {"No logging", "Standard logging", "Full logging"}));
  w.End();

  w.Header("Switches");
  const std::pair<const char*, int> switches[] = {
      {"Force rescan              : ", kSwForceRescan},     {"Show Size                 : ", kSwShowSize},
      {"Show Description          : ", kSwShowDescription}, {"Add Private Files         : ", kSwAddPrivateFiles},
      {"Show Area Name            : ", kSwShowAreaName},    {"Insert Blank Line         : ", kSwInsertBlankLine},
      {"Tabulate Descriptions     : ", kSwTabulateDescriptions},
      {"Send Empty New Files      : ", kSwSendEmptyNewFiles},
      {"Send Empty Search Requests: ", kSwSendEmptySearch},
  };
  for (const auto& [label, bit] : switches) w.Line(label + YesNo(c.SwitchOn(bit)));
  // The switch is "show screen output"; the setup program shows it the other way round.
  w.Line("Suppress Screen Output    : " + YesNo(!c.SwitchOn(kSwScreenOutput)));
  w.Line("Compress Mail             : " + YesNo(c.SwitchOn(kSwCompressMail)));
  // The stored value is an index into the day names from 0 to 6. A 7 or more names no day and is
  // written as the number itself.
  w.Line("Clear Statistics On       : " +
         Named(c.ClearStatsOn(), {kDayAbbrev[0], kDayAbbrev[1], kDayAbbrev[2], kDayAbbrev[3], kDayAbbrev[4],
                                  kDayAbbrev[5], kDayAbbrev[6]}));
  w.Line("Maximum # Wildcards       : " + Number(c.Byte(cfg::kMaxWildcards)));
  w.Line("Minumum # Characters      : " + Number(c.Byte(cfg::kMinCharacters)));
  w.Line("Days to keep dupes        : " + Number(c.Byte(cfg::kDupeDays)));
  w.End();

  w.Header("Command Lines");
  for (int k = 1; k <= 20; ++k)
    if (!c.CommandLine(k).empty()) w.Line(IntToText(k, 2) + ": " + c.CommandLine(k));
  w.End();
}

// ---- Local -------------------------------------------------------------------------------------

void WriteLocal(const ComposeRun& run, ExportWriter& w) {
  const Configuration& c = run.cfg;
  // Read once for the whole list: the type belongs to the configuration, not to the single area,
  // so every area here gets the same kind of line.
  const uint8_t type = c.FileBaseType();
  w.Header("Local");
  w.Header("File areas");
  for (const FileAreaRecord& a : c.areas) {
    w.Line("Description       : " + a.Description());
    w.Line("   Path           : " + a.Path());
    // The cast writes the number as an unsigned 16-bit value: -1 would come out as 65535, not with
    // a minus sign.
    if (HasAreaNumbers(type)) w.Line("   Area Number    : " + IntToText(static_cast<uint16_t>(a.AreaNumber()), 5));
    else if (HasListFiles(type)) w.Line("   List File      : " + a.ListFile());
    w.Line("   SearchRequests : " + YesNo(a.ForSearch()));
    w.Line("   NewFiles       : " + YesNo(a.ForNewFiles()));
    w.Line("   Group          : " + GroupLine(run, a.Group()));
  }
  w.End();

  w.Header("Skip files");
  for (const SkipFileRecord& s : c.skipFiles) w.Line("Skipfile name     : " + s.Mask());
  w.End();

  w.Header("Log Files");
  for (const LogFileRecord& l : c.logFiles) w.Line("Logfile name      : " + l.Name());
  w.End();

  w.Header("Local boards");
  for (const LocalBoardRecord& b : c.localBoards) {
    w.Line("Board name      : " + b.Name());
    // Unsigned as with the area number above, so a board with the top bit set does not print as
    // negative.
    w.Line("   Board number : " + Number(static_cast<uint16_t>(b.Board())));
  }
  w.End();

  w.Header("CarbonCopy");
  w.End();
}

// ---- Network -----------------------------------------------------------------------------------

std::string StatusText(const NodeRecord& n) {
  // Joins the words of the flags that are set, in table order, whatever order they were set in.
  // Each word but the last carries its own blank: crash and hold give "Crash Hold ". A node with
  // no flag gives an empty text, and its status line holds only the label.
  std::string s;
  const std::pair<int, const char*> letters[] = {
      {kNodeCrash, "Crash "}, {kNodeDirect, "Direct "}, {kNodeHold, "Hold "}, {kNodeImm, "Imm "}, {kNodePvt, "Pvt"}};
  for (const auto& [bit, text] : letters)
    if (n.Flag(bit)) s += text;
  return s;
}

// Collects the letters in alphabetical order without separators: a node in groups C and A gives
// "AC".
std::string LetterGroups(const NodeRecord& n) {
  std::string s;
  for (char g = 'A'; g <= 'Z'; ++g)
    if (n.HasGroup(g)) s += g;
  return s;
}

// Bit d stands for day d of kDayAbbrev. The value 65 has bits 0 and 6 set and names the first and
// the last day, each followed by a blank. Bit 7 is not looked at, so 128 gives "None" just as 0
// does.
std::string DaysText(uint8_t onDays) {
  std::string s;
  for (int d = 0; d < 7; ++d)
    if ((onDays >> d) & 1) s += std::string(kDayAbbrev[d]) + " ";
  return s.empty() ? "None" : s;
}

// A database that exists but cannot be read is said so in its section, never shown empty.
bool SaidUnreadable(ExportWriter& w, int error, const std::string& path) {
  // A missing file (ENOENT) is not an error here: the caller goes on and lists no records.
  if (error == 0 || error == ENOENT) return false;
  w.Line("Could not read " + path + ": " + std::strerror(error));
  // The section is ended here because the caller returns at once on true and does not reach its
  // own End.
  w.End();
  return true;
}

void WriteNodes(ComposeRun& run, ExportWriter& w) {
  NodeDatabase nodes;
  // Loaded before the header is written, but the error is reported after it, so the message stands
  // inside the "Nodes" section.
  const int error = LoadNodeDatabase(run, nodes);
  w.Header("Nodes");
  if (SaidUnreadable(w, error, nodes.path)) return;
  for (const NodeRecord& n : nodes.records) {
    w.Line("Address        : " + AddressText(n.Address(), true));
    w.Line("   SysopName   : " + n.SysopName());
    w.Line("   Groups      : " + LetterGroups(n));
    w.Line("   Password    : " + n.Password());
    // This is the address OurAddress yields for the node, written in full, so the line can be read
    // without looking up the address table.
    w.Line("   UseAka      : " + AddressText(OurAddress(run, n), true));
    const std::pair<const char*, int> flags[] = {{"   OldFashioned: ", kNodeOldFashioned},
                                                 {"   Forward     : ", kNodeForward},
                                                 {"   Notify      : ", kNodeNotify},
                                                 {"   Uplink      : ", kNodeUplink},
                                                 {"   ZIC files   : ", kNodeZic}};
    for (const auto& [label, bit] : flags) w.Line(label + YesNo(n.Flag(bit)));
    w.Line("   ManagerName : " + n.ManagerName());
    w.Line("   Status      : " + StatusText(n));
  }
  w.End();
  // Must come after the loop, whose n refers straight into nodes.records.
  FreeNodeDatabase(run, nodes);
}

void WriteMagics(ComposeRun& run, ExportWriter& w) {
  MagicDatabase magics;
  const int error = LoadMagicDatabase(run, magics);
  const uint8_t type = run.cfg.FileBaseType();
  w.Header("Magic Names");
  if (SaidUnreadable(w, error, magics.path)) return;
  for (const MagicRecord& m : magics.records) {
    w.Line("Magic name     : " + m.MagicName());
    w.Line("   File mask   : " + m.FileMask());
    w.Line("   Description : " + m.Description());
    w.Line("   Destination : " + m.Destination());
    if (HasAreaNumbers(type)) w.Line("   Area Number : " + IntToText(m.AreaNumber(), 5));
    else if (HasListFiles(type)) w.Line("   List File   : " + m.ListFile());
    w.Line("   Group       : " + GroupLine(run, m.Group()));
    w.Line("   On days     : " + DaysText(m.OnDays()));
    w.Line("   KeepLatest  : " + Number(m.KeepLatest()));
    const std::pair<const char*, int> options[] = {{"   Auto Forward: ", kMagicAutoForward},
                                                   {"   ALiasList   : ", kMagicAliasList},
                                                   {"   No Delete   : ", kMagicNoDelete},
                                                   {"   Allow Repack: ", kMagicAllowRepack}};
    for (const auto& [label, bit] : options) w.Line(label + YesNo(m.Option(bit)));
    w.Line("   Commands    : " + m.Commands());
    std::vector<std::string> parts;
    // Declared inside the record loop, so every node list starts from a zero address and does not
    // depend on the last address of the record before. Moved outside, the first address of a list
    // would be formed against another record's node.
    NetAddress previous{};
    for (const NetAddress& a : m.nodes) parts.push_back(ShortAddress(a, previous));
    // The label is 17 columns wide, so continuation lines start with 17 blanks and their addresses
    // stand under the first one.
    w.NodeList("   Nodes       : ", parts);
  }
  w.End();
  FreeMagicDatabase(run, magics);
}

void WriteAreas(ComposeRun& run, ExportWriter& w) {
  AreaDatabase areas;
  const int error = LoadAreaDatabase(run, areas);
  const uint8_t type = run.cfg.FileBaseType();
  w.Header("File Areas");
  if (SaidUnreadable(w, error, areas.path)) return;
  for (const TicAreaRecord& a : areas.records) {
    w.Line("Areatag        : " + a.Areatag());
    w.Line("   Description : " + a.Description());
    w.Line("   Destination : " + a.Destination());
    if (HasAreaNumbers(type)) w.Line("   AreaNumber  : " + IntToText(a.AreaNumber(), 5));
    else if (HasListFiles(type)) w.Line("   ListFile    : " + a.ListFile());
    w.Line("   Group       : " + GroupLine(run, a.Group()));
    const std::pair<const char*, int> options[] = {
        {"   Use Rplace  : ", kAreaUseReplace}, {"   Save Info   : ", kAreaSaveInfo},
        {"   Auto hatch  : ", kAreaAutoHatch},  {"   Passthrough : ", kAreaPassthrough},
        {"   Public Area : ", kAreaPublic},     {"   Allow Repack: ", kAreaAllowRepack}};
    for (const auto& [label, bit] : options) w.Line(label + YesNo(a.Option(bit)));
    std::vector<std::string> parts;
    NetAddress previous{};
    // The access mark is joined to its address before NodeList sees it. The two therefore stay
    // together at a line break, and the mark counts towards the 50 columns.
    for (const AreaNodeEntry& e : a.nodes) parts.push_back(ShortAddress(e.address, previous) + AccessMark(e.access));
    w.NodeList("   Nodes      : ", parts);
  }
  w.End();
  FreeAreaDatabase(run, areas);
}

void WriteNetwork(ComposeRun& run, ExportWriter& w) {
  // An unreadable database ends only its own writer; the next ones still run, so one bad file does
  // not cost the rest of the section.
  WriteNodes(run, w);
  WriteMagics(run, w);
  WriteAreas(run, w);
}

// ---- Miscellaneous -----------------------------------------------------------------------------

void WriteMiscellaneous(const ComposeRun& run, ExportWriter& w) {
  const Configuration& c = run.cfg;
  w.Header("Origin Lines");
  for (int k = 1; k <= 20; ++k)
    if (!c.OriginLine(k).empty()) w.Line("Origin Line " + Number(k) + "     : " + c.OriginLine(k));
  w.End();

  w.Header("Days");
  for (int d = 0; d < 7; ++d) w.Line("Full name of " + std::string(kDayAbbrev[d]) + "  : " + c.DayName(d));
  w.End();

  w.Header("Months");
  // MonthName counts from 1 but kMonthAbbrev from 0, hence m - 1: month 12 takes kMonthAbbrev[11].
  // The days above count from 0 in both.
  for (int m = 1; m <= 12; ++m)
    w.Line("Full name of " + std::string(kMonthAbbrev[m - 1]) + "  : " + c.MonthName(m));
  w.End();

  w.Header("Group Names");
  // Each string holds the first and last character of a range. Letters and digits are not
  // neighbours in the character set, so one loop over both would also take in the characters
  // between them. Groups without a name are skipped.
  for (const char* range : {"AZ", "09"})
    for (char g = range[0]; g <= range[1]; ++g)
      if (!c.GroupName(g).empty()) w.Line("Description of " + std::string(1, g) + "   : " + GroupText(run, g));
  w.End();

  w.Header("Display Formats");
  const std::pair<const char*, size_t> patterns[] = {{"User on-line  : ", cfg::kOnlinePattern},
                                                     {"User off-line : ", cfg::kOfflinePattern},
                                                     {"Upload        : ", cfg::kUploadPattern},
                                                     {"New-User      : ", cfg::kNewUserPattern}};
  for (const auto& [label, offset] : patterns) w.Line(label + c.Text(offset, 60));
  // Sets the formats apart from the patterns above inside the same section; no new title is
  // written.
  w.Line(";");
  const std::pair<const char*, size_t> formats[] = {{"%UploadedFiles: ", cfg::kUploadedFilesFormat},
                                                    {"%List         : ", cfg::kListFormat},
                                                    {"%ReqFiles     : ", cfg::kReqFilesFormat},
                                                    {"%NewFiles     : ", cfg::kNewFilesFormat},
                                                    {"%NewTicks     : ", cfg::kNewTicksFormat}};
  for (const auto& [label, offset] : formats) w.Line(label + c.Text(offset, 60));
  w.End();
}

}  // namespace

std::string ExportText(ComposeRun& run, ExportSection section) {
  ExportWriter w;
  // kAll passes all four tests, a single section just one. The order of these lines is therefore
  // the order of the sections in a full export.
  if (section == ExportSection::kMain || section == ExportSection::kAll) WriteMain(run, w);
  if (section == ExportSection::kLocal || section == ExportSection::kAll) WriteLocal(run, w);
  if (section == ExportSection::kNetwork || section == ExportSection::kAll) WriteNetwork(run, w);
  if (section == ExportSection::kMiscellaneous || section == ExportSection::kAll) WriteMiscellaneous(run, w);
  w.Line(kEndOfFile);
  // Text() returns a reference, so without the move the whole text would be copied. The writer is
  // not used again.
  return std::move(w.Text());
}

void ExportToFile(SetupSession& session, ExportSection section) {
  Screen& s = session.screen;
  ShowStatus(s, "Export file:");
  std::string name = kDefaultName;
  // "Export file:" takes columns 1 to 12 of the status line, so the input starts at 14 with one
  // blank between and runs to column 73.
  const int key = EditText(s, kNameColumn, Screen::kRows, kNameWidth, name);
  // Trimmed before the test, so a name of blanks counts as empty and cancels. Up and Down also end
  // the input and go on as Enter does; only Esc cancels.
  name = Trim(name);
  if (key == kKeyEsc || name.empty()) {
    ClearStatus(s);
    return;
  }
  if (FileExists(name)) {
    MessageBox(s, "\"" + name + "\" exists; overwrite (Y/n)?");
    int answer;
    // Enter means yes. Any other key, Esc included, is ignored and the question stays until Enter,
    // Y or N is pressed.
    do answer = UpperKey(s.ReadKey());
    while (answer != kKeyEnter && answer != 'Y' && answer != 'N');
    // MessageBox leaves its window open for the caller, so it is closed here, before the answer is
    // acted on, for both outcomes.
    s.CloseWindow();
    if (answer == 'N') {
      ClearStatus(s);
      return;
    }
  }
  ShowWorking(s);
  // The file is written whole under a temporary name and renamed over the old one, so a
  // failed export leaves no half file and no old file lost.
  // The file is UTF-8, as a Linux text file is read: the record's code page 437 bytes
  // (and the box corner before "LogLevel") become the characters they show on the screen.
  if (!WriteFileAtomic(name, Cp437ToUtf8(ExportText(session.run, section)))) MessageBoxKey(s, "Could not create file.");
  // Removes "Working..." after success and failure alike; the two early returns above clear the
  // row for themselves.
  ClearStatus(s);
}

// These five fix the section so that a menu entry needs nothing but the session.
void ExportMain(SetupSession& session) { ExportToFile(session, ExportSection::kMain); }
void ExportLocal(SetupSession& session) { ExportToFile(session, ExportSection::kLocal); }
void ExportNetwork(SetupSession& session) { ExportToFile(session, ExportSection::kNetwork); }
void ExportMiscellaneous(SetupSession& session) { ExportToFile(session, ExportSection::kMiscellaneous); }
void ExportAll(SetupSession& session) { ExportToFile(session, ExportSection::kAll); }

}  // namespace olvex
