// Netmail between the mailer's folder and the netmail boards. The first byte chooses:
// - import: the rest gives a stored message another program left in the folder (names,
//   subject, origin, attributes, then the text; unless the byte says otherwise addressed
//   to us by zone, net and node, not yet received and not cut short), taken into the netmail
//   board of its own address with its MSGID zone, kept in the folder for a TOPT line;
// - export: the rest is the text of a netmail a user left on a netmail board (its first
//   bytes also give names, subject, destination and attributes), written into the folder
//   with the kludges its text does not carry yet.
//
// Checked beyond the absence of faults:
// - an import takes the message whole and deletes it only then: the base's new text is the
//   stored text with its LF and soft returns dropped, the names and subject as stored; a
//   message with a TOPT line or without a MSGID (origin zone 0) is treated as such, and a
//   whole message addressed to us with neither is imported;
// - an export writes at most one message, marks the board's message sent (or deleted),
//   does not write a kludge the text already carries, and a second export writes nothing;
// - nothing is written but the base, the folder, the log and the serial file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "config/external.h"
#include "config/files.h"
#include "fuzz_support.h"
#include "mail/netmail.h"
#include "msgbase/hudson.h"
#include "msgbase/msgbase.h"
#include "msgbase/stored.h"
#include "platform/files.h"

namespace {

using namespace olvex;

using fuzz::Check;

std::string FileText(const std::string& path) {
  std::string bytes;
  (void)ReadWholeFile(path, bytes);  // a file that is not there reads as empty
  return bytes;
}

// The messages of the Hudson base, read from its header and text files.
struct BaseMessage {
  HudsonHeader header;
  std::string text;
};
std::vector<BaseMessage> BaseMessages(const std::string& base) {
  const std::string hdr = FileText(base + "MSGHDR.BBS"), txt = FileText(base + "MSGTXT.BBS");
  std::vector<BaseMessage> out;
  for (size_t at = 0; at + kHudsonHeaderSize <= hdr.size(); at += kHudsonHeaderSize) {
    BaseMessage m{HudsonHeader::Decode(AsBytes(hdr).subspan(at)).value(), {}};
    for (size_t b = m.header.firstBlock; b < size_t{m.header.firstBlock} + m.header.blockCount; ++b) {
      Check((b + 1) * kHudsonBlockSize <= txt.size());
      m.text += DecodeCounted(reinterpret_cast<const uint8_t*>(txt.data()) + b * kHudsonBlockSize, 255);
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<std::string> StoredFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// The lines of a text (begun at its start, a CR, an LF or a soft return) that start with
// the kludge.
int KludgeLines(std::string_view text, std::string_view kludge) {
  int n = 0;
  for (size_t at = text.find(kludge); at != std::string_view::npos; at = text.find(kludge, at + 1))
    n += at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n' || text[at - 1] == '\x8D';
  return n;
}

void CheckImport(ComposeRun& run, const std::string& dir, uint8_t how, FuzzedDataProvider& in) {
  const bool forUs = !(how & 2), unread = !(how & 4), cutShort = how & 8;
  StoredMessageHeader m;
  m.SetFromName(in.ConsumeRandomLengthString(36));
  m.SetToName(in.ConsumeRandomLengthString(36));
  m.SetSubject(in.ConsumeRandomLengthString(72));
  m.SetDateTime("17 May 93  11:30:00");
  m.SetOrigin({in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>(), 0});
  m.SetDestination({2, forUs ? int16_t{280} : in.ConsumeIntegral<int16_t>(), forUs ? int16_t{1} : in.ConsumeIntegral<int16_t>(), 0});
  const uint16_t attribute = in.ConsumeIntegral<uint16_t>();
  m.SetAttribute(unread ? attribute & ~kStoredReceived : attribute);
  std::string bytes(reinterpret_cast<const char*>(m.raw.data()), m.raw.size());
  bytes += in.ConsumeRemainingBytesAsString();
  if (cutShort) bytes.resize(kStoredHeaderSize - 1 - attribute % kStoredHeaderSize);
  const std::string name = dir + "netmail/7.msg";
  fuzz::PutFile(name, bytes);
  Check(RunEndCode([&] { ImportNetmail(run); }) == kRunDidNotEnd);
  const std::vector<BaseMessage> base = BaseMessages(dir + "mb/");
  const bool imported = !PathExists(name);
  Check(base.size() == (imported ? 1u : 0u));
  if (bytes.size() < kStoredHeaderSize) {
    Check(!imported);
    return;
  }
  const StoredMessageHeader stored = DecodeStoredHeader(AsBytes(bytes)).value();
  std::string text = bytes.substr(kStoredHeaderSize);
  text = text.substr(0, text.find('\0'));
  const bool topt = KludgeLines(text, "\x01TOPT") > 0;
  // An INTL line may name another zone than ours: then the message is not for us.
  if (forUs && unread && text.find("\x01TOPT") == std::string::npos && text.find("\x01INTL") == std::string::npos)
    Check(imported);
  if (!imported) return;
  Check(!topt);
  const HudsonHeader& h = base[0].header;
  Check(h.toName == Cut(stored.ToName(), 35) && h.fromName == Cut(stored.FromName(), 35) &&
        h.subject == Cut(stored.Subject(), 72) && h.board == 1 && h.destZone == 2);
  Check(h.destNet == static_cast<int16_t>(stored.Word(StoredMessageHeader::kDestNet)) &&
        h.origNode == static_cast<int16_t>(stored.Word(StoredMessageHeader::kOrigNode)));
  if (text.find("\x01MSGID: ") == std::string::npos) Check(h.origZone == 0);
  std::string expected = text;
  std::erase_if(expected, [](char c) { return c == '\n' || c == '\x8D'; });
  Check(base[0].text == expected);
}

void CheckExport(ComposeRun& run, const std::string& dir, uint8_t how, FuzzedDataProvider& in) {
  HudsonHeader h;
  h.toName = in.ConsumeRandomLengthString(35);
  h.fromName = in.ConsumeRandomLengthString(35);
  h.subject = in.ConsumeRandomLengthString(72);
  h.destZone = in.ConsumeIntegral<uint8_t>();
  h.destNet = in.ConsumeIntegral<int16_t>();
  h.destNode = in.ConsumeIntegral<int16_t>();
  h.origZone = 2;
  h.origNet = 280;
  h.origNode = 1;
  h.msgAttr = static_cast<uint8_t>(kMsgLocal | kMsgNetmail | kMsgUnsentNetmail | (how & kMsgPrivate));
  h.netAttr = static_cast<uint8_t>(((how >> 1) & kNetKillSent) | (how & kNetCrash));
  h.board = 1;
  const std::string text = in.ConsumeRemainingBytesAsString();
  // The lines as a BBS stores them, each with its CR.
  LineList lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\r', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back({text.substr(start, end - start), false, false});
    start = end;
  }
  fuzz::Guarded([&] { WriteToMessageBase(run, h, lines); });
  const std::vector<BaseMessage> before = BaseMessages(dir + "mb/");
  if (before.size() != 1) return;  // a text too long for the base

  Check(RunEndCode([&] { ExportNetmail(run); }) == kRunDidNotEnd);
  const std::vector<std::string> written = StoredFiles(dir + "netmail");
  Check(written.size() <= 1);
  const HudsonHeader after = BaseMessages(dir + "mb/").at(0).header;
  if (written.empty()) {
    Check(after.msgAttr == h.msgAttr && after.netAttr == h.netAttr);
  } else {
    Check(!(after.msgAttr & kMsgUnsentNetmail));
    Check((h.netAttr & kNetKillSent) ? (after.msgAttr & kMsgDeleted) != 0 : (after.netAttr & kNetSent) != 0);
    std::string stored = FileText(dir + "netmail/" + written[0]);
    Check(stored.size() > kStoredHeaderSize);
    stored = stored.substr(kStoredHeaderSize);
    const std::string& base = before[0].text;
    // The writer adds a kludge line only when the text has none (a kludge inside a line, or
    // after a NUL that ends the stored text, may stand beside it).
    for (const char* kludge : {"\x01INTL", "\x01MSGID:", "\x01TOPT", "\x01" "FMPT", "\x01PID"}) {
      const int had = KludgeLines(base, kludge);
      Check(KludgeLines(stored, kludge) <= had + (had == 0 ? 1 : 0));
    }
  }
  fuzz::Guarded([&] { ExportNetmail(run); });
  Check(StoredFiles(dir + "netmail") == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& dir = fuzz::FreshDirectory();
  fuzz::PutFile(dir + "mb/MSGINFO.BBS", std::string(406, '\0'));
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) fuzz::PutFile(dir + "mb/" + name, "");
  std::filesystem::create_directories(dir + "netmail");
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kMessageBaseType, kMessageBaseHudson);
  run.definitionList = std::string(1, static_cast<char>(254));
  FuzzedDataProvider in(data + 1, size - 1);
  if (data[0] & 1) {
    run.opts.runSet.Add(kMemImport);
    CheckImport(run, dir, data[0], in);
  } else {
    run.opts.runSet.Add(kMemExport);
    CheckExport(run, dir, data[0], in);
  }
  const std::set<std::string> allowed = {"mb", "netmail", "olvex.log", "Olvex.Ser"};
  for (const auto& e : std::filesystem::directory_iterator(dir)) Check(allowed.count(e.path().filename().string()) == 1);
  return 0;
}
