// Writing into the configured message base, with continued messages for long texts, and
// scanning the base for messages to given names.
#include "msgbase/msgbase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "platform/paths.h"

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

// The addressee names a scan looks for, prepared once: each name's length and its first,
// middle and last characters packed into one key, so that a record is compared in full
// only with the names whose key its own addressee has. An empty name matches every record.
class NameTest {
 public:
  explicit NameTest(const std::vector<std::string>& upperNames) {
    for (const std::string& n : upperNames) {
      if (n.empty()) {
        ++everyone_;
      } else {
        keys_.push_back(Key(AsBytes(n)));
        names_.push_back(&n);
      }
    }
  }

  // How many of the names the counted addressee field holds (upper-cased as compared).
  int Matches(std::span<const uint8_t> field) const {
    int count = everyone_;
    if (keys_.empty()) return count;
    const size_t len = std::min<size_t>(field[0], field.size() - 1);
    if (len == 0) return count;
    const std::span<const uint8_t> text = field.subspan(1, len);
    const uint32_t key = Key(text);
    for (size_t k = 0; k < keys_.size(); ++k)
      if (keys_[k] == key && Equal(*names_[k], text)) ++count;
    return count;
  }

 private:
  static uint32_t Key(std::span<const uint8_t> text) {
    auto upper = [](uint8_t c) {
      return static_cast<uint32_t>(static_cast<uint8_t>(AsciiUpper(static_cast<char>(c))));
    };
    const size_t n = text.size();
    return static_cast<uint32_t>(n) << 24 | upper(text[0]) << 16 | upper(text[n / 2]) << 8 |
           upper(text[n - 1]);
  }
  static bool Equal(const std::string& upperName, std::span<const uint8_t> text) {
    for (size_t i = 0; i < text.size(); ++i)
      if (AsciiUpper(static_cast<char>(text[i])) != upperName[i]) return false;
    return true;
  }

  std::vector<uint32_t> keys_;
  std::vector<const std::string*> names_;
  int everyone_ = 0;  // empty names
};

void ScanHudson(MessageRun& run, const std::vector<std::string>& names, const std::vector<int>& boards,
                std::vector<AddressMatch>& result) {
  HudsonBase base(run);
  base.OpenHudson();
  const NameTest test(names);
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
      ScreenLine(run, Marked(text));
      Log(run, 1, text);
    }
    const std::span<const uint8_t> indexRecords = AsBytes(idx), toRecords = AsBytes(to);
    for (size_t i = 0; i < n; ++i) {
      if (i % kScanChunk == 0)
        ScreenWrite(run, "\r" + Marked("Scanning messages: ") + std::to_string(examined + i));
      const uint8_t board = indexRecords[i * kHudsonIndexSize + 2];
      if (!listed[board]) continue;
      // One match for each name it holds and each time its board is listed.
      const int matches = test.Matches(NameField(toRecords, i * kHudsonToIndexSize));
      for (int copies = 0; copies < matches * listed[board]; ++copies)
        result.push_back({board, examined + static_cast<uint32_t>(i)});
    }
    examined += static_cast<uint32_t>(n);
    if (n < kScanRead) break;  // the end of either file
  }
  // As before the read of a chunk that finds no more records.
  ScreenWrite(run, "\r" + Marked("Scanning messages: ") + std::to_string(examined));
  base.CloseHudson();
  ScreenLine(run, "\r" + Marked("Scanning messages: ") + std::to_string(examined));
}

void ScanEzycom(MessageRun& run, const std::vector<std::string>& names, const std::vector<int>& boards,
                std::vector<AddressMatch>& result) {
  uint32_t examined = 0;  // over the whole scan, not per board
  std::string buf;
  const NameTest test(names);
  for (int b : boards) {
    EzycomBoard board(run);
    board.OpenEzycomBoard(b);
    const std::string prefix = "\r" + Marked("Scanning messages in board ") + std::to_string(b) + ": ";
    uint32_t record = 0;
    while (true) {
      ScreenWrite(run, prefix + std::to_string(examined) + "        ");
      buf.clear();
      const size_t n = board.ReadHeaderBytes(record, kScanChunk, buf);
      if (n == 0) break;
      const std::span<const uint8_t> headers = AsBytes(buf);
      for (size_t i = 0; i < n; ++i) {
        const int matches = test.Matches(NameField(headers, i * kEzycomHeaderSize + 41));
        for (int k = 0; k < matches; ++k)
          result.push_back({static_cast<uint16_t>(b), record + static_cast<uint32_t>(i)});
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

namespace {

// The bytes a text is stored as: each line's text, and a CR for a hard return.
std::string TextBytes(const LineList& lines) {
  std::string out;
  for (const MessageLine& line : lines) {
    out += line.text;
    if (line.hardReturn) out += '\r';
  }
  return out;
}

std::vector<LineList> Parts(const LineList& lines) {
  std::vector<LineList> parts;
  AppendInParts(lines, [&](const LineList& part) { parts.push_back(part); });
  return parts;
}

}  // namespace

struct MessageBaseBatch::Impl {
  explicit Impl(MessageRun& r) : run(r) {}
  MessageRun& run;
  std::unique_ptr<HudsonBase> hudson;
  std::map<int, std::unique_ptr<EzycomBoard>> boards;

  HudsonBase& Hudson(int board) {
    // MSGINFO.BBS counts boards 1..200 only; any other board would corrupt the counters
    // and the index, so the message is refused before anything is written.
    if (board < 1 || board > kHudsonBoards)
      ReportError(run, "board " + std::to_string(board) + " of the message base", kErrCouldNotProcess,
                  "The Hudson message base holds boards 1.." + std::to_string(kHudsonBoards));
    if (!hudson) {
      hudson = std::make_unique<HudsonBase>(run);
      hudson->OpenHudson();
    }
    return *hudson;
  }
  EzycomBoard& Ezycom() {
    const int board = run.opts.board;
    if (board < 1)
      ReportError(run, "board " + std::to_string(board) + " of the message base", kErrCouldNotProcess,
                  "Ezycom boards are numbered from 1");
    auto& open = boards[board];
    if (!open) {
      open = std::make_unique<EzycomBoard>(run);
      open->OpenEzycomBoard(board);
    }
    return *open;
  }
  uint8_t Type() {
    const uint8_t type = run.cfg.MessageBaseType();
    // No known base type: the message has nowhere to go.
    if (type != kMessageBaseHudson && type != kMessageBaseEzycom)
      ReportError(run, "Message base files", kErrCouldNotProcess,
                  "The configuration names no message base type (1 Hudson, 2 Ezycom), it holds " +
                      std::to_string(type));
    return type;
  }
};

MessageBaseBatch::MessageBaseBatch(MessageRun& run) : impl_(std::make_unique<Impl>(run)) {}
MessageBaseBatch::~MessageBaseBatch() = default;

uint32_t MessageBaseBatch::Mark(const HudsonHeader& header) {
  if (impl_->Type() == kMessageBaseHudson) return impl_->Hudson(header.board).ToIndexCount();
  return impl_->Ezycom().HeaderCount();
}

bool MessageBaseBatch::Holds(const HudsonHeader& header, const LineList& lines, uint32_t mark) {
  const std::vector<LineList> parts = Parts(lines);
  const bool hudson = impl_->Type() == kMessageBaseHudson;
  const EzycomHeader ezy = EzycomHeaderFromHudson(header);
  // Message k holds part i: its header fields and its text bytes.
  auto holds = [&](uint32_t k, const LineList& part) {
    if (hudson) {
      HudsonBase& base = impl_->Hudson(header.board);
      HudsonHeader h;
      return base.ReadHudsonHeader(k, h) && h.board == header.board && h.toName == header.toName &&
             h.fromName == header.fromName && h.subject == header.subject && h.destNet == header.destNet &&
             h.destNode == header.destNode && h.origNet == header.origNet && h.origNode == header.origNode &&
             TextBytes(base.ReadHudsonText(h)) == TextBytes(part);
    }
    EzycomBoard& board = impl_->Ezycom();
    EzycomHeader h;
    return board.ReadEzycomHeader(k, h) && h.toName == ezy.toName && h.fromName == ezy.fromName &&
           h.subject == ezy.subject && h.destination == ezy.destination && h.origin == ezy.origin &&
           TextBytes(board.ReadEzycomText(h)) == TextBytes(part);
  };
  const uint32_t count = Mark(header);
  for (uint32_t k = mark; k + parts.size() <= count; ++k) {
    size_t i = 0;
    while (i < parts.size() && holds(k + static_cast<uint32_t>(i), parts[i])) ++i;
    if (i == parts.size()) return true;
  }
  return false;
}

void MessageBaseBatch::Append(const HudsonHeader& header, const LineList& lines) {
  MessageRun& run = impl_->run;
  run.nothingSent = false;
  bool ok = true;
  std::string failure;
  if (impl_->Type() == kMessageBaseHudson) {
    HudsonBase& base = impl_->Hudson(header.board);
    AppendInParts(lines, [&](const LineList& part) {
      HudsonHeader h = header;
      ok = ok && base.AppendHudson(h, part);
    });
    failure = base.Failure();
  } else {
    EzycomBoard& board = impl_->Ezycom();
    const EzycomHeader ezy = EzycomHeaderFromHudson(header);
    AppendInParts(lines, [&](const LineList& part) {
      EzycomHeader h = ezy;
      ok = ok && board.AppendEzycom(h, part) != 0;
    });
    failure = board.Failure();
  }
  // A message that could not be stored must not pass for written: the caller (netmail
  // import, for one) would drop its only other copy.
  if (!ok) ReportError(run, "Message base files", kErrCouldNotProcess, failure);
}

void MessageBaseBatch::Flush() {
  MessageRun& run = impl_->run;
  if (impl_->hudson && !impl_->hudson->SyncHudson()) {
    ReportDamage(run, "The Hudson message base could not be flushed to the disk: " +
                          std::string(std::strerror(errno)));
    ReportError(run, "Message base files", kErrCouldNotProcess, impl_->hudson->Failure());
  }
  for (auto& [number, board] : impl_->boards) {
    if (board->SyncEzycomBoard()) continue;
    ReportDamage(run, "Board " + std::to_string(number) +
                          " of the Ezycom message base could not be flushed to the disk: " +
                          std::string(std::strerror(errno)));
    ReportError(run, "Message base files", kErrCouldNotProcess, board->Failure());
  }
}

void WriteToMessageBase(MessageRun& run, const HudsonHeader& header, const LineList& lines,
                        bool flushToDisk) {
  MessageBaseBatch batch(run);
  batch.Append(header, lines);
  if (flushToDisk) batch.Flush();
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

namespace olvex {
namespace {

constexpr const char* kHudsonFiles[] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};
constexpr const char* kEzycomBaseFiles[] = {"MSGFAST.BBS", "MSGCOUNT.BBS"};
constexpr int kEzycomEmptyBoards = 200;

// Makes dir (and the directories above it) when missing.
bool MakeDirectories(const std::string& dir) {
  std::string path = dir;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  if (path.empty() || IsDirectory(path)) return true;
  const size_t cut = path.find_last_of("/\\");
  if (cut != std::string::npos && cut > 0 && !MakeDirectories(path.substr(0, cut))) return false;
  return MakeDirectory(path) || IsDirectory(path);
}

}  // namespace

bool MessageBaseMissing(uint8_t type, const std::string& basePath) {
  const std::string dir = AddBackslash(basePath);
  if (type == kMessageBaseHudson) {
    for (const char* name : kHudsonFiles)
      if (FileExists(dir + name)) return false;
    return true;
  }
  if (type == kMessageBaseEzycom) {
    for (const char* name : kEzycomBaseFiles)
      if (FileExists(dir + name)) return false;
    return !IsDirectory(EzycomAreaDirectory(basePath, 1));
  }
  return false;
}

EmptyBaseResult CreateEmptyMessageBase(uint8_t type, const std::string& basePath) {
  EmptyBaseResult result;
  // Each file is made whole under a temporary name and linked into place; one that exists
  // (in any case) stays as it is.
  auto make = [&](const std::string& dir, const std::string& name, size_t zeros) {
    if (!result.error.empty()) return;
    if (!MakeDirectories(dir)) {
      result.error = dir + ": " + std::strerror(errno);
      return;
    }
    NewFileResult r;
    if (zeros > 0) {
      r = WriteNewFile(dir, name, std::string(zeros, '\0'));
    } else {
      // An empty file is whole the moment it is there: created exclusively, not staged.
      File f;
      r = f.Open(dir + name, File::kCreateExcl) ? NewFileResult::kCreated
          : errno == EEXIST                     ? NewFileResult::kExists
                                                : NewFileResult::kFailed;
    }
    switch (r) {
      case NewFileResult::kCreated: result.created.push_back(FullPath(dir + name)); break;
      case NewFileResult::kExists: break;
      case NewFileResult::kFailed: result.error = dir + name + ": " + std::strerror(errno); break;
    }
  };
  const std::string dir = AddBackslash(basePath);
  if (type == kMessageBaseHudson) {
    for (const char* name : kHudsonFiles)
      make(dir, name, std::string_view(name) == "MSGINFO.BBS" ? kHudsonInfoSize : 0);
  } else if (type == kMessageBaseEzycom) {
    for (const char* name : kEzycomBaseFiles) make(dir, name, 0);
    for (int board = 1; board <= kEzycomEmptyBoards; ++board) {
      const std::string area = EzycomAreaDirectory(basePath, board);
      make(area, EzycomHeaderFileName(board), 0);
      make(area, EzycomTextFileName(board), 0);
    }
  } else {
    result.error = "the message base type is neither Hudson nor Ezycom";
  }
  return result;
}

}  // namespace olvex
