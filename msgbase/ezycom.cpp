// The Ezycom message base: header codec, board files, append and text reading.
#include "msgbase/ezycom.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/output.h"
#include "config/util.h"
#include "msgbase/lines.h"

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
    ReportError(run_, "Message base files", 2, reason);
  }
  if (hdr_.Size() % kEzycomHeaderSize != 0)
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
  return s > 0 ? static_cast<uint32_t>(s / kEzycomHeaderSize) : 0;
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
  return hdr_.WriteLocked(static_cast<int64_t>(k) * kEzycomHeaderSize, buf, kEzycomHeaderSize);
}

// ---- append -------------------------------------------------------------------------------

uint32_t EzycomBoard::AppendEzycom(EzycomHeader& header, const LineList& lines) {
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
  const int64_t start = textLock.Position();

  header.textStart = static_cast<int32_t>(start);
  header.textLength = 0;
  if (!txt_.Seek(start) || !txt_.Write(text)) {
    ReportDamage(run_, "Could not write the text of a message to " + txtName_ + "; message not written");
    return 0;
  }
  // The stored length counts two bytes beyond the text, although one terminator is written.
  header.textLength = textBytes + 2;

  const uint32_t k = HeaderCount();
  if (!WriteEzycomHeader(header, k)) {
    ReportDamage(run_, "Could not write a message header to " + hdrName_ + "; message not written");
    return 0;
  }
  const uint32_t m = k + 1;
  bool ok = true;

  // MSGFAST.BBS: one record at the end. Appending in one write keeps records of other
  // boards' appenders whole; a partial record at the end is padded out first.
  File fast;
  if (fast.Open(basePath_ + "MSGFAST.BBS", File::kAppend)) {
    std::string rec;
    const int64_t size = fast.Size();
    if (size > 0 && size % kEzycomFastSize != 0) {
      ReportDamage(run_, "MSGFAST.BBS ends in a partial record; it is padded out");
      rec.assign(kEzycomFastSize - static_cast<size_t>(size % kEzycomFastSize), '\0');
    }
    uint8_t buf[kEzycomFastSize];
    EzycomFastRecord{EzycomNameCrc(header.toName), static_cast<uint16_t>(board_),
                     static_cast<uint16_t>(m)}
        .Encode(buf);
    rec.append(reinterpret_cast<const char*>(buf), kEzycomFastSize);
    ok = fast.Write(rec) && ok;
  }

  // MSGCOUNT.BBS: the board's header count at record b - 1.
  File count;
  if (board_ >= 1 && count.Open(basePath_ + "MSGCOUNT.BBS", File::kOpenOrCreate)) {
    uint8_t buf[kEzycomCountSize];
    EncodeFixed16(buf, static_cast<uint16_t>(m));
    ok = count.Seek(static_cast<int64_t>(board_ - 1) * kEzycomCountSize) &&
         count.Write(buf, kEzycomCountSize) && ok;
  }
  if (!ok) ReportDamage(run_, "Could not update MSGFAST.BBS or MSGCOUNT.BBS for message " +
                            std::to_string(m) + " of board " + std::to_string(board_));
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
