// File search requests.
#include "mail/search.h"

#include <algorithm>
#include <cstdint>

#include "compose/macros.h"
#include "compose/writer.h"
#include "config/address.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "filebase/filebase.h"
#include "msgbase/ezycom.h"
#include "msgbase/lines.h"
#include "msgbase/msgbase.h"
#include "platform/paths.h"

namespace olvex {
namespace {

// Turns messages addressed to the request names into file searches and answers each search with a
// message of its own. AnswerSearchRequests scans the board and hands the matches to ReadRequests,
// which splits the subjects into masks and marks the messages; the message base is closed again
// before the first reply goes out. SearchFileAreas then runs once per mask and leaves its result
// in run.macros, which must be reset before each search because it appends and counts on top of
// what is there.
constexpr size_t kRequesterCapacity = 35;
constexpr size_t kAddressCapacity = 255;
constexpr size_t kMaskCapacity = 25;
constexpr size_t kMaskNameLength = 8;  // a "*" mask is filled up with "?" to this length

// The names a request is addressed to.
const std::vector<std::string> kRequestNames = {"OLVEX", "DODIRO", "OLVEXFIX"};

// The reply used when no message file was given.
const char* const kDefaultReply[] = {
    "Reply to your request for a search for %ReqMask.",
    "On %BoardName, I found the following %NrReqFiles file(s)",
    "which match your searchmask: %ReqMask",
    "",
    "%ReqFiles",
    "",
    "Greetings %SysName.",
};

// Whether a request with this message attribute is answered: never once received (or
// deleted), a local one only with LOCAL.
bool Answerable(const ComposeRun& run, uint8_t attr) {
  if (attr & (kMsgReceived | kMsgDeleted)) return false;
  return !(attr & kMsgLocal) || run.opts.runSet.Has(kMemLocal);
}

// Joins without a separator, so a kludge that was split over two pieces of a long line is whole
// again when MsgidAddress looks for it.
std::string JoinedText(const LineList& lines) {
  std::string text;
  for (const MessageLine& l : lines) text += l.text;
  return text;
}

// Reads the requests of the scan matches and marks each message received. Returns the
// number of messages taken as requests.
int ReadRequests(ComposeRun& run, const std::vector<AddressMatch>& matches,
                 std::vector<SearchRequest>& requests) {
  // Without netmail no text is read and each request's address stays empty. The caller settles the
  // netmail or echomail choice before calling.
  const bool wantAddress = run.opts.runSet.Has(kMemNetmail);
  const int maxWildcards = run.cfg.Byte(cfg::kMaxWildcards);
  const int minCharacters = run.cfg.Byte(cfg::kMinCharacters);
  int found = 0;
  // A message of either base that is to be answered: counted and logged, the words of its
  // subject become requests, and it is marked received. One from a request name is marked
  // and not answered: the reply, addressed to that name, would be a request itself, here
  // (with LOCAL) and on every system that reads the board, and the answers would never end.
  auto take = [&](auto& h, auto readText, auto writeBack) {
    if (!Answerable(run, h.msgAttr)) return;
    // Counts messages, not masks: one from a request name, or one whose words are all dropped,
    // still counts.
    ++found;
    Log(run, 2, h.subject + " requested by " + h.fromName);
    // The sender is trimmed and upper-cased first, so " Olvex " equals "OLVEX"; entries of
    // kRequestNames must therefore stay in upper case.
    const bool fromRequestName = std::find(kRequestNames.begin(), kRequestNames.end(),
                                           UpperCase(Trim(h.fromName))) != kRequestNames.end();
    if (fromRequestName) {
      Log(run, 2, "A reply to " + h.fromName + " would be a request; not answered");
    } else {
      const std::string address = wantAddress ? MsgidAddress(JoinedText(readText(h))) : "";
      for (std::string& mask : SearchMasks(h.subject, maxWildcards, minCharacters)) {
        requests.push_back({Cut(h.fromName, kRequesterCapacity), Cut(address, kAddressCapacity),
                            std::move(mask)});
      }
    }
    // Set whether or not the message gave a mask, and before any reply is sent, so a later run
    // skips it through Answerable. A failed write is only reported; the masks already gathered are
    // still answered.
    h.msgAttr |= kMsgReceived;
    if (!writeBack(h))
      ReportDamage(run, "Could not mark the search request \"" + h.subject + "\" of board " +
                            std::to_string(run.opts.board) + " as received");
  };
  if (run.cfg.MessageBaseType() == kMessageBaseEzycom) {
    EzycomBoard board(run);
    board.OpenEzycomBoard(run.opts.board);
    for (const AddressMatch& m : matches) {
      EzycomHeader h;
      if (!board.ReadEzycomHeader(m.number, h)) continue;
      take(h, [&](const EzycomHeader& x) { return board.ReadEzycomText(x); },
           [&](EzycomHeader& x) {
             // AppendEzycom stores a receive date of 0, so the time is filled in here together
             // with the attribute.
             x.receiveDate = CurrentPackedTime(run);
             return board.WriteEzycomHeader(x, m.number);
           });
    }
    board.CloseEzycomBoard();
  } else {
    HudsonBase base(run);
    base.OpenHudson();
    for (const AddressMatch& m : matches) {
      HudsonHeader h;
      if (!base.ReadHudsonHeader(m.number, h)) continue;
      take(h, [&](const HudsonHeader& x) { return base.ReadHudsonText(x); },
           [&](HudsonHeader& x) { return base.WriteHudsonHeader(x, m.number); });
    }
    base.CloseHudson();
  }
  return found;
}

}  // namespace

std::optional<std::string> SearchMask(std::string_view word, int maxWildcards, int minCharacters) {
  // The word goes into the 25 characters of the mask first; the rules work on what fits.
  std::string mask = Cut(word, kMaskCapacity);
  if (mask.empty()) return std::nullopt;
  if (mask[0] == '/' || mask[0] == '\\') {
    mask.erase(0, 1);
    std::replace(mask.begin(), mask.end(), '*', '?');
  } else {
    const size_t dot = mask.find('.');
    // Keeps the dot itself, which later marks the mask as a file name. Cutting here first also
    // removes a "*" in the extension, so "GAME.*" does not reach the fill-up below.
    if (dot != std::string::npos) mask.resize(dot + 1);
    const size_t star = mask.find('*');
    if (star != std::string::npos) {
      mask.resize(star);
      if (mask.size() < kMaskNameLength) mask.resize(kMaskNameLength, '?');
      mask += '.';
    }
  }
  const int wildcards = static_cast<int>(std::count(mask.begin(), mask.end(), '?'));
  const bool withDot = mask.find('.') != std::string::npos;
  if (withDot) mask += "???";
  mask = UpperCase(mask);
  // Checked on the finished mask. A ".." can only arrive through the slash branch, since the other
  // branch leaves at most one dot.
  if (!IsPlainName(mask) || mask.find("..") != std::string::npos) return std::nullopt;
  const bool keep = withDot ? wildcards <= maxWildcards
                            : static_cast<int>(mask.size()) >= minCharacters;
  if (!keep) return std::nullopt;
  return mask;
}

// Only the blank separates words; a tab stays part of its word. Repeated words are not merged, so
// each one gets its own search.
std::vector<std::string> SearchMasks(std::string_view subject, int maxWildcards,
                                     int minCharacters) {
  std::vector<std::string> masks;
  size_t i = 0;
  while (i < subject.size()) {
    while (i < subject.size() && subject[i] == ' ') ++i;
    const size_t start = i;
    while (i < subject.size() && subject[i] != ' ') ++i;
    // Reached with no word when the subject ends in blanks; no empty word is passed on.
    if (i == start) break;
    if (auto mask = SearchMask(subject.substr(start, i - start), maxWildcards, minCharacters))
      masks.push_back(std::move(*mask));
  }
  return masks;
}

std::string MsgidAddress(std::string_view text) {
  static constexpr std::string_view kKludge = "\x01MSGID: ";
  const size_t at = text.find(kKludge);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = text.substr(at + kKludge.size());
  // The explicit length 5 makes the NUL one of the stop characters. "2:280/1@net 1234" gives
  // "2:280/1"; without a stop character the whole rest is taken.
  return std::string(rest.substr(0, rest.find_first_of(std::string_view(" @\r\n\0", 5))));
}

void SearchFileAreas(ComposeRun& run, const std::string& mask) {
  MacroValues& v = run.macros;
  const size_t maxReported = run.cfg.Byte(cfg::kMaxReportedFiles);
  const size_t limit = maxReported == 0 ? SIZE_MAX : maxReported;
  // A mask from SearchMask that has a dot also has "?" in its extension, so it goes by file name;
  // "GAME" goes by description.
  const bool byName = mask.find('?') != std::string::npos;
  const bool addPrivate = run.cfg.SwitchOn(kSwAddPrivateFiles);
  const bool showArea = run.cfg.SwitchOn(kSwShowAreaName);
  const bool blankLine = run.cfg.SwitchOn(kSwInsertBlankLine);
  const std::string format = run.cfg.Text(cfg::kReqFilesFormat, 60);
  for (const FileAreaRecord& area : run.cfg.areas) {
    if (!area.ForSearch()) continue;
    const std::string description = area.Description();
    ScreenLine(run, Marked("Searching area ") + description + "....");
    const size_t count = static_cast<size_t>(v.requestFileCount);
    // The remaining areas are still shown on the screen but not read. It also keeps limit - count
    // below from wrapping around.
    if (count >= limit) continue;
    std::vector<FileEntry> files =
        byName ? ScanArea(run, area.Path(), area.ListFile(), area.AreaNumber(), mask,
                          kNoDateLimit, false)
               : SearchDescriptions(run, area.Path(), area.ListFile(), area.AreaNumber(), mask,
                                    limit - count);
    bool first = true;
    for (const FileEntry& f : files) {
      // ScanArea is given no limit, so its result is cut off here.
      if (static_cast<size_t>(v.requestFileCount) >= limit) break;
      // Skipped before the heading and the count, so an area with nothing but such files adds no
      // heading and uses up none of the limit.
      if (byName && f.description.empty() && !addPrivate) continue;
      if (first && showArea && !description.empty()) {
        // Separates areas only: nothing is put before the first heading.
        if (blankLine && !v.requestLines.empty()) AppendLine(run, v.requestLines, "");
        AppendLine(run, v.requestLines, description);
      }
      first = false;
      FormatEntry(run, format, f, NetAddress{}, "", v.requestLines);
      ++v.requestFileCount;
    }
  }
}

void AnswerSearchRequests(ComposeRun& run) {
  RunOptions& o = run.opts;
  run.expand = true;
  if (run.messageText.empty())
    for (const char* line : kDefaultReply) AppendLine(run, run.messageText, line);
  // Must come before ReadRequests, which reads the flag to decide whether to look for addresses.
  if (!o.runSet.Has(kMemNetmail) && !o.runSet.Has(kMemEchomail)) o.runSet.Add(kMemNetmail);
  const bool netmail = o.runSet.Has(kMemNetmail);

  ScreenLine(run, Marked("Scanning messagebase for search requests..."));
  if (o.runSet.Has(kMemLocal)) {
    ScreenLine(run, Marked("Answering local generated messages also"));
    ScreenLine(run, "");
  }
  const std::vector<AddressMatch> matches = ScanMessageBase(run, kRequestNames, {o.board});
  std::vector<SearchRequest> requests;
  const int found = ReadRequests(run, matches, requests);

  // Counts replies, while found counts messages: one message with three accepted words can give 1
  // found and 3 answered.
  int answered = 0;
  UnitTally tally(run, "request", "requests");
  for (const SearchRequest& r : requests) {
    const bool known = !r.address.empty();
    std::string shown = Marked("Processing request from ") + r.requester;
    if (netmail) shown += known ? " at " + r.address : " (sending reply via echomail)";
    if (!run.unitCounter) ScreenLine(run, shown);  // on a terminal the counter stands for it

    // The requester's name and address are used as they stand, never parsed as an
    // addressee text: a name from another system cannot add attributes or name a list file.
    const bool byNetmail = netmail && known;
    const NetAddress destination =
        byNetmail ? ParseAddress(r.address, NetAddress{}) : NetAddress{};
    run.macros.requestLines.clear();
    run.macros.requestFileCount = 0;
    run.macros.searchMask = r.mask;
    run.expand = false;
    SearchFileAreas(run, r.mask);

    // With no files and the switch off, no message is sent, though the request is already marked
    // received.
    if (run.macros.requestFileCount > 0 || run.cfg.SwitchOn(kSwSendEmptySearch)) {
      ++answered;
      run.stats.Add(StatisticsRecord::kRequests, 1);
      // A netmail request without a MSGID address has no destination. The netmail flag is taken
      // away for this one send, so the reply goes into the message base, and is put back for the
      // next request.
      const bool dropNetmail = netmail && !known;
      if (dropNetmail) o.runSet.Remove(kMemNetmail);
      SendMessageToName(run, o.senderName, r.requester, byNetmail ? "PK" : "", run.messageText,
                        destination);
      if (dropNetmail) o.runSet.Add(kMemNetmail);
      tally.AddSends(1);
    }
    const std::string unit = r.requester + " asked for " + r.mask + ": " +
                             std::to_string(run.macros.requestFileCount) +
                             (run.macros.requestFileCount == 1 ? " file" : " files");
    if (run.macros.requestFileCount > 0 || run.cfg.SwitchOn(kSwSendEmptySearch))
      tally.Unit(unit + ", answered", "answered", false);
    else
      tally.Unit(unit + ", not answered", "not answered", false);
    run.macros.requestLines.clear();
  }
  tally.Finish();
  // Empties the reply text, default or given, so that it does not stay in the run after this
  // function.
  run.messageText.clear();
  ScreenLine(run, "");
  Log(run, 1, "Request: " + std::to_string(found) + " msgs found, " + std::to_string(answered) +
                  " msgs answered.");
}

}  // namespace olvex
