// The option interpreter of the processor.
#include "processor/options.h"

#include <initializer_list>

#include "config/address.h"
#include "config/clock.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "msgbase/hudson.h"
#include "msgbase/msgbase.h"

namespace olvex {
namespace {

constexpr size_t kValueCapacity = 80;     // counted strings of 80
constexpr size_t kVariableCapacity = 25;  // Var0..Var9

uint32_t Members(std::initializer_list<int> members) {
  uint32_t bits = 0;
  for (int m : members) bits |= 1u << m;
  return bits;
}

// The characters behind a keyword of k characters (its "=" included when it has one):
// the value starts at character k + 2 of the parameter.
std::string ValueBehind(const std::string& param, size_t keywordLength) {
  size_t start = keywordLength + 1;
  return param.size() > start ? param.substr(start) : std::string();
}

// T= and FN=: a value that begins with a double quote runs over the following parameters
// until one ends in the closing quote (or the table ends, or an empty entry stops it).
// *last: the index of the last parameter the value took.
std::string QuotedValue(const Run& run, int index, size_t keywordLength, int* last = nullptr) {
  const ParameterTable& table = run.params;
  std::string value = ValueBehind(table.Param(index), keywordLength);
  if (last) *last = index;
  if (!value.empty() && value[0] == '"') {
    value.erase(0, 1);
    if (value.find('"') == std::string::npos) {
      for (int j = index + 1; j <= table.count; ++j) {
        const std::string& next = table.Param(j);
        if (next.empty()) break;
        value += ' ';
        value += next;
        if (last) *last = j;
        size_t quote = next.find('"');
        if (quote != std::string::npos && quote == next.size() - 1) break;
      }
    }
    // Only a closing quote is dropped: a quote that never closes keeps the last character
    // of the last parameter.
    if (!value.empty() && value.back() == '"') value.pop_back();
    value = Trim(value);
  }
  return Cut(value, kValueCapacity);
}

// 0= .. 9=: the value is written in double quotes and may span parameters (*last as for
// QuotedValue).
std::string VariableValue(const Run& run, int index, int* last = nullptr) {
  const ParameterTable& table = run.params;
  const std::string& param = table.Param(index);
  std::string value;
  if (last) *last = index;
  if (param.size() > 3 && param[3] == '"') {
    value = param.substr(4);
    for (int j = index + 1; (value.empty() || value.back() != '"') && j <= table.count; ++j) {
      if (table.Param(j).empty()) break;
      value += ' ';
      value += table.Param(j);
      if (last) *last = j;
    }
    if (!value.empty() && value.back() == '"') value.pop_back();
  } else {
    // Without the quotes the value is the rest of this one parameter.
    value = ValueBehind(param, 2);
  }
  return Cut(value, kVariableCapacity);
}

// The text of address entry n for the debug lines (entries exist for 1..21 only).
std::string AddressEntryText(const Run& run, int n) {
  if (n < 1 || n > 21) return "(no entry " + std::to_string(n) + ")";
  return AddressText(run.cfg.Address(n).address, true);
}

std::string CommandLineText(const Run& run) {
  if (run.RealCommandLine() || run.definitionList.empty()) return "commandline";
  return "internal commandline " +
         std::to_string(static_cast<uint8_t>(run.definitionList[0]));
}

void CheckOptions(Run& run) {
  const BitSet& set = run.opts.runSet;
  const uint32_t actions = Members({kMemSend, kMemForwardLocal, kMemTic, kMemImport, kMemExport,
                                    kMemRequests, kMemUploads, kMemWelcome, kMemMagic,
                                    kMemHatch, kMemScan, kMemList});
  if ((set.bits & actions) == 0) ReportError(run, CommandLineText(run), kErrNotEnoughParameters);
  if (run.cfg.SysopName().empty()) ReportError(run, "", kErrNoSysopName);
  if (run.cfg.BoardName().empty()) ReportError(run, "", kErrNoBbsName);
  if ((set.Has(kMemUploads) || set.Has(kMemWelcome)) && run.cfg.logFiles.empty())
    ReportError(run, "", kErrNoLogFiles);
  if (set.Has(kMemEchomail) && (run.opts.originNumber < 1 || run.opts.originNumber > 20))
    ReportError(run, std::to_string(run.opts.originNumber), kErrBadOriginNumber);
  if ((set.Has(kMemNetmail) || set.Has(kMemEchomail)) && run.opts.addressNumber > 20)
    ReportError(run, std::to_string(run.opts.addressNumber), kErrBadAddressNumber);
  if (set.Has(kMemRequests) && run.cfg.areas.empty()) ReportError(run, "", kErrNoFileAreas);

  struct Companions {
    int member;
    uint32_t allowed;
  };
  const Companions conflicts[] = {
      {kMemForwardLocal, Members({0, 2, 4})},
      {kMemImport, Members({0, 12})},
      {kMemExport, Members({0, 13})},
      {kMemRequests, Members({0, 4, 10, 11, 14, 15, 16})},
      {kMemUploads, Members({0, 4, 14, 17})},
      {kMemWelcome, Members({0, 4, 14, 18})},
      {kMemMagic, Members({0, 4, 6, 9, 19})},
      {kMemTic, Members({0, 4, 6, 7, 9, 19})},
      {kMemHatch, Members({0, 7, 20, 23})},
      {kMemScan, Members({0, 21})},
      {kMemList, Members({0, 4, 22})},
  };
  for (const Companions& c : conflicts) {
    if (set.Has(c.member) && (set.bits & ~c.allowed) != 0) ReportError(run, "", kErrParameterConflict);
  }
  if (!set.Has(kMemRequests) && set.Has(kMemNetmail) && set.Has(kMemBoard))
    ReportError(run, "", kErrParameterConflict);
  if (set.Has(kMemSend) &&
      (!set.Has(kMemMessageFile) || set.Has(kMemNetmail) == set.Has(kMemBoard)))
    ReportError(run, CommandLineText(run), kErrNotEnoughParameters);
  if ((set.Has(kMemUploads) || set.Has(kMemWelcome)) &&
      (!set.Has(kMemMessageFile) || !set.Has(kMemBoard)))
    ReportError(run, CommandLineText(run), kErrNotEnoughParameters);
  // A board the message base cannot hold is refused before anything of the pass runs.
  const int board = run.opts.board;
  const uint8_t base = run.cfg.MessageBaseType();
  if (set.Has(kMemBoard) && base == kMessageBaseHudson && (board < 1 || board > kHudsonBoards))
    ReportError(run, std::to_string(board) + " ", kErrBadBoardNumber,
                "The Hudson message base holds boards 1.." + std::to_string(kHudsonBoards));
  if (set.Has(kMemBoard) && base == kMessageBaseEzycom && board < 1)
    ReportError(run, std::to_string(board) + " ", kErrBadBoardNumber, "Ezycom boards are numbered from 1");
}

// ---- the keywords ----------------------------------------------------------------------
// What a keyword sets besides its member; p is the parameter as stored, i its index.

void SetAddressee(Run& run, const std::string&, int i) {
  run.opts.addressee = QuotedValue(run, i, 2);
  DebugLine(run, "Addressee is: " + run.opts.addressee);
}

void ForwardLocalKludges(Run& run, const std::string&, int) {
  run.opts.kludgePid = false;
  run.opts.kludgeIntl = true;
}

void SetSenderName(Run& run, const std::string&, int i) {
  run.opts.senderName = QuotedValue(run, i, 3);
  DebugLine(run, "FromName is: " + run.opts.senderName);
}

void SetMessageFile(Run& run, const std::string& p, int) {
  run.opts.messageFile = Cut(DefaultExtension(Trim(ValueBehind(p, 2)), "MSG"), kValueCapacity);
  DebugLine(run, "MessageFile is: " + run.opts.messageFile);
}

void SetCarbonCopies(Run& run, const std::string& p, int) {
  BitSet& cc = run.opts.carbonCopies;
  cc.Clear();
  if (p.find('=') != std::string::npos) {
    for (int v : ParseNumberList(p.size() > 4 ? std::string_view(p).substr(4) : ""))
      if (v <= 23) cc.Add(v);
  } else {
    cc.Add(1);
  }
  std::string text = "Using Carbon Copies ";
  bool first = true;
  for (int m = 1; m <= 20; ++m) {
    if (!cc.Has(m)) continue;
    if (!first) text += ',';
    text += std::to_string(m);
    first = false;
  }
  DebugLine(run, text);
}

void SetNetmailAddress(Run& run, const std::string& p, int) {
  RunOptions& o = run.opts;
  o.addressNumber = (p.size() >= 3 && p[2] == '=') ? TextToByte(ValueBehind(p, 2)) : 0;
  const std::string text = o.addressNumber != 0
                               ? "address " + AddressEntryText(run, o.addressNumber)
                               : std::string("closest address");
  DebugLine(run, "Message will be a netmail message, using " + text);
}

void ImportKludges(Run& run, const std::string&, int) {
  run.opts.kludgePid = false;
  run.opts.kludgeIntl = false;
}

void SetBoard(Run& run, const std::string& p, int) {
  run.opts.board = TextToInt(Trim(ValueBehind(p, 2)));
  DebugLine(run, "Boarno. " + std::to_string(run.opts.board) + " will be used");
}

void SetEchomail(Run& run, const std::string& p, int) {
  RunOptions& o = run.opts;
  o.originNumber = 1;
  o.addressNumber = 1;
  if (p.size() >= 3 && p[2] == '=') {
    const std::string value = ValueBehind(p, 2);
    const size_t comma = value.find(',');
    o.originNumber = TextToByte(value.substr(0, comma));
    o.addressNumber = comma == std::string::npos ? 1 : TextToByte(value.substr(comma + 1));
    if (o.originNumber == 0) o.originNumber = 1;
    if (o.addressNumber == 0) o.addressNumber = 1;
  }
  DebugLine(run, "Message will be echomail using Address: " +
                     AddressEntryText(run, o.addressNumber) + " and OrgLine " +
                     std::to_string(o.originNumber));
}

// U= and W=: ";" + the attribute letters behind "=", empty without them.
std::string AddresseeSuffix(const std::string& p) {
  return (p.size() >= 3 && p[2] == '=') ? Cut(";" + ValueBehind(p, 2), kValueCapacity)
                                        : std::string();
}
void SetUploadsSuffix(Run& run, const std::string& p, int) {
  run.opts.uploadsSuffix = AddresseeSuffix(p);
}
void SetNewUsersSuffix(Run& run, const std::string& p, int) {
  run.opts.newUsersSuffix = AddresseeSuffix(p);
}

void SetHatchFile(Run& run, const std::string& p, int) {
  std::string& file = run.opts.hatchFile;
  file = p.find('=') != std::string::npos ? Cut(UpperCase(ValueBehind(p, 2)), kValueCapacity)
                                          : std::string();
  DebugLine(run, "Hatch new file is ON" + (file.empty() ? std::string() : " using " + file));
}

void SetListSelection(Run& run, const std::string& p, int) {
  run.opts.listSelection = p.find('=') != std::string::npos
                               ? Cut(ValueBehind(p, 5), kValueCapacity)
                               : std::string("All");
}

void SetWeekdays(Run& run, const std::string& p, int) {
  const std::string value = UpperCase(ValueBehind(p, 3));
  uint8_t& mask = run.opts.weekdayMask;
  mask = 0;
  for (int d = 0; d < 7; ++d)
    if (value.find(UpperCase(kDayAbbrev[d])) != std::string::npos)
      mask |= static_cast<uint8_t>(1u << d);
  if (mask == 0) {
    DebugLine(run, "Message will NEVER be send!");
    return;
  }
  std::string text = "Message will be send on:";
  for (int d = 0; d < 7; ++d)
    if (mask & (1u << d)) text += std::string(" ") + kDayAbbrev[d];
  DebugLine(run, text);
}

// The keywords in the order they are looked up. A keyword found adds its member (none for
// CC and ON=), lets its setter take the values behind it, and shows its debug line; the
// plain on/off keywords are the entries with a line and no setter.
constexpr int kNoMember = -1;
struct Keyword {
  const char* name;
  int member;
  const char* shown;  // nullptr: the setter writes a line with the values it took
  void (*set)(Run& run, const std::string& param, int index);
};
constexpr Keyword kKeywords[] = {
    {"T=", kMemSend, nullptr, SetAddressee},
    {"FL", kMemForwardLocal, "ForwarLocal is ON", ForwardLocalKludges},
    {"FN=", kMemFromName, nullptr, SetSenderName},
    {"M=", kMemMessageFile, nullptr, SetMessageFile},
    {"SR", kMemSkipReset, "Skip Reset is ON", nullptr},
    {"SDUP", kMemNoDupes, "Duplicate checking is OFF", nullptr},
    {"SCRC", kMemNoCrc, "CRC checking is OFF", nullptr},
    {"LOCAL", kMemLocal, "Include local is ON", nullptr},
    {"CC", kNoMember, nullptr, SetCarbonCopies},
    {"N", kMemNetmail, nullptr, SetNetmailAddress},
    {"I", kMemImport, "Import Netmail is ON", ImportKludges},
    {"X", kMemExport, "Export Netmail is ON", nullptr},
    {"B=", kMemBoard, nullptr, SetBoard},
    {"R", kMemRequests, "Check for search requests is ON", nullptr},
    {"E", kMemEchomail, nullptr, SetEchomail},
    {"U", kMemUploads, "Check for uploads is ON", SetUploadsSuffix},
    {"W", kMemWelcome, "Check for new users is ON", SetNewUsersSuffix},
    {"MGR", kMemMagic, "Forward files is ON", nullptr},
    {"TIC", kMemTic, "Forward TIC files is ON", nullptr},
    {"H", kMemHatch, nullptr, SetHatchFile},
    {"SCAN", kMemScan, "Scan for Mgr Messages is ON", nullptr},
    {"LIST", kMemList, "Send OlvexMgr status message to nodes is ON", SetListSelection},
    {"SM", kMemNoMove, "Hatched files will not be moved", nullptr},
    {"ON=", kNoMember, nullptr, SetWeekdays},
};

// The keywords the run loop reads itself, besides those of the table and 0= .. 9=.
constexpr const char* kLoopKeywords[] = {"DEBUG", "C=", "DEF="};

// True when a keyword stands at the second character of p, behind "-" or "/".
bool StartsWithKeyword(const std::string& p, std::string_view keyword) {
  return p.size() > keyword.size() && (p[0] == '-' || p[0] == '/') &&
         UpperCase(std::string_view(p).substr(1, keyword.size())) == UpperCase(keyword);
}

bool IsKeyword(const std::string& p) {
  for (const Keyword& k : kKeywords)
    if (StartsWithKeyword(p, k.name)) return true;
  for (const char* k : kLoopKeywords)
    if (StartsWithKeyword(p, k)) return true;
  return p.size() > 2 && (p[0] == '-' || p[0] == '/') && p[1] >= '0' && p[1] <= '9' && p[2] == '=';
}

}  // namespace

void WarnAboutParameters(Run& run) {
  const ParameterTable& table = run.params;
  // The parameters a quoted value ran over are part of that value.
  std::vector<bool> taken(static_cast<size_t>(table.count) + 1, false);
  auto take = [&](int first, int last) {
    for (int j = first; j > 0 && j <= last; ++j) taken[static_cast<size_t>(j)] = true;
  };
  int last = 0;
  if (const int i = FindParameter(run, "T=")) {
    QuotedValue(run, i, 2, &last);
    take(i, last);
  }
  if (const int i = FindParameter(run, "FN=")) {
    QuotedValue(run, i, 3, &last);
    take(i, last);
  }
  for (int j = 0; j <= 9; ++j) {
    if (const int i = FindParameter(run, std::to_string(j) + "=")) {
      VariableValue(run, i, &last);
      take(i, last);
    }
  }
  for (int i = 1; i <= table.count; ++i) {
    const std::string& cutFrom = table.cutFrom[static_cast<size_t>(i - 1)];
    if (!cutFrom.empty()) ReportDamage(run, "Parameter cut to 40 characters: " + cutFrom);
    const std::string& p = table.Param(i);
    if (p.empty() || taken[static_cast<size_t>(i)] || IsKeyword(p)) continue;
    ReportDamage(run, "Unknown parameter ignored: " + p);
  }
}

void ResetRunOptions(Run& run) {
  RunOptions& o = run.opts;
  o.runSet.Clear();
  o.carbonCopies.Clear();
  o.addressee.clear();
  o.senderName.clear();
  o.messageFile.clear();
  o.board = 0;
  o.addressNumber = 0;
  o.originNumber = 0;
  // uploadsSuffix, newUsersSuffix and listSelection keep their values.
  o.hatchFile.clear();
  o.weekdayMask = 127;
  for (std::string& v : o.vars) v.clear();
  o.kludgeIntl = o.kludgeMsgid = o.kludgePid = o.kludgeTopt = o.kludgeFmpt = true;
  run.messageText.clear();
  run.forwardingText.clear();
  run.statusReportText.clear();
  run.nothingSent = true;
  run.newFilesUsed = run.newTicksUsed = run.listedSomething = false;
  run.hardReturn = true;
  run.expand = true;
  // The outgoing message is process-wide, not part of the options: an empty message file
  // keeps the subject that the previous message of the run left.
  run.macros = MacroValues{};
}

int FindParameter(const Run& run, std::string_view keyword) {
  const std::string key = UpperCase(keyword);
  for (char prefix : {'-', '/'}) {
    for (int i = 1; i <= run.params.count; ++i) {
      const std::string& p = run.params.Param(i);
      if (p.size() < key.size() + 1 || p[0] != prefix) continue;
      if (UpperCase(std::string_view(p).substr(1, key.size())) == key) return i;
    }
  }
  return 0;
}

std::vector<int> ParseNumberList(std::string_view text) {
  std::vector<int> values;
  size_t pos = 0;
  auto digits = [&]() {
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (text[pos] - '0');
      if (value > 255) value = 256;  // beyond every valid number; stops runaway ranges
      ++pos;
    }
    return value;
  };
  do {
    int value = digits();
    values.push_back(value);
    if (pos >= text.size()) break;
    if (text[pos] == '-') {
      ++pos;
      int upper = digits();
      for (int v = values.back() + 1; v <= upper && v <= 255; ++v) values.push_back(v);
    }
    ++pos;  // the separator
  } while (pos < text.size());
  return values;
}

void InterpretOptions(Run& run) {
  RunOptions& o = run.opts;
  // Without FN= the sender is the sysop.
  o.senderName = Cut(run.cfg.SysopName(), kValueCapacity);
  for (const Keyword& k : kKeywords) {
    const int i = FindParameter(run, k.name);
    if (!i) continue;
    if (k.member != kNoMember) o.runSet.Add(k.member);
    if (k.set) k.set(run, run.params.Param(i), i);
    if (k.shown) DebugLine(run, k.shown);
  }
  o.ticBeforeMgr = FindParameter(run, "TIC") < FindParameter(run, "MGR");
  for (size_t j = 0; j < o.vars.size(); ++j) {
    if (const int i = FindParameter(run, std::to_string(j) + "=")) {
      o.vars[j] = VariableValue(run, i);
      DebugLine(run, "Var" + std::to_string(j) + " has value: " + o.vars[j]);
    }
  }

  WarnAboutParameters(run);
  CheckOptions(run);
}

}  // namespace olvex
