// The Ezycom message base: header codec, board files, append and text reading.
#include "msgbase/ezycom.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/files.h"
#include "config/output.h"
#include "config/text.h"
#include "msgbase/lines.h"
#include "platform/crc32.h"

namespace olvex {
namespace {

constexpr size_t kTextChunk = 255;

std::string BoardDigits(int board) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", board);
  return buf;
}

}  // namespace

// ---- records and names --------------------------------------------------------------------

std::optional<EzycomHeader> EzycomHeader::Decode(std::span<const uint8_t> bytes) {
  ByteReader in(bytes);
  const std::span<const uint8_t> raw = in.Bytes(kEzycomHeaderSize);
  if (!in.Ok()) return std::nullopt;
  EzycomHeader h;
  std::copy(raw.begin(), raw.end(), h.raw.begin());
  ByteReader f(raw);
  h.replyTo = f.U16();
  h.seeAlso = f.U16();
  h.textStart = f.S32();
  h.textLength = f.S32();
  h.destination = ReadAddress(f);
  h.origin = ReadAddress(f);
  h.cost = f.U16();
  h.msgAttr = f.U8();
  h.netAttr = f.U8();
  h.extAttr = f.U8();
  h.postDate = f.U32();
  h.receiveDate = f.U32();
  h.toName = f.Counted(35);
  h.fromName = f.Counted(35);
  h.subject = f.Counted(72);
  return h;
}

void EzycomHeader::Encode(uint8_t* p) const {
  std::memcpy(p, raw.data(), kEzycomHeaderSize);
  EncodeFixed16(p + 0, replyTo);
  EncodeFixed16(p + 2, seeAlso);
  EncodeFixed32(p + 4, static_cast<uint32_t>(textStart));
  EncodeFixed32(p + 8, static_cast<uint32_t>(textLength));
  EncodeAddress(p + 12, destination);
  EncodeAddress(p + 20, origin);
  EncodeFixed16(p + 28, cost);
  p[30] = msgAttr;
  p[31] = netAttr;
  p[32] = extAttr;
  EncodeFixed32(p + 33, postDate);
  EncodeFixed32(p + 37, receiveDate);
  EncodeCounted(p + 41, 35, toName);
  EncodeCounted(p + 77, 35, fromName);
  EncodeCounted(p + 113, 72, subject);
}

static_assert(113 + 73 == kEzycomHeaderSize);

namespace {
// Record sizes as file offsets and lengths.
constexpr int64_t kHeaderBytes = kEzycomHeaderSize;
}  // namespace

EzycomHeader EzycomHeaderFromHudson(const HudsonHeader& h) {
  EzycomHeader e;
  e.toName = Cut(h.toName, 35);
  e.fromName = Cut(h.fromName, 35);
  e.subject = Cut(h.subject, 72);
  e.msgAttr = h.msgAttr;
  return e;
}

uint32_t EzycomNameCrc(std::string_view name) {
  const std::string upper = UpperCase(name);
  return Crc32Update(0xFFFFFFFFu, upper.data(), upper.size());
}

std::string EzycomAreaDirectory(std::string_view basePath, int board) {
  return AddBackslash(AddBackslash(basePath) + "AREA" + std::to_string((board - 1) / 100 + 1));
}

std::string EzycomHeaderFileName(int board) { return "MSGH" + BoardDigits(board) + ".BBS"; }
std::string EzycomTextFileName(int board) { return "MSGT" + BoardDigits(board) + ".BBS"; }

// ---- open and close -----------------------------------------------------------------------

void EzycomBoard::OpenEzycomBoard(int board) {
  CloseEzycomBoard();
  board_ = board;
  basePath_ = AddBackslash(run_.cfg.Path(cfg::kMessageBasePath));
  const std::string dir = EzycomAreaDirectory(basePath_, board);
  hdrName_ = EzycomHeaderFileName(board);
  txtName_ = EzycomTextFileName(board);
  const bool hdrOpen = hdr_.Open(dir + hdrName_, File::kReadWrite);
  if (!hdrOpen || !txt_.Open(dir + txtName_, File::kReadWrite)) {
    const std::string reason = PathReason(dir + (hdrOpen ? txtName_ : hdrName_), errno);
    CloseEzycomBoard();
    ReportError(run_, "Message base files", kErrCouldNotProcess, reason);
  }
  if (hdr_.Size() % kHeaderBytes != 0)
    ReportDamage(run_, hdrName_ + " ends in a partial record; it is ignored");
}

void EzycomBoard::CloseEzycomBoard() {
  hdr_.Close();
  txt_.Close();
}

bool EzycomBoard::SyncEzycomBoard() {
  bool ok = txt_.DataSync();
  ok = hdr_.DataSync() && ok;
  // Flushing through a descriptor of our own flushes what any descriptor wrote.
  for (const char* name : {"MSGFAST.BBS", "MSGCOUNT.BBS"}) {
    File f;
    if (f.Open(basePath_ + name, File::kReadWrite)) ok = f.DataSync() && ok;
  }
  return ok;
}

// ---- headers ------------------------------------------------------------------------------

uint32_t EzycomBoard::HeaderCount() const {
  int64_t s = hdr_.Size();
  return s > 0 ? static_cast<uint32_t>(s / kHeaderBytes) : 0;
}

size_t EzycomBoard::ReadHeaderBytes(uint32_t first, size_t count, std::string& out) {
  return ReadRecords(hdr_, kEzycomHeaderSize, first, count, out);
}

bool EzycomBoard::ReadEzycomHeader(uint32_t k, EzycomHeader& out) {
  std::string bytes;
  ReadHeaderBytes(k, 1, bytes);
  const std::optional<EzycomHeader> h = EzycomHeader::Decode(AsBytes(bytes));
  if (!h) {
    ReportDamage(run_, "Message header " + std::to_string(k) + " of " + hdrName_ +
                     " is missing or cut short");
    return false;
  }
  out = *h;
  return true;
}

bool EzycomBoard::WriteEzycomHeader(const EzycomHeader& header, uint32_t k) {
  uint8_t buf[kEzycomHeaderSize];
  header.Encode(buf);
  return hdr_.WriteLocked(int64_t{k} * kHeaderBytes, buf, kHeaderBytes);
}

// ---- append -------------------------------------------------------------------------------

namespace {

constexpr int64_t kFastBytes = kEzycomFastSize, kCountBytes = kEzycomCountSize;
// MSGFAST.BBS records read at a time when the last one of a board is looked for.
constexpr int64_t kFastChunk = 4096;
// The end of MSGFAST.BBS locked for an append: its record, and room for a racing writer.
constexpr int64_t kFastLockBytes = 1 << 16;

// The number of the last MSGFAST.BBS record of board, 0 when there is none.
uint32_t LastFastNumber(File& fast, int board) {
  const int64_t records = std::max<int64_t>(fast.Size(), 0) / kFastBytes;
  std::string chunk;
  for (int64_t end = records; end > 0;) {
    const int64_t first = std::max<int64_t>(0, end - kFastChunk);
    chunk.clear();
    const size_t got = ReadRecords(fast, kEzycomFastSize, static_cast<uint64_t>(first),
                                   static_cast<size_t>(end - first), chunk);
    for (size_t i = got; i-- > 0;) {
      const EzycomFastRecord r = *EzycomFastRecord::Decode(AsBytes(chunk).subspan(i * kEzycomFastSize));
      if (r.board == board) return r.number;
    }
    end = first;
  }
  return 0;
}

// The board's record of MSGCOUNT.BBS, 0 when the file is shorter.
uint16_t ReadCount(File& count, int board) {
  uint8_t buf[kEzycomCountSize];
  if (!count.Seek((board - 1) * kCountBytes) || !count.ReadExact(buf, kEzycomCountSize)) return 0;
  return DecodeFixed16(buf);
}

}  // namespace

bool EzycomBoard::RepairTail(File& fast, File& count) {
  std::string what;
  bool ok = true;
  auto note = [&](const std::string& text) {
    if (!what.empty()) what += "; ";
    what += text;
  };
  auto cut = [&](File& f, const std::string& name, int64_t keep) {
    if (!f.Truncate(keep) && ok) {
      ok = false;
      failure_ = PathReason(name, errno);
    }
  };
  const std::string dir = EzycomAreaDirectory(basePath_, board_);
  // Partial records at the ends: never a whole message.
  const int64_t hdrSize = hdr_.Size();
  if (hdrSize % kHeaderBytes != 0) {
    cut(hdr_, dir + hdrName_, hdrSize / kHeaderBytes * kHeaderBytes);
    note("cut the partial record at the end of " + hdrName_);
  }
  const int64_t fastSize = fast.IsOpen() ? fast.Size() : 0;
  if (fastSize % kFastBytes != 0) {
    cut(fast, basePath_ + "MSGFAST.BBS", fastSize / kFastBytes * kFastBytes);
    note("cut the partial record at the end of MSGFAST.BBS");
  }
  uint32_t headers = HeaderCount();
  const uint32_t counted = count.IsOpen() ? ReadCount(count, board_) : headers;
  if (ok && counted != headers) {
    // An append that stopped after the header and before MSGFAST.BBS left a header that
    // no index knows: that message was never finished, and it goes with its text.
    const uint32_t last = fast.IsOpen() ? LastFastNumber(fast, board_) : headers;
    if (headers > 0 && last == headers - 1 && counted == last) {
      EzycomHeader h;
      // Its text goes too when it is the last text of the file.
      if (ReadEzycomHeader(headers - 1, h) && h.textStart >= 0 && h.textStart < txt_.Size() &&
          int64_t{h.textStart} + h.textLength - 1 >= txt_.Size())
        cut(txt_, dir + txtName_, h.textStart);
      cut(hdr_, dir + hdrName_, int64_t{last} * kHeaderBytes);
      note("cut message " + std::to_string(headers) + " of " + hdrName_ +
           ", which MSGFAST.BBS does not list");
      headers = last;
    }
    if (last > headers)
      note("MSGFAST.BBS lists message " + std::to_string(last) + " of board " +
           std::to_string(board_) + ", beyond the " + std::to_string(headers) + " headers of " + hdrName_);
    if (counted != headers && count.IsOpen()) {
      uint8_t buf[kEzycomCountSize];
      EncodeFixed16(buf, static_cast<uint16_t>(headers));
      if (ok && !(count.Seek((board_ - 1) * kCountBytes) && count.Write(buf, kEzycomCountSize))) {
        ok = false;
        failure_ = PathReason(basePath_ + "MSGCOUNT.BBS", errno);
      }
      note("MSGCOUNT.BBS set from " + std::to_string(counted) + " to the " + std::to_string(headers) +
           " headers of board " + std::to_string(board_));
    }
  }
  if (!what.empty()) ReportDamage(run_, "Repaired the end of the Ezycom message base: " + what);
  return ok;
}

void EzycomBoard::Rollback(const Sizes& before, File& fast, File& count) {
  bool ok = txt_.Truncate(before.txt);
  ok = hdr_.Truncate(before.hdr) && ok;
  if (fast.IsOpen()) ok = fast.Truncate(before.fast) && ok;
  if (count.IsOpen()) {
    const int64_t at = (board_ - 1) * kCountBytes;
    if (before.count <= at) {
      ok = count.Truncate(before.count) && ok;
    } else {
      uint8_t buf[kEzycomCountSize];
      EncodeFixed16(buf, before.counted);
      ok = count.Seek(at) && count.Write(buf, kEzycomCountSize) && ok;
    }
  }
  if (!ok) failure_ += "; the message base could not be put back as it was: " + std::string(std::strerror(errno));
}

uint32_t EzycomBoard::AppendEzycom(EzycomHeader& header, const LineList& lines) {
  failure_.clear();
  header.postDate = CurrentPackedTime(run_);
  header.receiveDate = 0;
  std::string text;
  for (const MessageLine& line : lines) {
    text += line.text;
    if (line.hardReturn) text += '\r';
  }
  const int32_t textBytes = static_cast<int32_t>(text.size());
  text += '\0';

  // Take the text area at the end of the MSGT file and hold it for the whole append, so
  // that two appenders to this board never pick the same text start or header record.
  // The lock reaches 32 KB past this message's own text.
  const int64_t lockLen = kTextLockBytes + static_cast<int64_t>(text.size());
  const RegionLock textLock = RegionLock::AtEnd(txt_, lockLen, 1);
  // MSGFAST.BBS and MSGCOUNT.BBS belong to every board: appenders take turns on the end of
  // MSGFAST.BBS, so that a failed append can cut its own record off and nobody else's.
  // Either file is created when missing; one that cannot be opened is left out.
  File fast, count;
  (void)fast.Open(basePath_ + "MSGFAST.BBS", File::kOpenOrCreate);
  (void)count.Open(basePath_ + "MSGCOUNT.BBS", File::kOpenOrCreate);
  const RegionLock fastLock = RegionLock::AtEnd(fast, kFastLockBytes, kFastBytes);
  if (!RepairTail(fast, count)) {
    ReportDamage(run_, "The end of the Ezycom message base could not be repaired: " + failure_);
    return 0;
  }
  const uint32_t k = HeaderCount();
  const uint32_t m = k + 1;
  if (m > 0xFFFF) {
    failure_ = EzycomAreaDirectory(basePath_, board_) + hdrName_ + ": board " + std::to_string(board_) +
               " holds 65535 messages, the most its numbers can count";
    ReportDamage(run_, failure_ + "; message not written");
    return 0;
  }
  const Sizes before{txt_.Size(), hdr_.Size(), fast.IsOpen() ? fast.Size() : 0,
                     count.IsOpen() ? count.Size() : 0, count.IsOpen() ? ReadCount(count, board_) : uint16_t{0}};
  const int64_t start = textLock.Position();
  header.textStart = static_cast<int32_t>(start);
  // The stored length counts two bytes beyond the text, although one terminator is written.
  header.textLength = textBytes + 2;

  auto fail = [&](const std::string& name) {
    failure_ = PathReason(name, errno);
    Rollback(before, fast, count);
    ReportDamage(run_, "Could not write message " + std::to_string(m) + " of board " +
                           std::to_string(board_) + " (" + failure_ + "); the base is as it was");
    return 0u;
  };
  const std::string dir = EzycomAreaDirectory(basePath_, board_);
  // The text, the header, then the MSGFAST.BBS record that lists the message, then
  // MSGCOUNT.BBS.
  if (!txt_.Seek(start) || !txt_.Write(text)) return fail(dir + txtName_);
  if (!WriteEzycomHeader(header, k)) return fail(dir + hdrName_);
  if (fast.IsOpen()) {
    uint8_t rec[kEzycomFastSize];
    EzycomFastRecord{EzycomNameCrc(header.toName), static_cast<uint16_t>(board_), static_cast<uint16_t>(m)}
        .Encode(rec);
    if (!fast.Seek(fastLock.Position()) || !fast.Write(rec, kEzycomFastSize)) return fail(basePath_ + "MSGFAST.BBS");
  }
  if (count.IsOpen()) {
    uint8_t buf[kEzycomCountSize];
    EncodeFixed16(buf, static_cast<uint16_t>(m));
    if (!count.Seek((board_ - 1) * kCountBytes) || !count.Write(buf, kEzycomCountSize))
      return fail(basePath_ + "MSGCOUNT.BBS");
  }
  return m;
}

// ---- text ---------------------------------------------------------------------------------

LineList EzycomBoard::ReadEzycomText(const EzycomHeader& header) {
  LineList out;
  if (header.textStart < 0 || !txt_.Seek(header.textStart)) return out;
  int64_t remaining = header.textLength;
  std::string cur;
  char chunk[kTextChunk];
  bool ended = false;  // the terminating NUL was seen
  while (remaining > 0 && !ended) {
    const int64_t want = std::min<int64_t>(kTextChunk, remaining);
    const int64_t got = txt_.Read(chunk, want);
    if (got <= 0) {
      // A message written here ends one byte short of its stored length when it is the
      // last one of the file; anything more is missing text.
      if (remaining > 1)
        ReportDamage(run_, "Text of a message in " + txtName_ + " is cut short; read as far as it goes");
      break;
    }
    // A chunk shorter than 255 bytes ends the text: its last byte is the terminator.
    const int64_t use = got < static_cast<int64_t>(kTextChunk) ? got - 1 : got;
    remaining -= got;
    for (int64_t i = 0; i < use; ++i) {
      const char c = chunk[i];
      if (c == '\0') {  // the terminator itself: the text ends here
        ended = true;
        break;
      }
      cur += c;
      if (c == '\r' || cur.size() == 255) {
        AppendLine(run_, out, cur);
        cur.clear();
      }
    }
  }
  if (!cur.empty()) {
    cur += '\r';
    AppendLine(run_, out, cur);
  }
  return out;
}

}  // namespace olvex
