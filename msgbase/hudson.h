// The Hudson message base: five files for boards 1..200 in the message base path.
//   MSGINFO.BBS   one 406-byte record: lowest, highest, total, 200 per-board counts
//   MSGIDX.BBS    3 bytes per message: number, board
//   MSGTOIDX.BBS  36 bytes per message: addressee name (counted string of 35)
//   MSGHDR.BBS    187 bytes per message: HudsonHeader
//   MSGTXT.BBS    256-byte text blocks (counted string of 255)
// Record k of MSGIDX, MSGTOIDX and MSGHDR describe the same message.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "msgbase/lines.h"
#include "msgbase/run.h"
#include "platform/files.h"

namespace olvex {

constexpr size_t kHudsonHeaderSize = 187;
constexpr size_t kHudsonInfoSize = 406;
constexpr size_t kHudsonIndexSize = 3;
constexpr size_t kHudsonToIndexSize = 36;
constexpr size_t kHudsonBlockSize = 256;
constexpr int kHudsonBoards = 200;
// The text area locked before an append (128 blocks).
constexpr int64_t kTextLockBytes = 32768;

// Message attribute bits (shared by the Ezycom header).
enum : uint8_t {
  kMsgDeleted = 0x01,
  kMsgUnsentNetmail = 0x02,
  kMsgNetmail = 0x04,
  kMsgPrivate = 0x08,
  kMsgReceived = 0x10,
  kMsgUnsentEcho = 0x20,
  kMsgLocal = 0x40,
};
// Network attribute bits.
enum : uint8_t {
  kNetKillSent = 0x01,
  kNetSent = 0x02,
  kNetFileAttached = 0x04,
  kNetCrash = 0x08,
};

// One 187-byte header of MSGHDR.BBS. Decode keeps the raw bytes and Encode writes the
// fields over them, so bytes that carry no field (after a counted length, unused
// attribute bits) are written back as found.
struct HudsonHeader {
  uint16_t number = 0;         // 0
  uint16_t prevReply = 0;      // 2
  uint16_t nextReply = 0;      // 4
  uint16_t timesRead = 0;      // 6
  uint16_t firstBlock = 0;     // 8: record number in MSGTXT.BBS
  uint16_t blockCount = 0;     // 10
  int16_t destNet = 0;         // 12
  int16_t destNode = 0;        // 14
  int16_t origNet = 0;         // 16
  int16_t origNode = 0;        // 18
  uint8_t destZone = 0;        // 20
  uint8_t origZone = 0;        // 21
  uint16_t cost = 0;           // 22
  uint8_t msgAttr = 0;         // 24
  uint8_t netAttr = 0;         // 25
  // 26 (one byte). Kept wider so that a board number outside 1..200 given by the caller
  // is seen and refused by WriteToMessageBase instead of being cut to a byte.
  int board = 0;
  std::string postTime;        // 27: counted string of 5, "HH:MM"
  std::string postDate;        // 33: counted string of 8, "MM-DD-YY"
  std::string toName;          // 42: counted string of 35
  std::string fromName;        // 78: counted string of 35
  std::string subject;         // 114: counted string of 72
  std::array<uint8_t, kHudsonHeaderSize> raw{};

  // The header in the first 187 bytes; nothing when fewer are given.
  static std::optional<HudsonHeader> Decode(std::span<const uint8_t> bytes);
  void Encode(uint8_t* p) const;  // kHudsonHeaderSize bytes
};

// The MSGINFO.BBS record.
struct HudsonInfo {
  uint16_t lowest = 0;
  uint16_t highest = 0;
  uint16_t total = 0;
  std::array<uint16_t, kHudsonBoards> perBoard{};  // boards 1..200 at [0..199]

  static std::optional<HudsonInfo> Decode(std::span<const uint8_t> bytes);
  void Encode(uint8_t* p) const;  // kHudsonInfoSize bytes
};

// One MSGIDX.BBS record.
struct HudsonIndex {
  uint16_t number = 0;
  uint8_t board = 0;

  static std::optional<HudsonIndex> Decode(std::span<const uint8_t> bytes) {
    ByteReader in(bytes);
    HudsonIndex r{in.U16(), in.U8()};
    return in.Ok() ? std::optional(r) : std::nullopt;
  }
  void Encode(uint8_t* p) const {
    EncodeFixed16(p, number);
    p[2] = board;
  }
};

// One MSGTOIDX.BBS record: the addressee name.
struct HudsonToIndex {
  std::string name;  // counted string of 35

  static std::optional<HudsonToIndex> Decode(std::span<const uint8_t> bytes) {
    ByteReader in(bytes);
    HudsonToIndex r{in.Counted(35)};
    return in.Ok() ? std::optional(r) : std::nullopt;
  }
  void Encode(uint8_t* p) const {
    for (size_t i = 0; i < kHudsonToIndexSize; ++i) p[i] = 0;
    EncodeCounted(p, 35, name);
  }
};

// The five open files of the Hudson base in the configured message base path.
// OpenHudson ends the run with error 2 when a file is missing or cannot be opened; the
// destructor closes whatever is still open.
class HudsonBase {
 public:
  explicit HudsonBase(MessageRun& run) : run_(run) {}
  ~HudsonBase() { CloseHudson(); }
  HudsonBase(const HudsonBase&) = delete;
  HudsonBase& operator=(const HudsonBase&) = delete;

  void OpenHudson();
  void CloseHudson();
  bool IsOpen() const { return idx_.IsOpen(); }

  // Record k (from 0) of MSGHDR.BBS. False (and a log line) when the record is missing or
  // cut short.
  bool ReadHudsonHeader(uint32_t k, HudsonHeader& out);
  // Writes record k under a lock of that one record; false when the write failed.
  bool WriteHudsonHeader(const HudsonHeader& header, uint32_t k);
  // Appends a message: the text blocks, the header and to-index records, then the index
  // record (a reader sees the message from then on), then MSGINFO. The header's number,
  // text block fields, posting date and time are filled in. A torn end that an append
  // stopped half-way left (records the three files do not have in common, a partial text
  // block, MSGINFO behind the index) is repaired first, with a screen and log line. False
  // when the message cannot be written (logged; Failure() says why): a failed write puts
  // every file back as it was, and a base whose numbers are used up to 65535 takes no
  // further message.
  bool AppendHudson(HudsonHeader& header, const LineList& lines);
  // Why the last append failed: the file and the reason.
  const std::string& Failure() const { return failure_; }
  // The message text as lines (AppendLine with the run's hard-return and expand settings);
  // every CR stays at the end of its line's text.
  LineList ReadHudsonText(const HudsonHeader& header);

  // Number of whole records in MSGIDX.BBS and MSGTOIDX.BBS.
  uint32_t IndexCount() const;
  uint32_t ToIndexCount() const;
  // Chunk reads for the scan: up to count whole records from record first on, appended to
  // out as bytes; returns how many were read (0 at the end).
  size_t ReadIndexBytes(uint32_t first, size_t count, std::string& out);
  size_t ReadToIndexBytes(uint32_t first, size_t count, std::string& out);

  // The MSGINFO record as read by OpenHudson (and re-read by every append).
  const HudsonInfo& Info() const { return info_; }
  HudsonInfo& Info() { return info_; }
  // Writes MSGINFO (a total of 0 sets lowest, highest and total to 0).
  bool WriteHudsonInfo();
  // Flushes the five files to the disk; false when one of them could not be flushed.
  bool SyncHudson();

 private:
  // Sizes of the four files that grow with every message.
  struct Sizes {
    int64_t txt, hdr, to, idx;
  };
  Sizes CurrentSizes() const;
  // Whole records that MSGIDX, MSGHDR and MSGTOIDX have in common.
  static uint32_t CommonCount(const Sizes& s);
  // Cuts the three record files to their common whole count and MSGTXT to whole blocks,
  // and counts MSGINFO again when anything was cut or it is behind the index.
  bool RepairTail();
  // MSGINFO from the first records of MSGIDX; the highest number never goes down.
  void CountInfo(uint32_t records);
  void Rollback(const Sizes& before, const HudsonInfo& info);
  bool ReadHudsonInfo();

  MessageRun& run_;
  std::string path_;
  File info_file_, idx_, toidx_, hdr_, txt_;
  HudsonInfo info_;
  std::string failure_;
};

}  // namespace olvex
