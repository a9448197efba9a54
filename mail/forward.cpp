// Forwarding of local boards to the Forward nodes of the node database.
#include "mail/forward.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "compose/writer.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "databases/databases.h"
#include "mail/base_messages.h"
#include "msgbase/lines.h"
#include "msgbase/msgbase.h"

namespace olvex {
namespace {

// The address entry that stands for the origin of a message from elsewhere.
constexpr int kWorkAddress = 21;

// The name of the local board with that number (empty when the list has none).
std::string LocalBoardName(const ComposeRun& run, int board) {
  for (const LocalBoardRecord& l : run.cfg.localBoards)
    if (l.Board() == board) return l.Name();
  return {};
}

// The attribute letters for a node: private and kill-when-sent, and its own wishes.
std::string NodeLetters(const NodeRecord& node) {
  std::string letters = "PK";
  if (node.Flag(kNodeCrash)) letters += 'C';
  if (node.Flag(kNodeHold)) letters += 'H';
  if (node.Flag(kNodeImm)) letters += 'I';
  if (node.Flag(kNodeDirect)) letters += 'D';
  return letters;
}

bool IsForwardNode(const NodeRecord& node) {
  return node.Flag(kNodeForward) && !Trim(node.SysopName()).empty();
}

// The netmail body: the subject, the forwarding text (expanded per message), and the text
// of the message without its INTL lines (the writer puts in its own), copied unchanged.
LineList ForwardBody(ComposeRun& run, const std::string& subject, const LineList& text) {
  LineList body;
  run.hardReturn = true;
  run.expand = false;
  AppendLine(run, body, subject);
  for (MessageLine line : run.forwardingText) {
    line.expand = true;
    body.push_back(line);
  }
  for (const MessageLine& line : text)
    if (line.text.find("\x01INTL") == std::string::npos) body.push_back(line);
  return body;
}

// Forwards one message found by the scan to every Forward node of its addressee's name;
// the number of copies written.
int ForwardMessage(ComposeRun& run, BaseMessages& base, const AddressMatch& match,
                   const NodeDatabase& nodes) {
  RunOptions& o = run.opts;
  BaseMessage m;
  // Forwarded once; a deleted message not at all.
  if (!base.ReadHeader(match, m) || (m.msgAttr & (kMsgReceived | kMsgDeleted))) return 0;
  // A day on which nothing may be sent: the message is neither marked nor sent (on the
  // real command line the run ends here with error 12).
  if (!WeekdayAllows(run)) return 0;
  run.hardReturn = false;
  run.expand = false;
  const LineList body = ForwardBody(run, m.subject, base.ReadText(match, m));
  run.hardReturn = true;

  // Marked received before any copy goes out: the message is forwarded once, however many
  // nodes take it. One that cannot be marked is not sent; the next run tries again.
  m.msgAttr |= kMsgReceived;
  if (base.Ezycom()) m.receiveDate = CurrentPackedTime(run);
  if (!base.WriteHeader(match, m)) {
    ReportDamage(run, "The message to " + m.toName + " on board " + std::to_string(match.index) +
                          " could not be marked received; it is not forwarded now");
    return 0;
  }

  int copies = 0;
  const std::string addressee = UpperCase(m.toName);
  for (const NodeRecord& node : nodes.records) {
    if (!IsForwardNode(node) || UpperCase(node.SysopName()) != addressee) continue;
    Log(run, 2, "Forwarded message from " + m.fromName + " to " + m.toName);
    if (!(m.msgAttr & kMsgLocal)) {
      // From elsewhere: sent with the message's own origin.
      AddressEntry work = run.cfg.Address(kWorkAddress);
      work.address.zone = m.origin.zone;
      work.address.net = m.origin.net;
      work.address.node = m.origin.node;
      run.cfg.SetAddress(kWorkAddress, work);
      o.addressNumber = kWorkAddress;
    }
    // Counted before the writer, which rolls today's counters over on the first message
    // of a new day. The sysop name from the node database is the addressee as it stands.
    run.stats.Add(StatisticsRecord::kForwarded, 1);
    if (SendMessageToName(run, m.fromName, node.SysopName(), NodeLetters(node), body, node.Address()))
      ++copies;
  }
  o.addressNumber = 0;
  return copies;
}

}  // namespace

void ForwardLocalBoards(ComposeRun& run) {
  RunOptions& o = run.opts;
  o.kludgePid = o.kludgeMsgid = false;
  o.runSet.Add(kMemNetmail);  // forwarded messages are netmail; FL has switched INTL on

  NodeDatabase nodes;
  StopIfUnreadable(run, LoadNodeDatabase(run, nodes), nodes.path);
  // A node without a sysop name would make the scan take every message of the boards.
  std::vector<std::string> names;
  for (const NodeRecord& node : nodes.records)
    if (IsForwardNode(node)) names.push_back(node.SysopName());
  std::vector<int> boards;
  for (const LocalBoardRecord& l : run.cfg.localBoards) boards.push_back(l.Board());

  ScreenLine(run, Marked("Scanning messagebase for messages to forward..."));
  const std::vector<AddressMatch> matches = ScanMessageBase(run, names, boards);

  // Address entry 21 is a work slot: what it held is back in place afterwards.
  const AddressEntry work = run.cfg.Address(kWorkAddress);
  int count = 0;
  {
    BaseMessages base(run);
    for (const AddressMatch& match : matches) {
      o.addressNumber = 0;
      run.macros.localFolder = LocalBoardName(run, match.index);
      count += ForwardMessage(run, base, match, nodes);
    }
  }
  run.cfg.SetAddress(kWorkAddress, work);
  FreeNodeDatabase(run, nodes);
  Log(run, 1, "Forward: " + std::to_string(count) + " msgs forwarded.");
}

}  // namespace olvex
