// The Hudson message base: record codecs, open and close, header access, append and text
// reading.
#include "msgbase/hudson.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "config/clock.h"
#include "config/external.h"
#include "config/files.h"
#include "config/output.h"
#include "msgbase/lines.h"

namespace olvex {
namespace {

// Stores messages in six parallel pieces: text blocks, header, to-index and index records joined
// by a shared record position, and a counter record kept both on disk and in info_. OpenHudson
// must have succeeded before the other operations, since they work on its open files and on info_.
// An append holds a lock on the text file's end, rereads the counters, repairs a torn tail, writes
// text before index and counters last, and on a failed write truncates everything back. Reading
// goes the other way: a header gives the first block and block count, and the blocks are split
// into lines again. AppendHudson does not flush; SyncHudson is a separate call.
constexpr size_t kBlockText = kHudsonBlockSize - 1;  // characters of one text block
constexpr uint32_t kMaxTextBlocks = 65536;  // first block is a word
// Record sizes as file offsets.
constexpr int64_t kIdxBytes = kHudsonIndexSize, kHdrBytes = kHudsonHeaderSize,
                  kToBytes = kHudsonToIndexSize, kBlockBytes = kHudsonBlockSize;

// The message text as whole 256-byte blocks: each line's text plus a CR when its hard-return
// flag is set, packed into counted strings of 255; a block is written once it is full and
// more text follows.
std::string BuildBlocks(const LineList& lines, uint32_t& count) {
  // buf holds the characters of the block being filled. Text runs on across block borders, so a
  // line may begin in one block and end in the next. Lines that yield no characters at all give
  // count 0 and an empty result.
  std::string out;
  std::string buf;
  count = 0;
  auto emit = [&]() {
    // The block is zeroed first, so the bytes behind a short last text are 0 and not stack
    // contents. The length always fits its single byte because buf never exceeds 255.
    char block[kHudsonBlockSize] = {};
    block[0] = static_cast<char>(buf.size());
    std::memcpy(block + 1, buf.data(), buf.size());
    out.append(block, kHudsonBlockSize);
    ++count;
    buf.clear();
  };
  std::string piece;
  for (const MessageLine& line : lines) {
    piece = line.text;
    if (line.hardReturn) piece += '\r';
    size_t pos = 0;
    while (pos < piece.size()) {
      // Flushing only when another character is waiting avoids an empty trailing block: 255
      // characters give one block, 256 give two holding 255 and 1.
      if (buf.size() == kBlockText) emit();
      size_t take = std::min(kBlockText - buf.size(), piece.size() - pos);
      buf.append(piece, pos, take);
      pos += take;
    }
  }
  if (!buf.empty()) emit();
  return out;
}

}  // namespace

// ---- records ------------------------------------------------------------------------------

std::optional<HudsonHeader> HudsonHeader::Decode(std::span<const uint8_t> bytes) {
  // Fields are read strictly in disk order with no offsets, so reordering these lines would shift
  // every later field. The length is checked once up front; bytes beyond the first record are
  // ignored.
  ByteReader in(bytes);
  const std::span<const uint8_t> raw = in.Bytes(kHudsonHeaderSize);
  if (!in.Ok()) return std::nullopt;
  HudsonHeader h;
  std::copy(raw.begin(), raw.end(), h.raw.begin());
  ByteReader f(raw);
  h.number = f.U16();
  h.prevReply = f.U16();
  h.nextReply = f.U16();
  h.timesRead = f.U16();
  h.firstBlock = f.U16();
  h.blockCount = f.U16();
  h.destNet = f.S16();
  h.destNode = f.S16();
  h.origNet = f.S16();
  h.origNode = f.S16();
  h.destZone = f.U8();
  h.origZone = f.U8();
  h.cost = f.U16();
  h.msgAttr = f.U8();
  h.netAttr = f.U8();
  h.board = f.U8();
  // A counted string takes its length byte plus its full capacity whatever its length: this one
  // spans offsets 27 to 32, so the date starts at 33, the names at 42 and 78, and the subject at
  // 114.
  h.postTime = f.Counted(5);
  h.postDate = f.Counted(8);
  h.toName = f.Counted(35);
  h.fromName = f.Counted(35);
  h.subject = f.Counted(72);
  return h;
}

void HudsonHeader::Encode(uint8_t* p) const {
  // The raw copy has to come first; the fields then overwrite their own places, and whatever they
  // leave untouched keeps its earlier bytes.
  std::memcpy(p, raw.data(), kHudsonHeaderSize);
  EncodeFixed16(p + 0, number);
  EncodeFixed16(p + 2, prevReply);
  EncodeFixed16(p + 4, nextReply);
  EncodeFixed16(p + 6, timesRead);
  EncodeFixed16(p + 8, firstBlock);
  EncodeFixed16(p + 10, blockCount);
  EncodeFixed16(p + 12, static_cast<uint16_t>(destNet));
  EncodeFixed16(p + 14, static_cast<uint16_t>(destNode));
  EncodeFixed16(p + 16, static_cast<uint16_t>(origNet));
  EncodeFixed16(p + 18, static_cast<uint16_t>(origNode));
  p[20] = destZone;
  p[21] = origZone;
  EncodeFixed16(p + 22, cost);
  p[24] = msgAttr;
  p[25] = netAttr;
  p[26] = static_cast<uint8_t>(board);
  EncodeCounted(p + 27, 5, postTime);
  EncodeCounted(p + 33, 8, postDate);
  EncodeCounted(p + 42, 35, toName);
  EncodeCounted(p + 78, 35, fromName);
  EncodeCounted(p + 114, 72, subject);
}

std::optional<HudsonInfo> HudsonInfo::Decode(std::span<const uint8_t> bytes) {
  ByteReader in(bytes);
  HudsonInfo info;
  info.lowest = in.U16();
  info.highest = in.U16();
  info.total = in.U16();
  for (uint16_t& count : info.perBoard) count = in.U16();
  // One check after all the reads covers every one of them, so a short buffer yields nothing
  // instead of a partly filled record.
  if (!in.Ok()) return std::nullopt;
  return info;
}

void HudsonInfo::Encode(uint8_t* p) const {
  EncodeFixed16(p, lowest);
  EncodeFixed16(p + 2, highest);
  EncodeFixed16(p + 4, total);
  for (size_t b = 0; b < perBoard.size(); ++b) EncodeFixed16(p + 6 + 2 * b, perBoard[b]);
}

// These two checks tie the hand-written offsets of the Encode methods to the record sizes: three
// words plus one word per board, and a subject at 114 taking 1 + 72 bytes.
static_assert(6 + 2 * kHudsonBoards == kHudsonInfoSize);
static_assert(114 + 73 == kHudsonHeaderSize);

// ---- open and close -----------------------------------------------------------------------

void HudsonBase::OpenHudson() {
  // Closing first lets the method be called again on a base that is already open.
  CloseHudson();
  path_ = AddBackslash(run_.cfg.Path(cfg::kMessageBasePath));
  std::string reason;  // the file that failed and why
  // errno is turned into text at once, before any later file call can change it.
  auto open = [&](File& f, const char* name) {
    if (f.Open(path_ + name, File::kReadWrite)) return true;
    reason = PathReason(path_ + name, errno);
    return false;
  };
  auto readInfo = [&] {
    if (ReadHudsonInfo()) return true;
    reason = path_ + "MSGINFO.BBS: shorter than its " + std::to_string(kHudsonInfoSize) +
             " bytes";
    return false;
  };
  // The chain stops at the first failure, so reason names exactly that file. MSGINFO.BBS must be
  // open before readInfo can run, and its contents land in info_.
  const bool ok = open(info_file_, "MSGINFO.BBS") && readInfo() && open(idx_, "MSGIDX.BBS") &&
                  open(hdr_, "MSGHDR.BBS") && open(toidx_, "MSGTOIDX.BBS") &&
                  open(txt_, "MSGTXT.BBS");
  if (!ok) {
    CloseHudson();
    ReportError(run_, "Message base files", kErrCouldNotProcess, reason);
  }
  const Sizes s = CurrentSizes();
  // Damage is only reported here and nothing is changed; the cutting is left to RepairTail during
  // the next append, which runs under locks.
  if (s.idx % kIdxBytes != 0)
    ReportDamage(run_, "MSGIDX.BBS ends in a partial record; it is ignored");
  if (s.hdr % kHdrBytes != 0)
    ReportDamage(run_, "MSGHDR.BBS ends in a partial record; it is ignored");
  if (s.to % kToBytes != 0)
    ReportDamage(run_, "MSGTOIDX.BBS ends in a partial record; it is ignored");
  const int64_t nIdx = s.idx / kIdxBytes, nHdr = s.hdr / kHdrBytes,
                nTo = s.to / kToBytes;
  // With 10 index records but 11 headers and 11 to-index records, the message reports that the
  // first 10 belong together.
  if (nIdx != nHdr || nIdx != nTo)
    ReportDamage(run_, "MSGIDX.BBS holds " + std::to_string(nIdx) + " records, MSGHDR.BBS " +
                           std::to_string(nHdr) + " and MSGTOIDX.BBS " + std::to_string(nTo) +
                           "; only the first " + std::to_string(std::min({nIdx, nHdr, nTo})) +
                           " belong together (the next message written cuts the rest)");
}

void HudsonBase::CloseHudson() {
  info_file_.Close();
  idx_.Close();
  hdr_.Close();
  toidx_.Close();
  txt_.Close();
}

bool HudsonBase::ReadHudsonInfo() {
  uint8_t buf[kHudsonInfoSize];
  if (!info_file_.Seek(0) || !info_file_.ReadExact(buf, kHudsonInfoSize)) return false;
  // Decoding goes into a temporary, so a failed read leaves the previous info_ usable;
  // AppendHudson relies on that when it carries on with the last copy.
  const std::optional<HudsonInfo> info = HudsonInfo::Decode(buf);
  if (!info) return false;
  info_ = *info;
  return true;
}

bool HudsonBase::WriteHudsonInfo() {
  // An empty base has no number range, so both ends become 0 in memory as well as on disk, and the
  // next append numbers its message 1.
  if (info_.total == 0) info_.lowest = info_.highest = 0;
  uint8_t buf[kHudsonInfoSize];
  info_.Encode(buf);
  return info_file_.Seek(0) && info_file_.Write(buf, kHudsonInfoSize);
}

bool HudsonBase::SyncHudson() {
  bool ok = true;
  // DataSync stands before "&& ok" so that the remaining files are still flushed after one has
  // failed.
  for (File* f : {&txt_, &hdr_, &toidx_, &idx_, &info_file_}) ok = f->DataSync() && ok;
  return ok;
}

// ---- records by number --------------------------------------------------------------------

uint32_t HudsonBase::IndexCount() const {
  // A size that is zero or negative counts as no records, and the division drops a partial record
  // at the end.
  int64_t s = idx_.Size();
  return s > 0 ? static_cast<uint32_t>(s / kIdxBytes) : 0;
}

uint32_t HudsonBase::ToIndexCount() const {
  int64_t s = toidx_.Size();
  return s > 0 ? static_cast<uint32_t>(s / kToBytes) : 0;
}

size_t HudsonBase::ReadIndexBytes(uint32_t first, size_t count, std::string& out) {
  return ReadRecords(idx_, kHudsonIndexSize, first, count, out);
}

size_t HudsonBase::ReadToIndexBytes(uint32_t first, size_t count, std::string& out) {
  return ReadRecords(toidx_, kHudsonToIndexSize, first, count, out);
}

bool HudsonBase::ReadHudsonHeader(uint32_t k, HudsonHeader& out) {
  std::string bytes;
  // The number of records read needs no check: a missing or short record leaves too few bytes, and
  // Decode then returns nothing. out is changed only on success.
  ReadRecords(hdr_, kHudsonHeaderSize, k, 1, bytes);
  const std::optional<HudsonHeader> h = HudsonHeader::Decode(AsBytes(bytes));
  if (!h) {
    ReportDamage(run_, "Message header " + std::to_string(k) + " of MSGHDR.BBS is missing or cut short");
    return false;
  }
  out = *h;
  return true;
}

bool HudsonBase::WriteHudsonHeader(const HudsonHeader& header, uint32_t k) {
  uint8_t buf[kHudsonHeaderSize];
  header.Encode(buf);
  // k is widened before multiplying so that the offset is computed in 64 bits.
  return hdr_.WriteLocked(int64_t{k} * kHdrBytes, buf, kHdrBytes);
}

// ---- append -------------------------------------------------------------------------------

namespace {

// Bytes locked past the end of a record file whose tail is repaired: another program that
// is writing there holds its records, and its lock is waited for.
constexpr int64_t kTailLockBytes = 1 << 20;
// Index records read at a time when MSGINFO.BBS is counted again.
constexpr size_t kCountChunk = 4096;

// Used for the repair report: 1920 bytes of 187-byte headers read as "10 records and 50 bytes".
std::string RecordsText(int64_t size, int64_t recordSize) {
  std::string t = std::to_string(size / recordSize) + " records";
  if (size % recordSize != 0) t += " and " + std::to_string(size % recordSize) + " bytes";
  return t;
}

}  // namespace

HudsonBase::Sizes HudsonBase::CurrentSizes() const {
  return {txt_.Size(), hdr_.Size(), toidx_.Size(), idx_.Size()};
}

uint32_t HudsonBase::CommonCount(const Sizes& s) {
  // A message counts only if its index, header and to-index records are all whole. As the index
  // record is written last of the three, an append stopped half-way drops out of this count.
  return static_cast<uint32_t>(std::min({s.idx / kIdxBytes, s.hdr / kHdrBytes, s.to / kToBytes}));
}

// Brings the three record files to one common length, the text file to whole blocks and
// MSGINFO.BBS in line with the index. It needs a fresh info_, and leaves the reason in failure_
// when it returns false. A sound base returns early without taking the tail locks.
bool HudsonBase::RepairTail() {
  Sizes s = CurrentSizes();
  uint32_t n = CommonCount(s);
  auto torn = [](const Sizes& s, uint32_t n) {
    return s.txt % kBlockBytes != 0 || s.idx != n * kIdxBytes || s.hdr != n * kHdrBytes ||
           s.to != n * kToBytes;
  };
  // MSGINFO.BBS behind the index: the last message's number is above its highest number.
  auto behind = [this](uint32_t n) {
    std::string last;
    if (n == 0 || ReadRecords(idx_, kHudsonIndexSize, n - 1, 1, last) != 1) return false;
    return HudsonIndex::Decode(AsBytes(last))->number > info_.highest;
  };
  // This first look is taken without the tail locks, so it can mistake a message that is just
  // being written for damage; it only decides whether a closer look is worthwhile.
  if (!torn(s, n) && !behind(n)) return true;

  // Another program that is still writing there holds its records: it is waited for, and
  // the files are looked at again once it is done.
  const RegionLock hdrTail(hdr_, n * kHdrBytes, kTailLockBytes);
  const RegionLock toTail(toidx_, n * kToBytes, kTailLockBytes);
  const RegionLock idxTail(idx_, n * kIdxBytes, kTailLockBytes);
  // Sizes and count are taken again because the other writer may have finished while the locks
  // were awaited; cutting by the old values would remove its complete message.
  s = CurrentSizes();
  n = CommonCount(s);
  const bool recount = torn(s, n) || behind(n);
  if (!recount) return true;

  std::string what;
  bool ok = true;
  auto cut = [&](File& f, const char* name, int64_t size, int64_t recordSize, int64_t keep) {
    if (size == keep) return;
    if (!what.empty()) what += ", ";
    what += std::string(name) + " from " + RecordsText(size, recordSize) + " to " +
            RecordsText(keep, recordSize);
    // Truncate is tried for each file even after an earlier failure, while failure_ keeps the
    // first reason only.
    if (!f.Truncate(keep) && ok) {
      ok = false;
      failure_ = PathReason(path_ + name, errno);
    }
  };
  cut(hdr_, "MSGHDR.BBS", s.hdr, kHdrBytes, n * kHdrBytes);
  cut(toidx_, "MSGTOIDX.BBS", s.to, kToBytes, n * kToBytes);
  cut(idx_, "MSGIDX.BBS", s.idx, kIdxBytes, n * kIdxBytes);
  // Text is cut only to a block border, for example from 1000 bytes to 768. Whole blocks that
  // belong to no message stay in the file.
  cut(txt_, "MSGTXT.BBS", s.txt, kBlockBytes, s.txt / kBlockBytes * kBlockBytes);
  // Counters are rebuilt only after all cuts succeeded, since they must describe exactly the n
  // records that remain.
  if (ok) {
    CountInfo(n);
    if (!WriteHudsonInfo()) {
      ok = false;
      failure_ = PathReason(path_ + "MSGINFO.BBS", errno);
    }
  }
  if (!what.empty()) what = "cut " + what + "; ";
  what += "MSGINFO.BBS counted again: " + std::to_string(info_.total) + " messages, numbers " +
          std::to_string(info_.lowest) + " to " + std::to_string(info_.highest);
  ReportDamage(run_, "Repaired the end of the Hudson message base: " + what);
  return ok;
}

// Rebuilds info_ from the first records of the index, in memory only; the caller writes it. With
// numbers 5, 3 and 9 and an earlier highest of 12, the result is total 3, lowest 3, highest 12.
void HudsonBase::CountInfo(uint32_t records) {
  HudsonInfo counted;
  counted.highest = info_.highest;  // numbers given out before are never given again
  std::string chunk;
  for (uint32_t first = 0; first < records;) {
    chunk.clear();
    const size_t got = ReadRecords(idx_, kHudsonIndexSize, first,
                                   std::min<size_t>(kCountChunk, records - first), chunk);
    // A read that yields nothing ends the count with what was found so far; without this the loop
    // would never advance.
    if (got == 0) break;
    ByteReader in(AsBytes(chunk));
    for (size_t i = 0; i < got; ++i) {
      // Braces guarantee left-to-right evaluation, so the number is read before the board; the
      // same calls as ordinary function arguments would have no fixed order.
      const HudsonIndex r{in.U16(), in.U8()};
      // The board is used as an array index just below, so a value outside the valid range has to
      // be skipped first.
      if (r.board < 1 || r.board > kHudsonBoards) continue;
      ++counted.perBoard[r.board - 1];
      if (counted.total < 0xFFFF) ++counted.total;
      if (r.number > counted.highest) counted.highest = r.number;
      if (r.number != 0 && (counted.lowest == 0 || r.number < counted.lowest)) counted.lowest = r.number;
    }
    first += static_cast<uint32_t>(got);
  }
  info_ = counted;
}

// Undoes a failed append while AppendHudson still holds its text lock. Truncating a file the
// append had not reached yet changes nothing, so the same steps serve a failure at any stage.
void HudsonBase::Rollback(const Sizes& before, const HudsonInfo& info) {
  // Every file is put back, whether or not another could be.
  bool ok = txt_.Truncate(before.txt);
  ok = hdr_.Truncate(before.hdr) && ok;
  ok = toidx_.Truncate(before.to) && ok;
  ok = idx_.Truncate(before.idx) && ok;
  info_ = info;
  uint8_t buf[kHudsonInfoSize];
  // The saved counters are encoded directly and not through WriteHudsonInfo, which would alter the
  // number range of an empty base.
  info_.Encode(buf);
  ok = info_file_.Seek(0) && info_file_.Write(buf, kHudsonInfoSize) && ok;
  if (!ok) failure_ += "; the message base could not be put back as it was: " + std::string(std::strerror(errno));
}

// Returns false with the reason in failure_ when nothing was added. The caller's header receives
// its number, block range, date and time here, and keeps them even if a later write fails.
bool HudsonBase::AppendHudson(HudsonHeader& header, const LineList& lines) {
  failure_.clear();
  if (header.board < 1 || header.board > kHudsonBoards) {
    failure_ = "Board " + std::to_string(header.board) + " is not a board of the Hudson message base";
    ReportDamage(run_, failure_ + "; message not written");
    return false;
  }
  uint32_t count = 0;
  // The blocks are built before locking because the lock length depends on their size, and this
  // also keeps the work under the lock short.
  const std::string blocks = BuildBlocks(lines, count);

  // Take the text area at the end of MSGTXT.BBS first and hold it for the whole append:
  // another appender that does the same waits here, so record number, message number and
  // text blocks are never picked twice. The lock reaches 32 KB past this message's own
  // text, so an appender that read the size while this one was writing still collides.
  const int64_t lockLen = kTextLockBytes + static_cast<int64_t>(blocks.size());
  const RegionLock textLock = RegionLock::AtEnd(txt_, lockLen, kHudsonBlockSize);
  // Under the lock: MSGINFO as it is now, and the end of the base made whole.
  if (!ReadHudsonInfo()) ReportDamage(run_, "MSGINFO.BBS could not be read again; its last copy is used");
  if (!RepairTail()) {
    ReportDamage(run_, "The end of the Hudson message base could not be repaired: " + failure_);
    return false;
  }
  const int64_t first = textLock.Position() / kBlockBytes;
  // Block numbers run from 0 to 65535, so a message of 6 blocks starting at 65530 still fits and
  // one of 7 does not. The sum is made in 64 bits so it cannot wrap.
  if (static_cast<uint64_t>(first) + count > kMaxTextBlocks) {
    failure_ = path_ + "MSGTXT.BBS: full (65536 text blocks)";
    ReportDamage(run_, "MSGTXT.BBS is full (65536 text blocks); message not written");
    return false;
  }
  // One more would wrap the 16-bit message number to 0.
  if (info_.highest >= 0xFFFF) {
    failure_ = path_ + "MSGINFO.BBS: the highest message number is 65535; no further message "
                       "fits until the base is renumbered (packed)";
    ReportDamage(run_, "The Hudson message base has used every message number up to 65535; message not written");
    return false;
  }
  // After the repair all three record files hold exactly k records, so k is the new message's
  // position in each. The sizes and counters saved next are the repaired ones, so a rollback never
  // brings a torn tail back.
  const uint32_t k = IndexCount();
  const Sizes before = CurrentSizes();
  const HudsonInfo infoBefore = info_;

  header.number = static_cast<uint16_t>(info_.highest + 1);
  header.firstBlock = static_cast<uint16_t>(first);
  header.blockCount = static_cast<uint16_t>(count);
  header.postDate = DateText(run_);
  header.postTime = TimeText(run_);

  // A failed write puts every file back to its size before the append.
  auto fail = [&](const char* name) {
    // The reason must be taken before Rollback, whose own file calls may change errno.
    failure_ = PathReason(path_ + name, errno);
    Rollback(before, infoBefore);
    ReportDamage(run_, "Could not write message " + std::to_string(header.number) +
                           " to the Hudson message base (" + failure_ + "); the base is as it was");
    return false;
  };
  // The order in which a reader never sees half a message: the text, the header and the
  // to-index record, then the index record that makes the message seen, then MSGINFO.
  if (!txt_.Seek(first * kBlockBytes) ||
      (!blocks.empty() && !txt_.Write(blocks.data(), static_cast<int64_t>(blocks.size()))))
    return fail("MSGTXT.BBS");
  if (!WriteHudsonHeader(header, k)) return fail("MSGHDR.BBS");
  uint8_t to[kHudsonToIndexSize];
  HudsonToIndex{header.toName}.Encode(to);
  if (!toidx_.WriteLocked(k * kToBytes, to, kHudsonToIndexSize)) return fail("MSGTOIDX.BBS");
  uint8_t idx[kHudsonIndexSize];
  HudsonIndex{header.number, static_cast<uint8_t>(header.board)}.Encode(idx);
  if (!idx_.WriteLocked(k * kIdxBytes, idx, kHudsonIndexSize)) return fail("MSGIDX.BBS");
  // The counters change in memory before they are written; if that write fails, Rollback restores
  // info_ from infoBefore.
  ++info_.perBoard[ZeroBased(header.board)];  // 1..200, checked above
  ++info_.total;
  info_.highest = header.number;
  // The new number is the highest, so it becomes the lowest only when this is the sole message or
  // no lowest was known.
  if (info_.total == 1 || info_.lowest == 0) info_.lowest = header.number;
  if (!WriteHudsonInfo()) return fail("MSGINFO.BBS");
  return true;
}

// ---- text ---------------------------------------------------------------------------------

LineList HudsonBase::ReadHudsonText(const HudsonHeader& header) {
  // Splits the text at each CR, which stays in its line, and also at each block end. A
  // 300-character line with its CR is stored as 255 + 46 characters and comes back as two pieces,
  // of which only the second ends in a CR.
  LineList out;
  if (header.blockCount == 0) return out;
  constexpr uint32_t kChunkBlocks = 64;
  std::string cur;
  std::string bytes;
  uint32_t done = 0;
  bool cut = false;
  while (done < header.blockCount && !cut) {
    const uint32_t want = std::min<uint32_t>(kChunkBlocks, header.blockCount - done);
    bytes.clear();
    const size_t got = ReadRecords(txt_, kHudsonBlockSize, header.firstBlock + done, want, bytes);
    // Fewer blocks than asked for means the file ends early; the blocks that did arrive are still
    // turned into lines, and the loop then stops.
    if (got < want) {
      cut = true;
      ReportDamage(run_, "Text of message " + std::to_string(header.number) +
                       " in MSGTXT.BBS is cut short; read as far as it goes");
    }
    ByteReader in(AsBytes(bytes));
    for (size_t b = 0; b < got; ++b) {
      for (const char c : in.Counted(kBlockText)) {
        cur += c;
        if (c == '\r') {
          AppendLine(run_, out, cur);
          cur.clear();
        }
      }
      ++done;
      // done already includes this block. The last block is either the final one the header
      // promises or the last one that could be read.
      const bool last = done == header.blockCount || (cut && b + 1 == got);
      if (!cur.empty()) {
        // Text that ends without a CR gets one, so the final line is closed; at an inner block end
        // none is added, because the line goes on in the next block.
        if (last) cur += '\r';
        AppendLine(run_, out, cur);
        cur.clear();
      }
    }
  }
  return out;
}

}  // namespace olvex
