// The Ezycom message base: per board b, in the area directory
// base + "AREA" + ((b - 1) div 100 + 1) + "\":
//   MSGHbbb.BBS   186-byte EzycomHeader per message
//   MSGTbbb.BBS   message texts (bytes)
// and in the base path itself:
//   MSGFAST.BBS   8 bytes per message: CRC of the upper-cased addressee, board, number
//   MSGCOUNT.BBS  2 bytes per board (record b - 1): number of headers of the board
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/hudson.h"
#include "msgbase/lines.h"
#include "msgbase/run.h"
#include "platform/files.h"

namespace olvex {

constexpr size_t kEzycomHeaderSize = 186;
constexpr size_t kEzycomFastSize = 8;
constexpr size_t kEzycomCountSize = 2;

// One 186-byte header of a MSGH file. Decode keeps the raw bytes and Encode writes the
// fields over them, so bytes that carry no field are written back as found.
struct EzycomHeader {
  uint16_t replyTo = 0;        // 0
  uint16_t seeAlso = 0;        // 2
  int32_t textStart = 0;       // 4: byte offset in the MSGT file
  int32_t textLength = 0;      // 8: text bytes + 2 for messages written here
  NetAddress destination;      // 12
  NetAddress origin;           // 20
  uint16_t cost = 0;           // 28
  uint8_t msgAttr = 0;         // 30: bits as the Hudson message attribute
  uint8_t netAttr = 0;         // 31: bits as the Hudson network attribute
  uint8_t extAttr = 0;         // 32
  uint32_t postDate = 0;       // 33: packed DOS time
  uint32_t receiveDate = 0;    // 37
  std::string toName;          // 41: counted string of 35
  std::string fromName;        // 77: counted string of 35
  std::string subject;         // 113: counted string of 72
  std::array<uint8_t, kEzycomHeaderSize> raw{};

  // The header in the first 186 bytes; nothing when fewer are given.
  static std::optional<EzycomHeader> Decode(std::span<const uint8_t> bytes);
  void Encode(uint8_t* p) const;  // kEzycomHeaderSize bytes
};

// One MSGFAST.BBS record.
struct EzycomFastRecord {
  uint32_t crc = 0;
  uint16_t board = 0;
  uint16_t number = 0;

  static std::optional<EzycomFastRecord> Decode(std::span<const uint8_t> bytes) {
    ByteReader in(bytes);
    EzycomFastRecord r;
    r.crc = in.U32();
    r.board = in.U16();
    r.number = in.U16();
    return in.Ok() ? std::optional(r) : std::nullopt;
  }
  void Encode(uint8_t* p) const {
    EncodeFixed32(p, crc);
    EncodeFixed16(p + 4, board);
    EncodeFixed16(p + 6, number);
  }
};

// A new message's header from the caller's Hudson header: names, subject and message
// attribute are taken over; everything else (addresses included) is 0.
EzycomHeader EzycomHeaderFromHudson(const HudsonHeader& h);
// CRC-32 of the upper-cased name: standard table, start value all ones, no final inversion.
uint32_t EzycomNameCrc(std::string_view name);
// Area directory of board b: basePath + "AREA" + ((b - 1) div 100 + 1) + separator.
std::string EzycomAreaDirectory(std::string_view basePath, int board);
// "MSGH007.BBS" and "MSGT007.BBS".
std::string EzycomHeaderFileName(int board);
std::string EzycomTextFileName(int board);

// The two open files of one Ezycom board. OpenEzycomBoard ends the run with error 2 when
// either file is missing or cannot be opened; the destructor closes them.
class EzycomBoard {
 public:
  explicit EzycomBoard(MessageRun& run) : run_(run) {}
  ~EzycomBoard() { CloseEzycomBoard(); }
  EzycomBoard(const EzycomBoard&) = delete;
  EzycomBoard& operator=(const EzycomBoard&) = delete;

  void OpenEzycomBoard(int board);
  void CloseEzycomBoard();
  bool IsOpen() const { return hdr_.IsOpen(); }
  int Board() const { return board_; }

  // Record k (from 0) of the MSGH file; false (and a log line) when it is missing or cut
  // short.
  bool ReadEzycomHeader(uint32_t k, EzycomHeader& out);
  // Writes record k under a lock of that one record; false when the write failed.
  bool WriteEzycomHeader(const EzycomHeader& header, uint32_t k);
  // Appends a message to the open board: the text, the header, then the MSGFAST record
  // (indexers see the message from then on), then MSGCOUNT. Fills text start, length and
  // posting date into header. A torn end that an append stopped half-way left (a partial
  // record, a last header that MSGFAST does not list, MSGCOUNT behind the headers) is
  // repaired first, with a screen and log line. Returns the new message number (the
  // number of headers after the write); 0 when the message cannot be written (logged;
  // Failure() says why): a failed write puts every file back as it was, and a board of
  // 65535 messages takes no further one.
  uint32_t AppendEzycom(EzycomHeader& header, const LineList& lines);
  // Why the last append failed: the file and the reason.
  const std::string& Failure() const { return failure_; }
  // The message text as lines; every CR stays at the end of its line's text.
  LineList ReadEzycomText(const EzycomHeader& header);
  // Flushes the board's two files and MSGFAST.BBS and MSGCOUNT.BBS to the disk; false
  // when one of them could not be flushed.
  bool SyncEzycomBoard();

  // Number of whole headers in the MSGH file.
  uint32_t HeaderCount() const;
  // Chunk read for the scan: up to count whole headers from record first on, appended to
  // out as bytes; returns how many were read (0 at the end).
  size_t ReadHeaderBytes(uint32_t first, size_t count, std::string& out);

 private:
  // Sizes before an append, and the board's MSGCOUNT record then.
  struct Sizes {
    int64_t txt, hdr, fast, count;
    uint16_t counted;
  };
  bool RepairTail(File& fast, File& count);
  void Rollback(const Sizes& before, File& fast, File& count);

  MessageRun& run_;
  std::string basePath_;
  std::string hdrName_, txtName_;
  int board_ = 0;
  File hdr_, txt_;
  std::string failure_;
};

}  // namespace olvex
