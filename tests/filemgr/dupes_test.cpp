// The duplicate database: keys computed by a bitwise CRC of the test's own, the age rule on
// hand-made OLVEX.DUP files, SDUP, damaged files and failed saves.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "databases/dupes.h"
#include "filemgr_fixture.h"

namespace olvex::test {
namespace {

namespace fs = std::filesystem;

// The reflected CRC-32 register update, one bit at a time, no inversion.
uint32_t BitwiseUpdate(uint32_t reg, const std::string& bytes) {
  // Taking the bytes as unsigned char keeps values above 127 from being sign-extended into the
  // upper bits of reg.
  for (unsigned char c : bytes) {
    reg ^= c;
    // The mask 0u - (reg & 1) is all ones when the bit shifted out is 1 and zero otherwise, so the
    // polynomial goes in only for a 1 bit, without a branch.
    for (int i = 0; i < 8; ++i) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
  }
  return reg;
}
// Starts from all ones and inverts at the end, so the empty string gives 0. The tests continue a
// key from this inverted value, and the key itself is not inverted again.
uint32_t StandardCrc(const std::string& bytes) { return ~BitwiseUpdate(0xFFFFFFFFu, bytes); }

// Lays out one 8-byte record: the key at offset 0, the packed time stamp at offset 4.
std::string Dupe(uint32_t key, uint32_t stamp) {
  std::string s(8, '\0');
  Put32(s, 0, key);
  Put32(s, 4, stamp);
  return s;
}

class DupeTest : public FileManagerTest {
 protected:
  std::string DupFile() const { return Cfg("OLVEX.DUP"); }
  // Reads the raw bytes instead of calling LoadDupeDatabase, so a save is checked without the
  // loader. Keys come back in file order, and a tail shorter than 8 bytes is left out.
  std::vector<uint32_t> KeysOnDisk() const {
    const std::string b = ReadBytes(DupFile());
    std::vector<uint32_t> keys;
    for (size_t i = 0; i + 8 <= b.size(); i += 8) keys.push_back(Get32(b, i));
    return keys;
  }
};

TEST_F(DupeTest, KeyIsTheFileCrcContinuedOverTheMagicOrAreaText) {
  const std::string contents = "The same contents, sent twice.\r\n";
  WriteBytes(tmp / "work/NODELIST.123", contents);
  DupeDatabase db;
  EXPECT_EQ(LoadDupeDatabase(run, db), ENOENT);  // no file yet

  const DupeCheckResult magic = DupeCheck(db, tmp / "work/NODELIST.123", MagicDupeText("NODELIST"));
  EXPECT_EQ(magic.crc, StandardCrc(contents));
  // The texts are prefixed "MGR:" for a magic and "TCK:" for an area, which keeps a magic and an
  // area of the same name apart.
  EXPECT_EQ(magic.key, BitwiseUpdate(StandardCrc(contents), "MGR:NODELIST"));
  EXPECT_FALSE(magic.duplicate);
  const DupeCheckResult other = DupeCheck(db, tmp / "work/NODELIST.123", MagicDupeText("NODEDIFF"));
  const DupeCheckResult area = DupeCheck(db, tmp / "work/NODELIST.123", AreaDupeText("NODELIST"));
  EXPECT_EQ(area.key, BitwiseUpdate(StandardCrc(contents), "TCK:NODELIST"));
  EXPECT_NE(magic.key, other.key);
  EXPECT_NE(magic.key, area.key);

  // Processed for one magic, the file is a duplicate there and nowhere else.
  AddDupeKey(run, db, magic.key);
  // The added key counts at once in the loaded database; no save comes between.
  EXPECT_TRUE(DupeCheck(db, tmp / "work/NODELIST.123", MagicDupeText("NODELIST")).duplicate);
  EXPECT_FALSE(DupeCheck(db, tmp / "work/NODELIST.123", MagicDupeText("NODEDIFF")).duplicate);
  EXPECT_FALSE(DupeCheck(db, tmp / "work/NODELIST.123", AreaDupeText("NODELIST")).duplicate);

  // A file that is not there leaves the CRC at all ones, while the CRC of empty contents would be
  // 0. The key is still continued from that value.
  const DupeCheckResult missing = DupeCheck(db, tmp / "work/GONE.ZIP", AreaDupeText("X"));
  EXPECT_EQ(missing.crc, 0xFFFFFFFFu);
  EXPECT_EQ(missing.key, BitwiseUpdate(0xFFFFFFFFu, "TCK:X"));
}

TEST(DupeIndexTest, HoldsEveryKeyThroughGrowthAndKnowsNoOther) {
  DupeIndex index;
  // 0 is a valid key, so an empty index must not take a free slot for a stored 0.
  EXPECT_FALSE(index.Contains(0));
  EXPECT_FALSE(index.Contains(5));
  // Keys that differ only in their high bits, 0 among them, inserted without a reserve so
  // the table grows many times; each twice.
  std::vector<uint32_t> keys;
  // The largest key is 4999 << 19 = 2620915712, still below 2^32, so no two keys coincide. Their
  // low 19 bits are all zero, which crowds a table that picks slots by the low bits alone.
  for (uint32_t i = 0; i < 5000; ++i) keys.push_back(i << 19);
  // The second pass inserts only keys already held, so Size() must stay at 5000.
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t k : keys) index.Insert(k);
  EXPECT_EQ(index.Size(), keys.size());
  for (uint32_t k : keys) ASSERT_TRUE(index.Contains(k)) << k;
  // Adding 1 sets a low bit that is clear in all stored keys, so none of these can be present.
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_FALSE(index.Contains((i << 19) + 1)) << i;
}

TEST_F(DupeTest, SaveKeepsKeysYoungerThanTheDaysToKeep) {
  struct Case {
    uint8_t days;
    std::vector<uint32_t> kept;
  };
  // Keys 1..6 stamped today, 29 days ago, 30 days ago, 31 days ago, tomorrow, yesterday at
  // 23:00 (one whole day by the date, though less than 24 hours ago); then key 7 added now.
  const std::string file = Dupe(1, DaysAgo(0, 0)) + Dupe(2, DaysAgo(29, 23)) + Dupe(3, DaysAgo(30)) +
                           Dupe(4, DaysAgo(31)) + Dupe(5, DaysAgo(-1)) + Dupe(6, DaysAgo(1, 23));
  // A key is kept while its age in whole days is less than the days to keep. With 30, key 2 (29
  // days) stays and key 3 (30 days) goes; with 1, key 6 goes. With 0, even key 7, added today, is
  // dropped, and only key 5 stays, since tomorrow's stamp gives an age of -1.
  for (const Case& c : {Case{30, {1, 2, 5, 6, 7}}, Case{1, {1, 5, 7}}, Case{0, {5}}}) {
    SCOPED_TRACE(static_cast<int>(c.days));
    run.cfg.SetByte(cfg::kDupeDays, c.days);
    // The save in the previous round replaced the file, so each case starts by writing it again.
    WriteBytes(DupFile(), file);
    DupeDatabase db;
    EXPECT_EQ(LoadDupeDatabase(run, db), 0);
    ASSERT_EQ(db.records.size(), 6u);
    // Age is applied at the save, not at the load: key 4, 31 days old, is still a duplicate here.
    for (uint32_t key = 1; key <= 6; ++key) EXPECT_TRUE(IsDuplicate(db, key)) << key;
    AddDupeKey(run, db, 7);
    // The upper 16 bits of a packed DOS time are the date, so the time of day is left out of the
    // comparison.
    EXPECT_EQ(db.records.back().stamp >> 16, PackDosTime(kNow) >> 16) << "stamped today";
    ASSERT_TRUE(SaveDupeDatabase(run, db));
    EXPECT_EQ(KeysOnDisk(), c.kept);
    EXPECT_TRUE(db.records.empty()) << "a save frees";
  }
}

TEST_F(DupeTest, WithSdupNothingIsReadOrWrittenAndNothingIsADuplicate) {
  WriteBytes(tmp / "work/FILE.ZIP", "contents");
  // The file on disk holds exactly the key that the check below computes, so it would be a
  // duplicate if the file were read.
  const uint32_t key = BitwiseUpdate(StandardCrc("contents"), "TCK:AREA");
  const std::string file = Dupe(key, DaysAgo(1));
  WriteBytes(DupFile(), file);
  run.opts.runSet.Add(kMemNoDupes);
  // Debug mode is what brings out the Reading and Writing lines, so an empty screen below shows
  // that neither step ran.
  run.opts.runSet.Add(kMemDebug);

  DupeDatabase db;
  EXPECT_EQ(LoadDupeDatabase(run, db), 0);
  const DupeCheckResult c = DupeCheck(db, tmp / "work/FILE.ZIP", AreaDupeText("AREA"));
  EXPECT_EQ(c.key, key) << "the key and CRC are still computed";
  EXPECT_FALSE(c.duplicate);
  AddDupeKey(run, db, key);
  EXPECT_FALSE(DupeCheck(db, tmp / "work/FILE.ZIP", AreaDupeText("AREA")).duplicate) << "forgotten";
  EXPECT_TRUE(SaveDupeDatabase(run, db));
  EXPECT_EQ(ReadBytes(DupFile()), file);
  EXPECT_EQ(screen.str(), "") << "no Reading or Writing line";

  // Without a file the load still gives 0, not ENOENT, because it does not look for one, and the
  // save creates none.
  fs::remove(DupFile());
  EXPECT_EQ(LoadDupeDatabase(run, db), 0);
  SaveDupeDatabase(run, db);
  EXPECT_FALSE(fs::exists(DupFile()));
}

TEST_F(DupeTest, MissingFileIsEmptyAndTheFirstSaveCreatesIt) {
  run.opts.runSet.Add(kMemDebug);
  DupeDatabase db;
  EXPECT_EQ(LoadDupeDatabase(run, db), ENOENT);  // no file yet
  EXPECT_TRUE(db.records.empty());
  AddDupeKey(run, db, 0xCAFE);
  ASSERT_TRUE(SaveDupeDatabase(run, db));
  EXPECT_EQ(KeysOnDisk(), std::vector<uint32_t>{0xCAFE});
  // The Reading line appears even though there is no file to read.
  EXPECT_EQ(screen.str(), "* Reading duplicate database from: " + DupFile() + "\n" +
                              "* Writing duplicate database to: " + DupFile() + "\n");
}

TEST_F(DupeTest, ARecordCutShortIsReportedAndDropped) {
  // The explicit length 3 is needed because the literal holds zero bytes, at which a plain
  // conversion would stop. The file is 8 + 8 + 3 = 19 bytes.
  WriteBytes(DupFile(), Dupe(1, DaysAgo(0)) + Dupe(2, DaysAgo(0)) + std::string("\x03\x00\x00", 3));
  DupeDatabase db;
  // A cut tail is no load error: the result is 0 and the two whole records are usable.
  EXPECT_EQ(LoadDupeDatabase(run, db), 0);
  EXPECT_EQ(db.records.size(), 2u);
  EXPECT_FALSE(IsDuplicate(db, 3));
  const std::string line = DupFile() + " ends in a record cut short (3 bytes); it is dropped";
  EXPECT_NE(screen.str().find(line), std::string::npos) << screen.str();
  EXPECT_NE(Log().find(line), std::string::npos);
}

TEST_F(DupeTest, ASaveThatFailsHalfWayLeavesTheOldFileWhole) {
  // The old file is 400 * 8 = 3200 bytes and fits under the limit of 4096; the new one would need
  // 1000 * 8 = 8000, so the write breaks off part way.
  std::string file;
  for (uint32_t k = 0; k < 400; ++k) file += Dupe(k, DaysAgo(0));
  WriteBytes(DupFile(), file);
  DupeDatabase db;
  EXPECT_EQ(LoadDupeDatabase(run, db), 0);
  for (uint32_t k = 400; k < 1000; ++k) AddDupeKey(run, db, k);
  EXPECT_FALSE(WithFileSizeLimit(4096, [&] { return SaveDupeDatabase(run, db); }));
  EXPECT_EQ(ReadBytes(DupFile()), file);
  // The configuration directory may hold OLVEX.DUP alone; a temporary file left by the failed save
  // would make the count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "cfg"), fs::directory_iterator()), 1)
      << "no temporary left";
  EXPECT_NE(screen.str().find("Could not write " + DupFile()), std::string::npos);
}

}  // namespace
}  // namespace olvex::test
