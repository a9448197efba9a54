// The hatch dialog.
#include "setup/hatch_dialog.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <ostream>
#include <streambuf>

#include "config/address.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "databases/databases.h"
#include "filebase/filebase.h"
#include "filemgr/hatch.h"
#include "filemgr/outbound.h"
#include "filemgr/tic_out.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "setup/address_list.h"
#include "setup/dialogs.h"
#include "setup/field_editor.h"
#include "setup/field_input.h"
#include "setup/node_lists.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

// Lets the user choose an area, a file, an origin address and nodes, and sends the file to those
// nodes on request. The choices build on each other: the area brings its path, list file and
// nodes, a file needs an area and a path, and Go needs a file and a non-zero origin. Hatch::Run
// loads both databases, runs the field editor and packs the archives once after the dialog has
// closed, however often Go was used. Node edits affect a copy of the area, and neither database is
// saved here.
constexpr Rect kDialogWindow{2, 6, 78, 19};
constexpr int kValueCol = 21, kLabelWidth = 15;
constexpr int kAreaRow = 7, kPathRow = 8, kFileRow = 9, kDescRow = 10, kOriginRow = 11, kReplacesRow = 12;
constexpr int kNodesRow = 13, kNodesLastRow = 16, kMoreRow = 17, kGoRow = 18;
constexpr int kPathWidth = 57, kFileWidth = 20, kDescWidth = 57, kOriginWidth = 20, kReplacesWidth = 12;
constexpr int kNodesNextCol = 18, kNodesLastCol = 60, kNodesClearTo = 70;
constexpr Rect kAreaWindow{10, 4, 70, 20}, kAreaList{11, 5, 69, 19};
constexpr Rect kFileWindow{3, 4, 77, 20}, kFileList{4, 5, 76, 19};

// What the shared code writes on the screen while the ZIC archives are made: line by line
// into the full-screen window (scrolling up when it is full), and on to the stream the
// session keeps, so that the lines are shown again when the program has ended.
class WindowLines : public std::streambuf {
 public:
  // also may be null; the lines then go to the window alone. The bytes are code page 437 and are
  // converted for also only when utf8 is set.
  WindowLines(Screen& screen, std::ostream* also, bool utf8) : s_(screen), also_(also), utf8_(utf8) {}
  // Puts out a last line that had no newline. The screen and the other stream must therefore
  // outlive this object.
  ~WindowLines() override {
    if (!line_.empty()) EndLine();
  }

 protected:
  // No buffer is ever set up, so each character written to the stream arrives here, and a line
  // goes out only at its newline.
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (c == '\n') EndLine();
    else line_ += static_cast<char>(c);
    return c;
  }

 private:
  void EndLine() {
    if (also_) *also_ << (utf8_ ? Cp437ToUtf8(line_) : line_) << '\n';
    // The stream above got the whole line; the window keeps only what fits its width.
    lines_.push_back(Cut(line_, Screen::kColumns));
    line_.clear();
    // With more lines than rows the oldest is dropped, and redrawing the rest from row 1 moves
    // everything up by one.
    if (lines_.size() > static_cast<size_t>(Screen::kRows)) lines_.pop_front();
    for (size_t i = 0; i < lines_.size(); ++i)
      s_.Write(1, static_cast<int>(i) + 1, Padded(lines_[i], Screen::kColumns), s_.colors.normal);
    // The cursor waits on the row below the last line, or on the last row once the window is full.
    const int row = static_cast<int>(std::min<size_t>(lines_.size() + 1, Screen::kRows));
    s_.ShowCursor(1, row);
    s_.Update();
  }

  Screen& s_;
  std::ostream* also_;
  bool utf8_;
  std::string line_;
  std::deque<std::string> lines_;
};

class Hatch {
 public:
  explicit Hatch(SetupSession& session) : run_(session.run), s_(session.screen) {}

  void Run();

 private:
  void AddFields(FieldEditor& e);
  void ChooseArea();
  void ChooseFile();
  void EditNodes();
  void DrawNodes();
  void Go();
  void PackArchives();

  bool HaveArea() const { return chosen_ >= 0; }
  // The area needs no test: ChooseFile runs only with an area chosen, and choosing another one
  // clears haveFile_.
  bool CanGo() const { return haveFile_ && !AllZeroAddress(tic_.origin); }
  static bool AllZeroAddress(const NetAddress& a) { return a == NetAddress{}; }
  std::string DescriptionShown() const {
    if (!haveFile_) return {};
    const std::string& d = file_.description;
    // Up to 57 characters are shown whole; a longer text is shown as 54 and three dots, again 57,
    // the width of the field. file_ keeps the full text.
    return d.size() < 58 ? d : d.substr(0, 54) + "...";
  }

  ComposeRun& run_;
  Screen& s_;
  AreaDatabase areas_;
  NodeDatabase nodes_;
  // Must stay below run_ and nodes_: members are initialized in the order of declaration, and the
  // sender is built from both.
  FileSender sender_{run_, nodes_};  // its TIC names are counted from the opening

  int chosen_ = -1;         // index of the chosen area
  TicAreaRecord hatchArea_; // tag, group and options of the chosen area; the hatch node list
  std::string sourcePath_, listFile_;
  int areaNumber_ = 0;
  bool haveFile_ = false;
  FileEntry file_;
  TicInfo tic_;  // origin, replaces and file as chosen
  bool originChosen_ = false;
};

void Hatch::Run() {
  ShowStatus(s_, "Reading file configuration...");
  const int areaError = LoadAreaDatabase(run_, areas_);
  const int nodeError = LoadNodeDatabase(run_, nodes_);
  // Nothing is hatched from a database that exists but could not be read.
  for (const auto& [error, path] : {std::pair{areaError, &areas_.path}, std::pair{nodeError, &nodes_.path}}) {
    // A missing file passes as an empty database; any other error ends the dialog before its
    // window opens.
    if (error == 0 || error == ENOENT) continue;
    MessageBoxKey(s_, "Could not read " + *path + ": " + std::strerror(error));
    return;
  }
  // The attaches come from the sysop and go to the netmail folder.
  run_.opts.senderName = run_.cfg.SysopName();
  run_.opts.runSet.Add(kMemNetmail);

  FieldEditor e(s_, kLabelWidth);
  AddFields(e);
  s_.OpenWindow(kDialogWindow);
  s_.Write(kValueCol, kGoRow, ">>>", s_.colors.normal);
  e.ShowAll();
  e.Run();
  s_.CloseWindow();

  // Comes before the node database is freed, as sender_ was built on it. It runs each time the
  // dialog closes, whether or not a file was hatched.
  PackArchives();
  FreeAreaDatabase(run_, areas_);
  FreeNodeDatabase(run_, nodes_);
}

void Hatch::AddFields(FieldEditor& e) {
  EditorField area{"Areatag", "Areatag of file area", kAreaRow, kValueCol, kFileWidth,
                   [this] { return HaveArea() ? hatchArea_.Areatag() : std::string(); }};
  area.enter = [this] { ChooseArea(); };
  // The numbers count the fields from 1 in the order they are added: Areatag, path, file name,
  // description and Replaces, the lines whose values ChooseArea changes. The node list is missing
  // because ChooseArea draws it itself. Inserting a field means renumbering all these lists.
  area.governs = {1, 2, 3, 4, 6};
  e.Add(std::move(area));

  EditorField path{"Source path", "Path where file to hatch can be found", kPathRow, kValueCol, kPathWidth,
                   [this] { return sourcePath_; }};
  path.enter = [this] {
    std::string typed = sourcePath_;
    if (EditPath(s_, kValueCol, kPathRow, kPathWidth, typed) == kKeyEsc) return;
    sourcePath_ = typed;
    // The file was picked under the former path, and Go would join its name to the new one, so it
    // has to be picked again.
    haveFile_ = false;
  };
  path.governs = {2, 3, 4};
  e.Add(std::move(path));

  EditorField file{"File name", "File to hatch", kFileRow, kValueCol, kFileWidth,
                   [this] { return haveFile_ ? file_.name : std::string(); }};
  file.enter = [this] {
    if (HaveArea() && !sourcePath_.empty()) ChooseFile();
  };
  file.governs = {3, 4, 6};
  e.Add(std::move(file));

  EditorField desc{"Description", "Description of file", kDescRow, kValueCol, kDescWidth,
                   [this] { return DescriptionShown(); }};
  desc.enter = [this] {
    if (haveFile_) EditText(s_, kValueCol, kDescRow, kDescWidth, file_.description);
  };
  e.Add(std::move(desc));

  EditorField origin{"Origin address", "Origin address to use in tick control file", kOriginRow, kValueCol,
                     kOriginWidth, [this] { return originChosen_ ? AddressText(tic_.origin, true) : std::string(); }};
  origin.enter = [this] {
    const int n = AddressChooser(s_, run_);
    originChosen_ = true;
    // A result of 0 becomes the all-zero address, with which CanGo refuses to send.
    tic_.origin = n == 0 ? NetAddress{} : run_.cfg.Address(n).address;
  };
  origin.governs = {5};
  e.Add(std::move(origin));

  EditorField replaces{"Replaces", "File which should be replaced by hatched file", kReplacesRow, kValueCol,
                       kReplacesWidth, [this] { return tic_.replaces; }};
  replaces.enter = [this] { EditText(s_, kValueCol, kReplacesRow, kReplacesWidth, tic_.replaces, true); };
  e.Add(std::move(replaces));

  EditorField nodes{"Nodes", "Nodes to send file to", kNodesRow};
  nodes.enter = [this] {
    if (HaveArea()) EditNodes();
  };
  e.Add(std::move(nodes));

  EditorField go{"Go", "Create file attaches", kGoRow};
  go.enter = [this] {
    if (CanGo()) Go();
  };
  e.Add(std::move(go));
}

void Hatch::ChooseArea() {
  s_.OpenWindow(kAreaWindow);
  // The text takes 7 + 4 + 1 = 12 columns, 57 to 68, and so stays inside the frame that ends at
  // column 70.
  s_.Write(57, kAreaWindow.top, "Areas (" + IntToText(static_cast<int64_t>(areas_.records.size()), 4) + ")",
           MakeAttr(kYellow, kBlue));
  PickList list(kAreaList);
  for (const TicAreaRecord& a : areas_.records)
    list.Add(std::string(1, a.Group()) + " " + Padded(a.Areatag(), 21) + Padded(a.Description(), 36));
  ShowStatus(s_, "Choose area to hatch file(s) in...");
  const int key = list.Run(s_);
  s_.CloseWindow();
  if (key != kKeyEnter || list.Current() < 0) return;

  // Nothing before this point touches the earlier choice, so leaving the list without Enter keeps
  // area, file and nodes as they were.
  chosen_ = list.Current();
  const TicAreaRecord& a = areas_.records[static_cast<size_t>(chosen_)];
  // Starts from an empty record and takes over only what hatching uses. Later changes under Nodes
  // reach this copy, not the entry in areas_.
  hatchArea_ = TicAreaRecord{};
  hatchArea_.SetAreatag(a.Areatag());
  hatchArea_.SetGroup(a.Group());
  hatchArea_.SetOptions(a.Options());
  // The hatch node list starts as the area's, so that Go sends to the area's nodes unless
  // the list is changed under Nodes.
  hatchArea_.nodes = a.nodes;
  sourcePath_ = a.Destination();
  listFile_ = a.ListFile();
  areaNumber_ = a.AreaNumber();
  // File and Replaces were chosen for the former area and must not be sent in the new one.
  haveFile_ = false;
  tic_.replaces.clear();
  DrawNodes();
}

void Hatch::ChooseFile() {
  std::vector<FileEntry> files =
      ScanArea(run_, sourcePath_, listFile_, areaNumber_, "*.*", kNoDateLimit, true);
  s_.OpenWindow(kFileWindow);
  PickList list(kFileList);
  list.chooseMode = true;
  for (const FileEntry& f : files) list.Add(Padded(f.name, 14) + Padded(f.description, 60));
  list.Run(s_);
  s_.CloseWindow();
  if (list.Current() < 0) return;
  // Copied, because the scanned list ends with this method. The lines were added in the order of
  // files, so the line number is the index.
  file_ = files[static_cast<size_t>(list.Current())];
  haveFile_ = true;
  tic_.file = file_.name;
  tic_.replaces.clear();
}

void Hatch::EditNodes() {
  EditAreaNodes(s_, nodes_, hatchArea_, true);
  DrawNodes();
}

void Hatch::DrawNodes() {
  // Blanks columns 21 to 70 of rows 13 to 17 first, so that a shorter list leaves nothing of a
  // longer one behind.
  for (int row = kNodesRow; row <= kMoreRow; ++row)
    s_.Write(kValueCol, row, std::string(kNodesClearTo - kValueCol + 1, ' '), s_.colors.normal);
  if (hatchArea_.nodes.empty()) {
    s_.Write(kValueCol, kNodesRow, "None", s_.colors.normal);
    return;
  }
  std::vector<std::string> parts;
  NetAddress previous{};
  for (const AreaNodeEntry& n : hatchArea_.nodes) parts.push_back(ShortAddress(n.address, previous) + AccessMark(n.access));
  const AddressRows rows = PlaceAddressList(parts, kValueCol, kNodesNextCol, kNodesLastCol, kNodesRow, kNodesLastRow);
  for (const PlacedText& p : rows.parts) s_.Write(p.col, p.row, p.text, s_.colors.normal);
  // Addresses end at row 16, which keeps row 17 free for this mark.
  if (rows.more) s_.Write(kValueCol, kMoreRow, "more....", s_.colors.normal);
}

void Hatch::Go() {
  ShowWorking(s_);
  const std::string path = AddBackslash(sourcePath_) + file_.name;
  if (!PathExists(path) || IsDirectory(path)) {
    // Gone since it was listed: nothing to send, and nothing that ends the session.
    MessageBoxKey(s_, "File " + path + " not found");
    return;
  }
  // A copy for this one send: the values filled in below do not disturb tic_, which holds the
  // choices for the next Go.
  TicInfo info = tic_;
  info.area = hatchArea_.Areatag();
  info.source = NetAddress{};
  info.desc = Cut(file_.description, kTicDescCapacity);
  info.crc = HexLong(FileCrc32(path));
  info.size = file_.size;
  // The file keeps its own date, as with olvex -H.
  info.date = FileDateSeconds(file_.date);
  info.release.clear();
  SendFileToAreaNodes(run_, sender_, hatchArea_, path, info);
  // What was sent: the nodes with the Send right that the sender serves (defined nodes,
  // not the origin).
  int served = 0;
  for (const AreaNodeEntry& e : hatchArea_.nodes)
    if (e.Send() && !(e.address == info.from) && !(e.address == info.origin) && FindNode(nodes_, e.address)) ++served;
  ClearStatus(s_);
  MessageBoxKey(s_, file_.name + " hatched in " + info.area + ": sent to " +
                        (served == 0 ? std::string("no node") : std::to_string(served) + (served == 1 ? " node" : " nodes")));
}

void Hatch::PackArchives() {
  s_.OpenWindow(Rect{1, 1, Screen::kColumns, Screen::kRows}, {}, false);
  s_.FillRect(Rect{1, 1, Screen::kColumns, Screen::kRows}, ' ', s_.colors.normal);
  s_.ShowCursor(1, 1);
  s_.Update();
  // zip runs through the swap layer, as in the processor.
  const bool swapPrepared = !run_.swapReady &&
      InitSwapping(run_, kSwapSize, AddBackslash(run_.cfg.Path(cfg::kSwapPath)) + kSwapFileName);
  {
    // The lines come as code page 437 bytes for the window.
    std::ostream* kept = run_.screen;
    const bool utf8 = run_.utf8Screen;
    // Declared before lines and so destroyed after it. Both end with this block, before the window
    // closes, so an unfinished last line still appears.
    WindowLines buffer(s_, kept, utf8);
    std::ostream lines(&buffer);
    run_.screen = &lines;
    run_.utf8Screen = false;
    PackZicFiles(run_, sender_);
    lines.flush();
    // Has to be put back before the block ends, as run_.screen points to a local stream until
    // then.
    run_.screen = kept;
    run_.utf8Screen = utf8;
  }
  // Ends only what was set up here; a swap layer that was ready before stays in use.
  if (swapPrepared) EndSwapping(run_);
  s_.HideCursor();
  s_.CloseWindow();
}

}  // namespace

// The object lives for this one call, so no choice carries over to the next opening.
void HatchDialog(SetupSession& session) { Hatch(session).Run(); }

}  // namespace olvex
