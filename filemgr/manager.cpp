// File-area manager requests.
#include "filemgr/manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "compose/writer.h"
#include "config/address.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "filemgr/passthrough.h"
#include "filemgr/tic_out.h"
#include "platform/files.h"
#include "platform/process.h"

namespace olvex {
namespace {

constexpr const char* kReplySubject = "Olvex file manager confirmation report";

const char* const kBuiltInHelp[] = {
    "Help:",
    "",
    "Address all requests to 'OlvexMgr' (without quotes).",
    "Your AreaMgr password goes on the subject line.",
    "In the body of the message to OlvexMgr:",
    "",
    "[+]<Name>  To connect a file/filearea",
    "-<Name>    To disconnect a file/filearea",
    "  Use %All as Name to (dis)connect all files/fileareas",
    "%H[elp]    To request this message",
    "%L[ist]    To request a list of files/fileareas available for you",
    "%Q[uery]   To request a list of connected files/fileareas",
    "%FROM=node To start remote maintenance for node",
    "",
    "You can also use the -Q, -L and -H switches on the subject line.",
    "",
    "   Example:",
    "",
    "   By: %ToName",
    "   To: OlvexMgr, %FromAddress",
    "   Re: %Pw",
    "   St: Pvt Local Kill",
    "   ------------------------------------------",
    "   +Nodediff",
    "   -Z2-Diff",
    "   %L",
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Lines of the sysop's own text go through the macro expander; lines that carry names,
// passwords or addresses (from the request or the databases) are taken as they stand.
void Say(ComposeRun& run, LineList& reply, std::string_view text) {
  run.expand = true;
  AppendLine(run, reply, text);
}
void Echo(ComposeRun& run, LineList& reply, std::string_view text) {
  run.expand = false;
  AppendLine(run, reply, text);
  run.expand = true;
}

// A name in its column: filled with blanks to 20 characters, a longer one kept whole.
std::string NameColumn(std::string_view name) {
  std::string s(name);
  if (s.size() < 20) s.resize(20, ' ');
  return s;
}

std::string Address4D(const NetAddress& a) { return AddressText(a, true); }

// Connect or disconnect by name: a magic file first, then an area, else " Not found".
void ConnectByName(ComposeRun& run, MagicDatabase& magics, AreaDatabase& areas,
                   const std::string& name, bool disconnect, const NetAddress& address,
                   const GroupSet& groups, LineList& reply) {
  const bool done = ChangeMagicConnection(run, magics, name, !disconnect, address, groups, reply) ||
                    ChangeAreaConnection(run, areas, name, !disconnect, address, groups, reply);
  if (!done) Echo(run, reply, NameColumn(name) + " Not found");
}

// The node the commands act on: the sender, or the node named by "%FROM=".
struct Managed {
  const NodeRecord* node;
  NetAddress address;
};

// Runs the body's commands; true when the stop flag was set.
bool RunCommands(ComposeRun& run, const NodeDatabase& nodes, MagicDatabase& magics,
                 AreaDatabase& areas, const NodeRecord& sender, const LineList& text,
                 ManagerRequest& flags, Managed& managed, LineList& reply) {
  for (const MessageLine& line : text) {
    if (!line.text.empty() && line.text[0] == '\x01') continue;
    const std::string command = ManagerCommand(line.text);
    if (command == "%LIST" || command == "%L") {
      flags.list = true;
    } else if (command == "%QUERY" || command == "%Q") {
      flags.query = true;
    } else if (command == "%HELP" || command == "%H") {
      flags.help = true;
    } else if (StartsWith(command, "%FROM=")) {
      if (!sender.Flag(kNodeRemoteMaint)) {
        Say(run, reply, "You are not allowed to do remote maintenance.");
        Say(run, reply, "");
        Say(run, reply, "Please contact %SysName");
        return true;
      }
      const NetAddress s = sender.Address();
      const NetAddress address = ParseAddress(command.substr(6), {s.zone, s.net, s.node, 0});
      const NodeRecord* node = FindNode(nodes, address);
      if (!node) {
        Echo(run, reply, Address4D(address) + " is not known.");
        return true;
      }
      managed = {node, address};
      Echo(run, reply, "Remote Maintenance for: " + Address4D(address));
    } else if (StartsWith(command, "---")) {
      return true;
    } else if (!command.empty()) {
      const bool disconnect = command[0] == '-';
      const std::string name = (command[0] == '-' || command[0] == '+') ? command.substr(1) : command;
      const GroupSet groups = managed.node->Groups();
      if (name == "%ALL") {
        for (size_t i = 0; i < magics.records.size(); ++i) {
          const std::string each = magics.records[i].MagicName();
          ChangeMagicConnection(run, magics, each, !disconnect, managed.address, groups, reply);
        }
        for (size_t i = 0; i < areas.records.size(); ++i) {
          const std::string each = areas.records[i].Areatag();
          ChangeAreaConnection(run, areas, each, !disconnect, managed.address, groups, reply);
        }
      } else {
        ConnectByName(run, magics, areas, name, disconnect, managed.address, groups, reply);
      }
    }
  }
  return false;
}

// The lines of the request's text as they were written: pieces of a line longer than a
// line list entry joined again, the CR that ends each line dropped.
LineList ReadRequestText(ComposeRun& run, File& file, bool& ok) {
  LineList pieces, lines;
  run.hardReturn = true;
  ok = ReadStoredText(run, file, pieces);
  std::string text;
  for (const MessageLine& piece : pieces) {
    text += piece.text;
    if (!piece.hardReturn) continue;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({text, true, false});
    text.clear();
  }
  if (!text.empty()) lines.push_back({text, true, false});
  return lines;
}

bool IsManagerName(const ComposeRun& run, const std::string& toName) {
  const std::string upper = UpperCase(toName);
  for (int n = 1; n <= 10; ++n) {
    const std::string name = UpperCase(run.cfg.ManagerName(n));
    if (!name.empty() && name == upper) return true;
  }
  return false;
}

// The first step of writing a database that a request changed: the new file beside the old
// one. False (said on the screen and in the log) when it cannot be written.
template <typename Db>
bool PrepareChanged(ComposeRun& run, const Db& db, bool (*changed)(const Db&), std::string (*encode)(const Db&),
                    const char* what, PreparedReplacement& file) {
  if (!changed(db)) return true;
  DebugLine(run, std::string("Writing ") + what + " to: " + db.path);
  if (file.Prepare(db.path, encode(db))) return true;
  ReportDamage(run, "Could not write " + SystemReason(db.path, errno));
  return false;
}

// The second step: the new file in place, and the changed copy kept loaded for the next
// request. False (said) when the rename failed; the loaded database then stays as it was.
template <typename Db>
bool CommitChanged(ComposeRun& run, Db& db, Db& changed, uint32_t (*fingerprint)(const Db&, uint32_t),
                   PreparedReplacement& file) {
  if (!file.Prepared()) return true;
  if (!file.Commit()) {
    ReportDamage(run, "Could not write " + SystemReason(changed.path, errno));
    return false;
  }
  db = std::move(changed);
  db.fingerprint = fingerprint(db, 0xFFFFFFFFu);
  return true;
}

// Only the first 64 KiB of a request's text are worked: a request of megabytes would make
// thousands of replies. The lines after them are logged as ignored.
constexpr size_t kRequestTextCap = 64 * 1024;

void CutRequestText(ComposeRun& run, const std::string& path, LineList& text) {
  size_t bytes = 0, kept = 0;
  for (; kept < text.size(); ++kept) {
    bytes += text[kept].text.size() + 1;  // with the CR that ended it
    if (bytes > kRequestTextCap) break;
  }
  if (kept == text.size()) return;
  Log(run, 1, "Manager request " + path + ": " + std::to_string(text.size() - kept) +
                  " lines after the first 64 KiB ignored");
  text.resize(kept);
}

// The request stays in the folder, addressed to the sysop.
void HandToSysop(ComposeRun& run, const std::string& path) {
  File file;
  StoredMessageHeader header;
  bool ok = file.Open(path, File::kReadWrite) && ReadStoredHeader(file, header);
  if (ok) {
    header.SetToName(run.cfg.SysopName());
    ok = WriteStoredHeader(file, header);
  }
  if (!ok)
    ReportDamage(run, "Manager request " + path + " could not be readdressed to the sysop (" +
                          std::strerror(errno) + ")");
}

// The unit line of a request that stays in the folder: it names the reason just reported.
void SayLeft(ComposeRun& run, UnitTally& tally, const std::string& path) {
  tally.Unit(NameAfterLastSeparator(path) + " left for the next run: " + run.lastLogText, "left", true);
}

// The requests of a group answered so far, their replies held back (HeldMessages) and the
// databases holding their changes in memory. Finish writes them all at once: the changed
// databases beside the old ones, the replies flushed together and placed, the databases
// put in place, the placed names flushed, and only then are the requests deleted (or
// handed to the sysop). A run that ends before the replies are placed leaves the group's
// requests and databases as they were; one that ends after it answers them again (a node
// may get a reply twice, a connection is never lost).
class RequestGroup {
 public:
  RequestGroup(ComposeRun& run, MagicDatabase& magics, AreaDatabase& areas, UnitTally& tally)
      : run_(run), held_(run), magics_(magics), areas_(areas), tally_(tally),
        groupMagics_(magics), groupAreas_(areas) {}

  // The databases with the changes of the group's requests.
  const MagicDatabase& Magics() const { return groupMagics_; }
  const AreaDatabase& Areas() const { return groupAreas_; }
  size_t Size() const { return answered_.size(); }

  // A request is about to be worked; its replies are held from here on.
  void Begin() { mark_ = held_.Count(); }
  // The request's reply is held: it joins the group with the databases it changed.
  void Add(std::string path, std::string unit, bool toSysop, MagicDatabase magics, AreaDatabase areas) {
    answered_.push_back({std::move(path), std::move(unit), toSysop});
    groupMagics_ = std::move(magics);
    groupAreas_ = std::move(areas);
    mark_ = held_.Count();
  }
  // What the request begun last held goes; the group stays as it was.
  void Drop() { held_.Discard(mark_); }

  void Finish();

 private:
  struct Answered {
    std::string path, unit;
    bool toSysop;
  };
  // Every request of the group stays in the folder, unanswered (said, with reason).
  void Leave(const std::vector<Answered>& answered, const std::string& reason);

  ComposeRun& run_;
  HeldMessages held_;
  MagicDatabase& magics_;  // as on the disk
  AreaDatabase& areas_;
  UnitTally& tally_;
  MagicDatabase groupMagics_;
  AreaDatabase groupAreas_;
  std::vector<Answered> answered_;
  size_t mark_ = 0;
};

void RequestGroup::Leave(const std::vector<Answered>& answered, const std::string& reason) {
  for (const Answered& a : answered) {
    ReportDamage(run_, "Manager request " + a.path + reason);
    SayLeft(run_, tally_, a.path);
  }
}

void RequestGroup::Finish() {
  // Taken first: an error that ends the run inside comes back here once, to nothing.
  const std::vector<Answered> answered = std::move(answered_);
  answered_.clear();
  if (answered.empty()) return;
  PreparedReplacement magicFile, areaFile;
  if (!PrepareChanged(run_, groupMagics_, MagicDatabaseChanged, EncodeMagicDatabase, "magic's database", magicFile) ||
      !PrepareChanged(run_, groupAreas_, AreaDatabaseChanged, EncodeAreaDatabase, "tick database", areaFile)) {
    // A change that cannot be written confirms nothing.
    held_.Discard(0);
    groupMagics_ = magics_;
    groupAreas_ = areas_;
    Leave(answered, " is not answered; it stays for the next run");
    return;
  }
  PlaceHeldMessages(run_, held_);  // flushed together, then numbered in order
  // Both renames are tried; a request whose change did not reach its file is answered again.
  const bool magicsPlaced = CommitChanged(run_, magics_, groupMagics_, MagicFingerprint, magicFile);
  const bool areasPlaced = CommitChanged(run_, areas_, groupAreas_, AreaFingerprint, areaFile);
  groupMagics_ = magics_;
  groupAreas_ = areas_;
  if (!magicsPlaced || !areasPlaced) {
    Leave(answered, " stays for the next run; it will be answered again");
    return;
  }
  // The replies' names on the disk before a request goes.
  const std::string folder = run_.cfg.Path(cfg::kNetmailPath);
  if (!SyncFileSystems({folder})) {
    ReportWriteFailure(run_, "The replies in " + folder + " could not be flushed (" + std::strerror(errno) + ")");
    Leave(answered, " stays for the next run; it will be answered again");
    return;
  }
  for (const Answered& a : answered) {
    tally_.AddSends(1);  // the reply
    tally_.Unit(a.unit, "answered", false);
    if (a.toSysop) {
      HandToSysop(run_, a.path);
    } else if (!RemoveFile(a.path)) {
      ReportDamage(run_, "Manager request " + a.path + " could not be deleted (" + std::strerror(errno) +
                             "); it will be answered again");
    }
  }
}

// Answers the stored message at path when it is a manager request: its reply is held by
// the group, and the request joins it.
void AnswerStoredRequest(ComposeRun& run, const std::string& path, int16_t zone, NodeDatabase& nodes,
                         RequestGroup& group, UnitTally& tally) {
  auto left = [&] { SayLeft(run, tally, path); };
  File file;
  StoredMessageHeader header;
  if (!file.Open(path, File::kRead) || !ReadStoredHeader(file, header)) {
    // Gone since the scan (the mailer took it): nothing to say. Still there: say why.
    const int error = errno;
    if (PathExists(path)) {
      ReportDamage(run, "Stored message " + path + " could not be read (" + std::strerror(error) +
                            "); it stays in the netmail folder");
      left();
    }
    return;
  }
  run.opts.runSet.Add(kMemNetmail);
  const std::string toName = header.ToName();
  if (!IsManagerName(run, toName)) return;
  DebugLine(run, "Message " + path + " to " + UpperCase(toName) + " found");
  bool read = false;
  LineList text = ReadRequestText(run, file, read);
  file.Close();
  if (!read) {
    ReportDamage(run, "The text of manager request " + path + " could not be read (" +
                          std::strerror(errno) + "); it stays in the netmail folder");
    left();
    return;
  }
  CutRequestText(run, path, text);

  // The request works on copies of the group's databases; they become the group's only
  // when its reply is written.
  MagicDatabase newMagics = group.Magics();
  AreaDatabase newAreas = group.Areas();
  const ManagerRequest request = ReadManagerRequest(header, text, zone);
  const ManagerAnswer answer = AnswerManagerRequest(run, nodes, newMagics, newAreas, request, text);
  group.Begin();
  if (!SendManagerMessage(run, answer.addressee, answer.addressNumber, answer.reply)) {
    group.Drop();
    Log(run, 2, "No reply written to the manager request " + path + "; it stays for a later run");
    left();
    return;
  }
  group.Add(path, NameAfterLastSeparator(path) + " from " + AddressText(request.sender, true) + " answered",
            answer.toSysop, std::move(newMagics), std::move(newAreas));
}

}  // namespace

ManagerRequest ReadManagerRequest(const StoredMessageHeader& header, const LineList& text,
                                  int16_t zone) {
  ManagerRequest r;
  const std::string subject = UpperCase(header.Subject());
  const size_t blank = subject.find(' ');
  r.password = subject.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : subject.substr(blank + 1);
  r.query = rest.find("-Q") != std::string::npos;
  r.list = rest.find("-L") != std::string::npos;
  r.help = rest.find("-H") != std::string::npos;

  for (const MessageLine& line : text) {
    if (!StartsWith(line.text, "\x01MSGID")) continue;
    std::string_view id = std::string_view(line.text).substr(std::min<size_t>(8, line.text.size()));
    id = id.substr(0, id.find_first_of(" @\r"));
    r.sender = ParseAddress(id, {zone, 0, 0, 0});
    return r;
  }
  r.sender = {zone, static_cast<int16_t>(header.Word(StoredMessageHeader::kOrigNet)),
              static_cast<int16_t>(header.Word(StoredMessageHeader::kOrigNode)), 0};
  for (const MessageLine& line : text) {
    if (!StartsWith(line.text, "\x01" "FMPT")) continue;
    const std::string point = Trim(std::string_view(line.text).substr(std::min<size_t>(6, line.text.size())));
    r.sender.point = IsNumber(point) ? TextToInt(point) : 0;
    break;
  }
  return r;
}

std::string ManagerCommand(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  line = line.substr(0, line.find(' '));
  std::string command;
  for (char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u > 32 && u <= 126) command += AsciiUpper(c);
  }
  return command;
}

// ---- connect and disconnect ----------------------------------------------------------------

namespace {

// Connects address to a magic file or area (entry is its new node entry) or disconnects it,
// with the reply line and the log line; title is the record's own name.
template <class Entry>
void ChangeConnection(ComposeRun& run, std::vector<Entry>& nodes, std::string_view name,
                      const std::string& title, bool connect, const NetAddress& address,
                      const Entry& entry, LineList& reply) {
  const Entry* found = FindNodeEntry(nodes, address);
  if (connect && found) {
    Echo(run, reply, NameColumn(name) + " Already connected");
    return;
  }
  if (!connect && !found) {
    Echo(run, reply, NameColumn(title) + " Not connected");
    return;
  }
  if (connect) nodes.insert(nodes.begin(), entry);
  else nodes.erase(nodes.begin() + (found - nodes.data()));
  Echo(run, reply, NameColumn(title) + (connect ? " Connected" : " Disconnected"));
  Log(run, 2, Address4D(address) + (connect ? " connected to " : " disconnected from ") + title);
}

}  // namespace

bool ChangeMagicConnection(ComposeRun& run, MagicDatabase& db, std::string_view name, bool connect,
                           const NetAddress& address, const GroupSet& groups, LineList& reply) {
  MagicRecord* magic = FindMagic(db, name);
  if (!magic || !groups.Has(magic->Group())) return false;
  ChangeConnection(run, magic->nodes, name, magic->MagicName(), connect, address, address, reply);
  return true;
}

bool ChangeAreaConnection(ComposeRun& run, AreaDatabase& db, std::string_view name, bool connect,
                          const NetAddress& address, const GroupSet& groups, LineList& reply) {
  if (name.empty()) return true;
  TicAreaRecord* area = FindArea(db, name);
  if (!area || !groups.Has(area->Group())) return false;
  AreaNodeEntry entry{address, kAccessSend};
  if (area->Option(kAreaPublic)) entry.access |= kAccessReceive;
  ChangeConnection(run, area->nodes, name, area->Areatag(), connect, address, entry, reply);
  return true;
}

// ---- lists ---------------------------------------------------------------------------------

namespace {

// Runs through the groups in order and lists, for each, the lines that line() gives for
// the records of that group (empty: not listed).
template <typename Record, typename LineOf>
void ListByGroup(ComposeRun& run, const std::vector<Record>& records, LineOf line, LineList& reply) {
  bool any = false;
  for (char g = '0'; g <= 'Z'; ++g) {
    if (!IsGroupLetter(g)) continue;
    bool groupShown = false;
    for (const Record& r : records) {
      if (r.Group() != g) continue;
      const std::string text = line(r);
      if (text.empty()) continue;
      if (!groupShown) {
        Say(run, reply, "");
        Say(run, reply, GroupText(run, g));
        groupShown = true;
      }
      Echo(run, reply, text);
      any = true;
    }
  }
  if (!any) Say(run, reply, "None");
}

const AreaNodeEntry* EntryOf(const TicAreaRecord& area, const NetAddress& address) {
  for (const AreaNodeEntry& e : area.nodes)
    if (e.address == address) return &e;
  return nullptr;
}

bool HasAddress(const MagicRecord& magic, const NetAddress& address) {
  for (const NetAddress& a : magic.nodes)
    if (a == address) return true;
  return false;
}

}  // namespace

void ListConnectedMagics(ComposeRun& run, const MagicDatabase& db, const NetAddress& address,
                         LineList& reply) {
  ListByGroup(run, db.records, [&](const MagicRecord& m) {
    return HasAddress(m, address) ? " " + NameColumn(m.MagicName()) + " " + m.Description() : std::string();
  }, reply);
}

void ListConnectedAreas(ComposeRun& run, const AreaDatabase& db, const NetAddress& address,
                        LineList& reply) {
  ListByGroup(run, db.records, [&](const TicAreaRecord& a) {
    const AreaNodeEntry* e = EntryOf(a, address);
    if (!e || !(e->Send() || e->Receive())) return std::string();
    return " " + NameColumn(a.Areatag()) + " " + a.Description() + (e->Receive() ? " (Uplink)" : "");
  }, reply);
}

void ListAvailableMagics(ComposeRun& run, const MagicDatabase& db, const NetAddress& address,
                         const GroupSet& groups, LineList& reply) {
  const int64_t today = DayNumber(run);
  ListByGroup(run, db.records, [&](const MagicRecord& m) {
    if (!groups.Has(m.Group())) return std::string();
    return (HasAddress(m, address) ? "+" : " ") + NameColumn(m.MagicName()) + " " +
           Padded(m.Description(), 47) + FlowText(m, today);
  }, reply);
}

void ListAvailableAreas(ComposeRun& run, const AreaDatabase& db, const NetAddress& address,
                        const GroupSet& groups, LineList& reply) {
  const int64_t today = DayNumber(run);
  ListByGroup(run, db.records, [&](const TicAreaRecord& a) {
    if (!groups.Has(a.Group())) return std::string();
    const AreaNodeEntry* e = EntryOf(a, address);
    if (e && e->Receive() && !e->Send()) return std::string();
    return (e ? "+" : " ") + NameColumn(a.Areatag()) + " " + Padded(a.Description(), 47) +
           FlowText(a, today);
  }, reply);
}

// ---- one request -----------------------------------------------------------------------------

ManagerAnswer AnswerManagerRequest(ComposeRun& run, const NodeDatabase& nodes,
                                   MagicDatabase& magics, AreaDatabase& areas,
                                   const ManagerRequest& request, const LineList& text) {
  ManagerAnswer answer;
  LineList& reply = answer.reply;
  run.hardReturn = true;
  Say(run, reply, kReplySubject);
  const std::string sender = Address4D(request.sender);
  const std::string ours = Address4D(run.cfg.Address(ClosestAddress(run, 0, request.sender)).address);

  const NodeRecord* node = FindNode(nodes, request.sender);
  if (!node) {
    Echo(run, reply, "Node " + sender + " is not known at " + ours + ".");
    Say(run, reply, "");
    Say(run, reply, "Please contact %SysName for more information.");
    answer.addressee = "Sysop," + sender + ";PK";
    answer.toSysop = true;
    Log(run, 2, sender + " not known");
    return answer;
  }
  answer.addressee = NodeAddresseeText(*node) + "PK";
  answer.addressNumber = node->UseAka();
  if (request.password != node->Password()) {
    Echo(run, reply, "Invalid password: " + request.password + " for OlvexMgr at " + ours + ".");
    Say(run, reply, "");
    Say(run, reply, "Please contact sysop for more information.");
    answer.toSysop = true;
    Log(run, 2, request.password + " is wrong password for " + sender);
    return answer;
  }

  Say(run, reply, "Hello " + node->SysopName());
  Say(run, reply, "");
  ManagerRequest flags = request;
  Managed managed{node, request.sender};
  answer.toSysop = RunCommands(run, nodes, magics, areas, *node, text, flags, managed, reply);

  const GroupSet groups = managed.node->Groups();
  if (flags.query) {
    Say(run, reply, "");
    Say(run, reply, "Connected magic files:");
    ListConnectedMagics(run, magics, managed.address, reply);
    Say(run, reply, "");
    Say(run, reply, "Connected file areas:");
    ListConnectedAreas(run, areas, managed.address, reply);
  }
  if (flags.list) {
    Say(run, reply, "");
    Say(run, reply, "Available magic files:");
    ListAvailableMagics(run, magics, managed.address, groups, reply);
    Say(run, reply, "");
    Say(run, reply, "Available file areas:");
    ListAvailableAreas(run, areas, managed.address, groups, reply);
    Say(run, reply, "");
    Say(run, reply, "Files/Areas marked with a + are connected.");
    Say(run, reply, "Flow is in estimated KiloBytes per month.");
  }
  if (flags.help) {
    Say(run, reply, "");
    const std::string helpFile = run.cfg.Path(cfg::kHelpFile);
    if (!helpFile.empty()) {
      ReadTextFile(run, reply, helpFile);
    } else {
      for (const char* line : kBuiltInHelp) Say(run, reply, line);
    }
  }
  Say(run, reply, "");
  Say(run, reply, "  " + run.cfg.SysopName() + ", sysop of %BoardName.");
  return answer;
}

// ---- the SCAN function -----------------------------------------------------------------------

bool SendManagerMessage(ComposeRun& run, const std::string& addressee, uint8_t addressNumber,
                        const LineList& body) {
  RunOptions& o = run.opts;
  const std::string savedAddressee = o.addressee;
  const uint8_t savedAddressNumber = o.addressNumber;
  o.addressee = addressee;
  o.addressNumber = addressNumber;
  const bool sent = SendMessage(run, o.senderName, body);
  o.addressee = savedAddressee;
  o.addressNumber = savedAddressNumber;
  return sent;
}

void LoadManagerDatabases(ComposeRun& run, MagicDatabase& magics, AreaDatabase& areas,
                          NodeDatabase& nodes) {
  StopIfUnreadable(run, LoadMagicDatabase(run, magics), magics.path);
  StopIfUnreadable(run, LoadAreaDatabase(run, areas), areas.path);
  StopIfUnreadable(run, LoadNodeDatabase(run, nodes), nodes.path);
}

void AnswerManagerRequests(ComposeRun& run) {
  ScreenLine(run, Marked("Scanning messagebase for manager messages..."));
  MagicDatabase magics;
  AreaDatabase areas;
  NodeDatabase nodes;
  LoadManagerDatabases(run, magics, areas, nodes);
  run.macros.password.clear();

  const std::string folder = run.cfg.Path(cfg::kNetmailPath);
  // Requests are answered in the order of their numbers; one addressed to two own
  // addresses that share net and node (2:280/1 and 2:280/1.5) is answered once, for the
  // first of them.
  std::vector<AddressMatch> matches = ScanStoredMessages(run, folder);
  std::stable_sort(matches.begin(), matches.end(),
                   [](const AddressMatch& a, const AddressMatch& b) { return a.number < b.number; });
  std::set<uint32_t> seen;
  UnitTally tally(run, "request", "requests");
  {
    RequestGroup group(run, magics, areas, tally);
    try {
      for (const AddressMatch& match : matches) {
        if (!seen.insert(match.number).second) continue;
        if (StopSignal() != 0) break;  // the run stops once the databases are saved
        const int16_t zone = run.cfg.Address(match.index).address.zone;
        AnswerStoredRequest(run, StoredMessageName(folder, match.number), zone, nodes, group, tally);
        if (group.Size() == kManagerRequestGroup) group.Finish();
      }
    } catch (const RunEnd&) {
      // An error that ends the run: the requests answered before it are finished all the same.
      group.Drop();
      group.Finish();
      throw;
    }
    group.Finish();
  }
  tally.Finish();
  if (StopSignal() == 0) CheckPassthroughAreas(run, nodes, areas);

  if (MagicDatabaseChanged(magics)) SaveMagicDatabase(run, magics);
  else FreeMagicDatabase(run, magics);
  if (AreaDatabaseChanged(areas)) SaveAreaDatabase(run, areas);
  else FreeAreaDatabase(run, areas);
  FreeNodeDatabase(run, nodes);
  StopIfSignalled(run);
}

}  // namespace olvex
