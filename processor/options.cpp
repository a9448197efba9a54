// The option interpreter of the processor.
#include "processor/options.h"

#include <initializer_list>

#include "config/output.h"
#include "config/util.h"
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
std::string QuotedValue(const Run& run, int index, size_t keywordLength) {
  const ParameterTable& table = run.params;
  std::string value = ValueBehind(table.Param(index), keywordLength);
  if (!value.empty() && value[0] == '"') {
    value.erase(0, 1);
    if (value.find('"') == std::string::npos) {
      for (int j = index + 1; j <= table.count; ++j) {
        const std::string& next = table.Param(j);
        if (next.empty()) break;
        value += ' ';
        value += next;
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

// 0= .. 9=: the value is written in double quotes and may span parameters.
std::string VariableValue(const Run& run, int index) {
  const ParameterTable& table = run.params;
  const std::string& param = table.Param(index);
  std::string value;
  if (param.size() > 3 && param[3] == '"') {
    value = param.substr(4);
    for (int j = index + 1; (value.empty() || value.back() != '"') && j <= table.count; ++j) {
      if (table.Param(j).empty()) break;
      value += ' ';
      value += table.Param(j);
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
  if ((set.bits & actions) == 0) ReportError(run, CommandLineText(run), 5);
  if (run.cfg.SysopName().empty()) ReportError(run, "", 4);
  if (run.cfg.BoardName().empty()) ReportError(run, "", 7);
  if ((set.Has(kMemUploads) || set.Has(kMemWelcome)) && run.cfg.logFiles.empty())
    ReportError(run, "", 23);
  if (set.Has(kMemEchomail) && (run.opts.originNumber < 1 || run.opts.originNumber > 20))
    ReportError(run, std::to_string(run.opts.originNumber), 16);
  if ((set.Has(kMemNetmail) || set.Has(kMemEchomail)) && run.opts.addressNumber > 20)
    ReportError(run, std::to_string(run.opts.addressNumber), 17);
  if (set.Has(kMemRequests) && run.cfg.areas.empty()) ReportError(run, "", 14);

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
    if (set.Has(c.member) && (set.bits & ~c.allowed) != 0) ReportError(run, "", 22);
  }
  if (!set.Has(kMemRequests) && set.Has(kMemNetmail) && set.Has(kMemBoard))
    ReportError(run, "", 22);
  if (set.Has(kMemSend) &&
      (!set.Has(kMemMessageFile) || set.Has(kMemNetmail) == set.Has(kMemBoard)))
    ReportError(run, CommandLineText(run), 5);
  if ((set.Has(kMemUploads) || set.Has(kMemWelcome)) &&
      (!set.Has(kMemMessageFile) || !set.Has(kMemBoard)))
    ReportError(run, CommandLineText(run), 5);
  // A board the message base cannot hold is refused before anything of the pass runs.
  const int board = run.opts.board;
  const uint8_t base = run.cfg.MessageBaseType();
  if (set.Has(kMemBoard) && base == kMessageBaseHudson && (board < 1 || board > kHudsonBoards))
    ReportError(run, std::to_string(board) + " ", 10,
                "The Hudson message base holds boards 1.." + std::to_string(kHudsonBoards));
  if (set.Has(kMemBoard) && base == kMessageBaseEzycom && board < 1)
    ReportError(run, std::to_string(board) + " ", 10, "Ezycom boards are numbered from 1");
}

}  // namespace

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
  const ParameterTable& table = run.params;
  int i;

  if ((i = FindParameter(run, "T="))) {
    o.runSet.Add(kMemSend);
    o.addressee = QuotedValue(run, i, 2);
    DebugLine(run, "Addressee is: " + o.addressee);
  }
  if (FindParameter(run, "FL")) {
    o.runSet.Add(kMemForwardLocal);
    o.kludgePid = false;
    o.kludgeIntl = true;
    DebugLine(run, "ForwarLocal is ON");
  }
  if ((i = FindParameter(run, "FN="))) {
    o.runSet.Add(kMemFromName);
    o.senderName = QuotedValue(run, i, 3);
    DebugLine(run, "FromName is: " + o.senderName);
  } else {
    o.senderName = Cut(run.cfg.SysopName(), kValueCapacity);
  }
  if ((i = FindParameter(run, "M="))) {
    o.runSet.Add(kMemMessageFile);
    o.messageFile = Cut(DefaultExtension(Trim(ValueBehind(table.Param(i), 2)), "MSG"),
                        kValueCapacity);
    DebugLine(run, "MessageFile is: " + o.messageFile);
  }
  if (FindParameter(run, "SR")) {
    o.runSet.Add(kMemSkipReset);
    DebugLine(run, "Skip Reset is ON");
  }
  if (FindParameter(run, "SDUP")) {
    o.runSet.Add(kMemNoDupes);
    DebugLine(run, "Duplicate checking is OFF");
  }
  if (FindParameter(run, "SCRC")) {
    o.runSet.Add(kMemNoCrc);
    DebugLine(run, "CRC checking is OFF");
  }
  if (FindParameter(run, "LOCAL")) {
    o.runSet.Add(kMemLocal);
    DebugLine(run, "Include local is ON");
  }
  if ((i = FindParameter(run, "CC"))) {
    o.carbonCopies.Clear();
    const std::string& p = table.Param(i);
    if (p.find('=') != std::string::npos) {
      for (int v : ParseNumberList(p.size() > 4 ? std::string_view(p).substr(4) : ""))
        if (v <= 23) o.carbonCopies.Add(v);
    } else {
      o.carbonCopies.Add(1);
    }
    std::string text = "Using Carbon Copies ";
    bool first = true;
    for (int m = 1; m <= 20; ++m) {
      if (!o.carbonCopies.Has(m)) continue;
      if (!first) text += ',';
      text += std::to_string(m);
      first = false;
    }
    DebugLine(run, text);
  }
  if ((i = FindParameter(run, "N"))) {
    o.runSet.Add(kMemNetmail);
    const std::string& p = table.Param(i);
    o.addressNumber = (p.size() >= 3 && p[2] == '=') ? TextToByte(ValueBehind(p, 2)) : 0;
    std::string text = o.addressNumber != 0 ? "address " + AddressEntryText(run, o.addressNumber)
                                            : std::string("closest address");
    DebugLine(run, "Message will be a netmail message, using " + text);
  }
  if (FindParameter(run, "I")) {
    o.runSet.Add(kMemImport);
    o.kludgePid = false;
    o.kludgeIntl = false;
    DebugLine(run, "Import Netmail is ON");
  }
  if (FindParameter(run, "X")) {
    o.runSet.Add(kMemExport);
    DebugLine(run, "Export Netmail is ON");
  }
  if ((i = FindParameter(run, "B="))) {
    o.runSet.Add(kMemBoard);
    o.board = TextToInt(Trim(ValueBehind(table.Param(i), 2)));
    DebugLine(run, "Boarno. " + std::to_string(o.board) + " will be used");
  }
  if (FindParameter(run, "R")) {
    o.runSet.Add(kMemRequests);
    DebugLine(run, "Check for search requests is ON");
  }
  if ((i = FindParameter(run, "E"))) {
    o.runSet.Add(kMemEchomail);
    const std::string& p = table.Param(i);
    o.originNumber = 1;
    o.addressNumber = 1;
    if (p.size() >= 3 && p[2] == '=') {
      std::string value = ValueBehind(p, 2);
      size_t comma = value.find(',');
      o.originNumber = TextToByte(value.substr(0, comma));
      o.addressNumber = comma == std::string::npos ? 1 : TextToByte(value.substr(comma + 1));
      if (o.originNumber == 0) o.originNumber = 1;
      if (o.addressNumber == 0) o.addressNumber = 1;
    }
    DebugLine(run, "Message will be echomail using Address: " +
                       AddressEntryText(run, o.addressNumber) + " and OrgLine " +
                       std::to_string(o.originNumber));
  }
  if ((i = FindParameter(run, "U"))) {
    o.runSet.Add(kMemUploads);
    const std::string& p = table.Param(i);
    o.uploadsSuffix = (p.size() >= 3 && p[2] == '=') ? Cut(";" + ValueBehind(p, 2), kValueCapacity)
                                                     : std::string();
    DebugLine(run, "Check for uploads is ON");
  }
  if ((i = FindParameter(run, "W"))) {
    o.runSet.Add(kMemWelcome);
    const std::string& p = table.Param(i);
    o.newUsersSuffix = (p.size() >= 3 && p[2] == '=')
                           ? Cut(";" + ValueBehind(p, 2), kValueCapacity)
                           : std::string();
    DebugLine(run, "Check for new users is ON");
  }
  int magicIndex = FindParameter(run, "MGR");
  if (magicIndex) {
    o.runSet.Add(kMemMagic);
    DebugLine(run, "Forward files is ON");
  }
  int ticIndex = FindParameter(run, "TIC");
  if (ticIndex) {
    o.runSet.Add(kMemTic);
    DebugLine(run, "Forward TIC files is ON");
  }
  o.ticBeforeMgr = ticIndex < magicIndex;
  if ((i = FindParameter(run, "H"))) {
    o.runSet.Add(kMemHatch);
    const std::string& p = table.Param(i);
    o.hatchFile = p.find('=') != std::string::npos
                      ? Cut(UpperCase(ValueBehind(p, 2)), kValueCapacity)
                      : std::string();
    DebugLine(run, "Hatch new file is ON" +
                       (o.hatchFile.empty() ? std::string() : " using " + o.hatchFile));
  }
  if (FindParameter(run, "SCAN")) {
    o.runSet.Add(kMemScan);
    DebugLine(run, "Scan for Mgr Messages is ON");
  }
  if ((i = FindParameter(run, "LIST"))) {
    o.runSet.Add(kMemList);
    const std::string& p = table.Param(i);
    o.listSelection = p.find('=') != std::string::npos ? Cut(ValueBehind(p, 5), kValueCapacity)
                                                       : std::string("All");
    DebugLine(run, "Send OlvexMgr status message to nodes is ON");
  }
  if (FindParameter(run, "SM")) {
    o.runSet.Add(kMemNoMove);
    DebugLine(run, "Hatched files will not be moved");
  }
  if ((i = FindParameter(run, "ON="))) {
    static const char* const kUpper[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    static const char* const kShown[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string value = UpperCase(ValueBehind(table.Param(i), 3));
    o.weekdayMask = 0;
    for (int d = 0; d < 7; ++d)
      if (value.find(kUpper[d]) != std::string::npos) o.weekdayMask |= static_cast<uint8_t>(1u << d);
    if (o.weekdayMask == 0) {
      DebugLine(run, "Message will NEVER be send!");
    } else {
      std::string text = "Message will be send on:";
      for (int d = 0; d < 7; ++d)
        if (o.weekdayMask & (1u << d)) text += std::string(" ") + kShown[d];
      DebugLine(run, text);
    }
  }
  for (int j = 0; j <= 9; ++j) {
    if ((i = FindParameter(run, std::to_string(j) + "="))) {
      o.vars[j] = VariableValue(run, i);
      DebugLine(run, "Var" + std::to_string(j) + " has value: " + o.vars[j]);
    }
  }

  CheckOptions(run);
}

}  // namespace olvex
