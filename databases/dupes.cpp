// The duplicate database: keys, the check through the index, loading and the age rule.
#include "databases/dupes.h"

#include "config/clock.h"
#include "config/files.h"
#include "config/output.h"
#include "databases/databases.h"
#include "platform/crc32.h"

namespace olvex {

namespace {

// Keeps the keys of files already seen, so that a file can be recognised when it comes again.
// Loading fills two views of the same keys: a record list, which is what a save writes, and a hash
// index, which answers the checks. An added key goes into both. Saving filters the records by age
// and then empties the database, so another load is needed before further use.
constexpr const char* kDupeFile = "OLVEX.DUP";

bool DupesOff(const ConfigRun& run) { return run.opts.runSet.Has(kMemNoDupes); }

// Day number of the date of a packed time.
int64_t DayOf(uint32_t packed) {
  LocalTime t = UnpackDosTime(packed);
  t.hour = t.minute = t.second = 0;
  return ClockFromLocal(t).seconds / 86400;
}

}  // namespace

// Table size and shift move together: the slot number is the top 32 - shift bits of the hash. For
// count 100 the size doubles from 16 to 256 while the shift falls from 28 to 24. The table never
// shrinks.
void DupeIndex::Reserve(size_t count) {
  size_t size = 16;
  int shift = 28;
  while (size < 2 * count && shift > 1) {
    size *= 2;
    --shift;
  }
  if (size <= slots_.size()) return;
  std::vector<uint32_t> old;
  old.swap(slots_);
  slots_.assign(size, 0);
  shift_ = shift;
  // Insert counts the rehashed keys again, but the key 0 has no slot, so its share is set here.
  count_ = hasZero_ ? 1 : 0;
  for (uint32_t key : old)
    if (key != 0) Insert(key);
}

void DupeIndex::Insert(uint32_t key) {
  if (key == 0) {
    count_ += hasZero_ ? 0 : 1;
    hasZero_ = true;
    return;
  }
  // Growing before the probe keeps at least half the slots free, which is what ends the loops here
  // and in Contains. With 16 slots the ninth key makes 18 > 16 and doubles the table.
  if (2 * (count_ + 1) > slots_.size()) Reserve(count_ + 1);
  const size_t mask = slots_.size() - 1;
  for (size_t i = Slot(key);; i = (i + 1) & mask) {
    if (slots_[i] == key) return;
    if (slots_[i] == 0) {
      slots_[i] = key;
      ++count_;
      return;
    }
  }
}

bool DupeIndex::Contains(uint32_t key) const {
  if (key == 0) return hasZero_;
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Slot(key);; i = (i + 1) & mask) {
    if (slots_[i] == key) return true;
    if (slots_[i] == 0) return false;
  }
}

std::string MagicDupeText(std::string_view magicName) { return "MGR:" + std::string(magicName); }
std::string AreaDupeText(std::string_view areatag) { return "TCK:" + std::string(areatag); }

uint32_t DupeKey(uint32_t fileCrc, std::string_view keyText) {
  return Crc32Update(fileCrc, keyText.data(), keyText.size());
}

bool IsDuplicate(const DupeDatabase& db, uint32_t key) {
  return db.enabled && db.keys.Contains(key);
}

DupeCheckResult DupeCheck(const DupeDatabase& db, const std::string& path, std::string_view keyText) {
  DupeCheckResult r;
  r.crc = FileCrc32(path);
  r.key = DupeKey(r.crc, keyText);
  r.duplicate = IsDuplicate(db, r.key);
  return r;
}

void AddDupeKey(ConfigRun& run, DupeDatabase& db, uint32_t key) {
  if (db.enabled) AddDupeKey(db, key, CurrentPackedTime(run));
}

void AddDupeKey(DupeDatabase& db, uint32_t key, uint32_t packedTime) {
  if (!db.enabled) return;
  // A key added twice gets two records but one index slot.
  db.records.push_back({key, packedTime});
  db.keys.Insert(key);
}

void ParseDupeDatabase(ConfigRun& run, std::span<const uint8_t> bytes, DupeDatabase& db) {
  ByteReader in(bytes);
  db.records.reserve(bytes.size() / kDupeRecordSize);
  DupeRecord d;
  while (DupeRecord::Read(in, d)) db.records.push_back(d);
  if (const size_t rest = bytes.size() % kDupeRecordSize)
    ReportDamage(run, db.path + " ends in a record cut short (" + std::to_string(rest) +
                          " bytes); it is dropped");
  // Sized once here, so the inserts below never rehash.
  db.keys.Reserve(db.records.size());
  for (const DupeRecord& r : db.records) db.keys.Insert(r.key);
}

int LoadDupeDatabase(ConfigRun& run, DupeDatabase& db) {
  db = DupeDatabase{};
  if (DupesOff(run)) return 0;
  // Set before the read, so a missing file still leaves a database that collects keys and can be
  // saved.
  db.enabled = true;
  db.path = DatabaseFileName(run, kDupeFile);
  DebugLine(run, "Reading duplicate database from: " + db.path);
  std::string bytes;
  const int error = ReadDatabaseFile(db.path, bytes);
  if (error == 0) ParseDupeDatabase(run, AsBytes(bytes), db);
  return error;
}

bool SaveDupeDatabase(ConfigRun& run, DupeDatabase& db) {
  bool ok = true;
  if (db.enabled && !DupesOff(run)) {
    DebugLine(run, "Writing duplicate database to: " + db.path);
    const int64_t today = DayNumber(run);
    const int64_t keepDays = run.cfg.Byte(cfg::kDupeDays);
    std::string out;
    out.reserve(db.records.size() * kDupeRecordSize);
    for (const DupeRecord& r : db.records) {
      const int64_t age = today - DayOf(r.stamp);
      // With keepDays 30 a key aged 29 days stays and one aged 30 goes; with 0 even today's keys
      // go. A negative age is a stamp in the future.
      if (age >= 0 && age >= keepDays) continue;
      uint8_t b[kDupeRecordSize];
      r.Encode(b);
      out.append(reinterpret_cast<const char*>(b), sizeof b);
    }
    ok = WriteDatabaseFile(run, db.path, out);
  }
  // Runs after a failed write too, so the added keys are then gone from memory.
  db = DupeDatabase{};
  return ok;
}

}  // namespace olvex
