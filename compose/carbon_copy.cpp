// Carbon copies.
#include "compose/carbon_copy.h"

#include <string>
#include <vector>

#include "compose/macros.h"
#include "compose/writer.h"
#include "config/address.h"
#include "config/carbon_copy.h"
#include "config/files.h"
#include "config/output.h"
#include "msgbase/hudson.h"
#include "msgbase/lines.h"
#include "msgbase/msgbase.h"
#include "msgbase/stored.h"

namespace olvex {
namespace {

constexpr size_t kOrgToNameCapacity = 36;
constexpr size_t kAddresseeCapacity = 80;

// The first line holding byte 1 and each of these kludge names gets "@" for its byte 1, so
// the first message's kludges show as text and the copy gets fresh ones of its own.
void NeutraliseKludges(LineList& text) {
  for (const char* name : {"INTL", "TOPT", "MSGID", "FMPT", "FLAGS", "PID"}) {
    const std::string kludge = std::string("\x01") + name;
    for (MessageLine& line : text) {
      const size_t at = line.text.find(kludge);
      if (at == std::string::npos) continue;
      line.text[at] = '@';
      break;
    }
  }
}

// Why definition number cannot be copied to, or empty when it can.
std::string Refusal(const std::vector<CarbonCopyRecord>& records, int number) {
  const std::string which = "Carbon Copy " + std::to_string(number);
  if (static_cast<size_t>(number) > records.size()) return which + " could not be read";
  const CarbonCopyRecord& r = records[ZeroBased(number)];
  if (r.type > kCcNetmail) {
    return which + " has the unknown message type " + std::to_string(r.type);
  }
  // The message base has no board 0 (an empty definition has it).
  if (r.type != kCcNetmail && r.board == 0) return which + " has no board";
  return {};
}

// The lines in front of the copied text: the definition's subject, then its banner file
// or the notice naming the first addressee. They are the only lines of a copy expanded.
LineList FrontLines(ComposeRun& run, const CarbonCopyRecord& r, bool copiedNetmail) {
  run.hardReturn = true;
  run.expand = true;
  LineList front;
  if (!r.bannerFile.empty()) {
    ReadTextFile(run, front, r.bannerFile);
  } else {
    AppendLine(run, front, std::string(" * Carbon Copy of a message send to: %ORGTONAME") +
                               (copiedNetmail ? " at %ORGTOADDRESS" : ""));
    AppendLine(run, front, "");
  }
  PrependLine(run, front, r.subject);
  return front;
}

// Builds and writes the copy to one definition, the run set holding its type's member.
void WriteCopy(ComposeRun& run, const CarbonCopyRecord& r, const LineList& text,
               bool copiedNetmail) {
  RunOptions& o = run.opts;
  OutgoingMessage& m = run.msg;
  o.board = static_cast<int16_t>(r.board);
  m.board = o.board;
  // An origin line outside 1..20 selects none; the first stands in, as for the E option.
  o.originNumber = (r.originLine >= 1 && r.originLine <= 20) ? r.originLine : 1;
  // An Origin Address outside the address table's 1..10 names no address of ours: the
  // closest one is used, as for a node's UseAka.
  o.addressNumber = r.originAddress <= 10 ? r.originAddress : 0;
  // The "!" at the end of the letters marks the message as a copy.
  m.addresseeText =
      Cut(RecipientText(r.toName, r.address, r.attributes) + "!", kAddresseeCapacity);
  ParseAddressee(run);

  LineList extended = FrontLines(run, r, copiedNetmail);
  extended.insert(extended.end(), text.begin(), text.end());

  LineList copy;
  BuildKludges(run, copy);
  ExpandText(run, extended, copy);
  HudsonHeader header;
  MakeHudsonHeader(run, header);
  if (m.letters.find('P') != std::string::npos && !IsEchomail(run)) header.msgAttr |= kMsgPrivate;

  if (r.type == kCcNetmail) {
    WriteStoredMessage(run, m.senderName, m.addresseeText, m.subject, m.destination,
                       OwnAddress(run), m.letters, copy);
  } else {
    ScreenLine(run, Marked("Writing CCmessage to: ") + m.addresseeText);
    WriteToMessageBase(run, header, copy);
  }
}

}  // namespace

void SendCarbonCopies(ComposeRun& run, LineList& text) {
  RunOptions& o = run.opts;
  if (o.carbonCopies.Empty()) return;
  const std::string name = CarbonCopyFileName(run);
  if (!FileExists(name)) {
    Log(run, 1, "Carbon Copy information not found. Skipped CC's");
    return;
  }
  std::vector<CarbonCopyRecord> records;
  ReadCarbonCopies(name, records);  // an unreadable file holds no record that can be read

  NeutraliseKludges(text);
  // The copied text was expanded for the message itself; what it carries (a caller's name,
  // a forwarded text) stays as it is in every copy.
  for (MessageLine& line : text) line.expand = false;

  const BitSet savedSet = o.runSet;
  const int16_t savedBoard = o.board;
  const uint8_t savedAddress = o.addressNumber, savedOrigin = o.originNumber;
  const bool copiedNetmail = IsNetmail(run);
  run.macros.orgToName = Cut(run.msg.addresseeText, kOrgToNameCapacity);
  run.macros.orgToAddress = copiedNetmail ? run.msg.destination : NetAddress{};
  o.runSet.Remove(kMemNetmail);
  o.runSet.Remove(kMemEchomail);
  const BitSet copySet = o.runSet;

  for (int i = 1; i <= kCarbonCopyCount; ++i) {
    if (!o.carbonCopies.Has(i)) continue;
    const std::string refusal = Refusal(records, i);
    if (!refusal.empty()) {
      ReportDamage(run, refusal + ". Skipped");
      continue;
    }
    const CarbonCopyRecord& r = records[ZeroBased(i)];
    if (r.type == kCcEchomail) o.runSet.Add(kMemEchomail);
    if (r.type == kCcNetmail) o.runSet.Add(kMemNetmail);
    WriteCopy(run, r, text, copiedNetmail);
    o.runSet = copySet;
  }

  o.runSet = savedSet;
  o.board = savedBoard;
  o.addressNumber = savedAddress;
  o.originNumber = savedOrigin;
}

}  // namespace olvex
