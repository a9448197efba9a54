// The duplicate database OLVEX.DUP: 8-byte DupeRecords (key, packed time added), no header.
//
//   DupeDatabase dupes;
//   StopIfUnreadable(run, LoadDupeDatabase(run, dupes), dupes.path);  // nothing read with SDUP
//   DupeCheckResult c = DupeCheck(dupes, path, AreaDupeText(tag));
//   if (!c.duplicate) { ... use c.crc ...; AddDupeKey(run, dupes, c.key); }
//   SaveDupeDatabase(run, dupes);                        // keeps young keys, frees
//
// A key is the file's CRC-32 (FileCrc32, one read of the file) continued over "MGR:" +
// MagicName or "TCK:" + Areatag, so the same contents differ per magic and area. Keys are
// kept in file order, with an index beside them: a check costs the same for 10 or 100,000
// keys. With SDUP in the run set the database is off: nothing is read or written, no file is
// a duplicate and added keys are forgotten.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/run.h"
#include "databases/records.h"

namespace olvex {

// A set of 32-bit keys in one flat table (open addressing, at most half full), so that a
// lookup is one probe into memory a few times smaller than the records, whatever their count.
class DupeIndex {
 public:
  void Reserve(size_t count);
  void Insert(uint32_t key);
  bool Contains(uint32_t key) const;
  size_t Size() const { return count_; }

 private:
  size_t Slot(uint32_t key) const { return static_cast<uint64_t>(key * 0x9E3779B1u) >> shift_; }
  std::vector<uint32_t> slots_;  // 0 = free; the key 0 is kept apart
  int shift_ = 32;
  size_t count_ = 0;
  bool hasZero_ = false;
};

struct DupeDatabase {
  std::vector<DupeRecord> records;  // file order, new keys at the end
  DupeIndex keys;
  std::string path;
  bool enabled = false;  // loaded without SDUP
};

std::string MagicDupeText(std::string_view magicName);  // "MGR:" + name
std::string AreaDupeText(std::string_view areatag);     // "TCK:" + tag
uint32_t DupeKey(uint32_t fileCrc, std::string_view keyText);

struct DupeCheckResult {
  uint32_t crc = 0;  // the file's CRC-32 (0xFFFFFFFF when it cannot be read)
  uint32_t key = 0;
  bool duplicate = false;
};
DupeCheckResult DupeCheck(const DupeDatabase& db, const std::string& path, std::string_view keyText);
bool IsDuplicate(const DupeDatabase& db, uint32_t key);
// Appends the key with the current packed time (CurrentPackedTime).
void AddDupeKey(ConfigRun& run, DupeDatabase& db, uint32_t key);
// Appends the key with the packed time given (many keys of one moment).
void AddDupeKey(DupeDatabase& db, uint32_t key, uint32_t packedTime);

// Load: 0, or the errno of the open or read (the database is then empty; see
// StopIfUnreadable); with SDUP nothing is read and 0 answered. A record cut short at the end
// is reported and dropped.
[[nodiscard]] int LoadDupeDatabase(ConfigRun& run, DupeDatabase& db);
void ParseDupeDatabase(ConfigRun& run, std::span<const uint8_t> bytes, DupeDatabase& db);
// Save: the records younger than the configured days to keep (or stamped in the future),
// written atomically; then frees. False when the write failed (the old file stays).
bool SaveDupeDatabase(ConfigRun& run, DupeDatabase& db);

}  // namespace olvex
