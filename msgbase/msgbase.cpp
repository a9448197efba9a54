// Writing into the configured message base, with continued messages for long texts, and
// scanning the base for messages to given names.
#include "msgbase/msgbase.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "config/output.h"
#include "config/util.h"

namespace olvex {
namespace {

// Records per chunk of the scan's screen count, and per read of the Hudson index files
// (ten chunks at a time: fewer system calls, the same screen lines).
constexpr size_t kScanChunk = 100;
constexpr size_t kScanRead = 10 * kScanChunk;

// Cuts the text into parts of just over 32000 characters and hands each to append: every
// part but the last ends with the "Continued" notice, every part but the first begins with
// the "Continuation" notice.
template <typename Append>
void AppendInParts(const LineList& lines, Append append) {
  const MessageLine continued{kContinuedNotice, true, false};
  const MessageLine continuation{kContinuationNotice, true, false};
  LineList part;
  size_t sum = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    part.push_back(lines[i]);
    sum += lines[i].text.size();
    // A part is closed only when more lines follow: a notice that promises a next message
    // which never comes would be wrong.
    if (sum > kContinuationLimit && i + 1 < lines.size()) {
      part.push_back(continued);
      append(part);
      part.assign(1, continuation);
      sum = 0;
    }
  }
  // The last part always holds at least one line; an empty text is one empty message.
  append(part);
}

// The addressee field of a record: a counted string of 35.
constexpr size_t kNameField = 36;

std::span<const uint8_t> NameField(std::span<const uint8_t> records, size_t at) {
  return records.subspan(at, kNameField);
}

bool AddresseeMatches(const std::string& upperName, std::span<const uint8_t> field) {
  if (upperName.empty()) return true;
  const size_t cap = field.size() - 1;
  const size_t len = field[0] < cap ? field[0] : cap;
  if (len != upperName.size()) return false;
  for (size_t i = 0; i < len; ++i)
    if (AsciiUpper(static_cast<char>(field[1 + i])) != upperName[i]) return false;
  return true;
}

// The first-character test before the whole comparison.
bool FirstMatches(const std::string& upperName, std::span<const uint8_t> field) {
  if (upperName.empty()) return true;
  return field[0] > 0 && AsciiUpper(static_cast<char>(field[1])) == upperName[0];
}

void ScanHudson(MessageRun& run, const std::vector<std::string>& names, const std::vector<int>& boards,
                std::vector<AddressMatch>& result) {
  HudsonBase base(run);
  base.OpenHudson();
  // How often each board stands in the list: a record of an unlisted board is passed over at
  // once, and a listed one matches once per listing, as a walk over the list would.
  int listed[256] = {};
  for (int b : boards)
    if (b >= 0 && b <= 255) ++listed[b];
  std::string idx, to;
  uint32_t examined = 0;
  bool reported = false;
  while (true) {
    idx.clear();
    to.clear();
    const size_t nIdx = base.ReadIndexBytes(examined, kScanRead, idx);
    const size_t nTo = base.ReadToIndexBytes(examined, kScanRead, to);
    const size_t n = nIdx < nTo ? nIdx : nTo;
    if (nIdx != nTo && !reported) {
      reported = true;
      const std::string text = "MSGIDX.BBS holds " + std::to_string(base.IndexCount()) +
                               " records and MSGTOIDX.BBS " + std::to_string(base.ToIndexCount()) +
                               "; only records present in both are scanned";
      ScreenLine(run, "");
      ScreenLine(run, "\xFE " + text);
      Log(run, 1, text);
    }
    const std::span<const uint8_t> indexRecords = AsBytes(idx), toRecords = AsBytes(to);
    for (size_t i = 0; i < n; ++i) {
      if (i % kScanChunk == 0)
        ScreenWrite(run, "\r\xFE Scanning messages: " + std::to_string(examined + i));
      const uint8_t board = indexRecords[i * kHudsonIndexSize + 2];
      if (!listed[board]) continue;
      const std::span<const uint8_t> name = NameField(toRecords, i * kHudsonToIndexSize);
      for (const std::string& want : names) {
        if (!FirstMatches(want, name) || !AddresseeMatches(want, name)) continue;
        for (int copies = 0; copies < listed[board]; ++copies)
          result.push_back({board, examined + static_cast<uint32_t>(i)});
      }
    }
    examined += static_cast<uint32_t>(n);
    if (n < kScanRead) break;  // the end of either file
  }
  // As before the read of a chunk that finds no more records.
  ScreenWrite(run, "\r\xFE Scanning messages: " + std::to_string(examined));
  base.CloseHudson();
  ScreenLine(run, "\r\xFE Scanning messages: " + std::to_string(examined));
}

void ScanEzycom(MessageRun& run, const std::vector<std::string>& names, const std::vector<int>& boards,
                std::vector<AddressMatch>& result) {
  uint32_t examined = 0;  // over the whole scan, not per board
  std::string buf;
  for (int b : boards) {
    EzycomBoard board(run);
    board.OpenEzycomBoard(b);
    const std::string prefix = "\r\xFE Scanning messages in board " + std::to_string(b) + ": ";
    uint32_t record = 0;
    while (true) {
      ScreenWrite(run, prefix + std::to_string(examined) + "        ");
      buf.clear();
      const size_t n = board.ReadHeaderBytes(record, kScanChunk, buf);
      if (n == 0) break;
      const std::span<const uint8_t> headers = AsBytes(buf);
      for (size_t i = 0; i < n; ++i) {
        const std::span<const uint8_t> name = NameField(headers, i * kEzycomHeaderSize + 41);
        for (const std::string& want : names) {
          if (FirstMatches(want, name) && AddresseeMatches(want, name))
            result.push_back({static_cast<uint16_t>(b), record + static_cast<uint32_t>(i)});
        }
      }
      record += static_cast<uint32_t>(n);
      examined += static_cast<uint32_t>(n);
    }
    ScreenWrite(run, prefix + std::to_string(examined) + "        ");
    board.CloseEzycomBoard();
  }
  ScreenLine(run, "");
}

}  // namespace

void WriteToMessageBase(MessageRun& run, const HudsonHeader& header, const LineList& lines,
                        bool flushToDisk) {
  run.nothingSent = false;
  const uint8_t type = run.cfg.MessageBaseType();
  if (type == kMessageBaseHudson) {
    // MSGINFO.BBS counts boards 1..200 only; any other board would corrupt the counters
    // and the index, so the message is refused before anything is written.
    if (header.board < 1 || header.board > kHudsonBoards)
      ReportError(run, "board " + std::to_string(header.board) + " of the message base", 2,
                  "The Hudson message base holds boards 1.." + std::to_string(kHudsonBoards));
    HudsonBase base(run);
    base.OpenHudson();
    bool ok = true;
    AppendInParts(lines, [&](const LineList& part) {
      HudsonHeader h = header;
      ok = ok && base.AppendHudson(h, part);
    });
    if (ok && flushToDisk && !base.SyncHudson()) {
      ok = false;
      ReportDamage(run, "The Hudson message base could not be flushed to the disk: " +
                            std::string(std::strerror(errno)));
    }
    base.CloseHudson();
    // A message that could not be stored must not pass for written: the caller (netmail
    // import, for one) would drop its only other copy.
    if (!ok) ReportError(run, "Message base files", 2);
  } else if (type == kMessageBaseEzycom) {
    if (run.opts.board < 1)
      ReportError(run, "board " + std::to_string(run.opts.board) + " of the message base", 2,
                  "Ezycom boards are numbered from 1");
    EzycomBoard board(run);
    board.OpenEzycomBoard(run.opts.board);
    const EzycomHeader ezy = EzycomHeaderFromHudson(header);
    bool ok = true;
    AppendInParts(lines, [&](const LineList& part) {
      EzycomHeader h = ezy;
      ok = ok && board.AppendEzycom(h, part) != 0;
    });
    if (ok && flushToDisk && !board.SyncEzycomBoard()) {
      ok = false;
      ReportDamage(run, "Board " + std::to_string(run.opts.board) +
                            " of the Ezycom message base could not be flushed to the disk: " +
                            std::string(std::strerror(errno)));
    }
    board.CloseEzycomBoard();
    if (!ok) ReportError(run, "Message base files", 2);
  } else {
    // No known base type: the message has nowhere to go.
    ReportError(run, "Message base files", 2,
                "The configuration names no message base type (1 Hudson, 2 Ezycom), it holds " +
                    std::to_string(type));
  }
}

std::vector<AddressMatch> ScanMessageBase(MessageRun& run, std::vector<std::string> names,
                                          const std::vector<int>& boards) {
  for (std::string& n : names) n = UpperCase(n);
  std::vector<AddressMatch> result;
  if (run.cfg.MessageBaseType() == kMessageBaseEzycom) ScanEzycom(run, names, boards, result);
  else ScanHudson(run, names, boards, result);
  return result;
}

}  // namespace olvex
