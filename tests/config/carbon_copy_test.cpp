// The carbon-copy file: record codec, a file cut short or too long, where the file is found.
#include <gtest/gtest.h>

#include "config/bytes.h"
#include "config/carbon_copy.h"
#include "config/run.h"
#include "support/carbon_copy_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {
namespace {

// Checks the codec of the 302-byte carbon-copy record, the reading of whole files, and the search
// for the file. Input bytes come from separate helpers that lay out a CcDefinition, so the decoder
// is not tested against its own encoder. Decoded records are compared field by field and encoded
// again, and the file tests tell records apart by their To Name.
CcDefinition Named(const std::string& name) {
  CcDefinition d;
  d.toName = name;
  return d;
}

TEST(CarbonCopyRecord, DecodesEveryFieldAndEncodesTheBytesAsFound) {
  CcDefinition d;
  d.toName = "Jane Doe";
  d.subject = "Copy of the news";
  d.board = 40000;  // a word: above the signed range
  d.address = {2, 280, 7, 3};
  d.originLine = 4;
  d.originAddress = 2;
  d.banner = "C:\\OLVEX\\BANNER.TXT";
  d.attributes = (1 << 1) | (1 << 3) | (1 << 11);
  d.type = 2;
  // The three stray bytes planted below lie in no decoded field. They must still come back from
  // EncodeCarbonCopy, so a record has to keep its original bytes and not just the values read from
  // them.
  std::string bytes = CcRecordBytes(d);
  bytes[5 + 9] = 'x';   // beyond the To Name's length
  bytes[90] = '\x11';   // in the unused bytes after the subject
  bytes[301] = '\x22';  // the last unused byte

  ASSERT_TRUE(DecodeCarbonCopy(AsBytes(bytes)));
  CarbonCopyRecord r = *DecodeCarbonCopy(AsBytes(bytes));
  EXPECT_EQ(r.toName, "Jane Doe");
  EXPECT_EQ(r.subject, "Copy of the news");
  EXPECT_EQ(r.board, 40000);
  EXPECT_EQ(r.address, (NetAddress{2, 280, 7, 3}));
  EXPECT_EQ(r.originLine, 4);
  EXPECT_EQ(r.originAddress, 2);
  EXPECT_EQ(r.bannerFile, "C:\\OLVEX\\BANNER.TXT");
  EXPECT_EQ(r.attributes, kCcCrash | kCcPrivate | kCcKill);
  EXPECT_EQ(r.type, kCcNetmail);

  const auto encoded = EncodeCarbonCopy(r);
  EXPECT_EQ(std::string(encoded.begin(), encoded.end()), bytes);

  // Changed fields land at their offsets; a text too long for its field is cut.
  r.toName = std::string(40, 'N');
  r.board = 9;
  r.type = kCcEchomail;
  const auto changed = EncodeCarbonCopy(r);
  std::string want = bytes;
  // The 40 letters are cut to 36, which also overwrites the stray x at offset 14. The other two
  // stray bytes stay as they were.
  want[0] = 36;
  want.replace(1, 36, std::string(36, 'N'));
  Put16(want, 98, 9);
  want[173] = 1;
  EXPECT_EQ(std::string(changed.begin(), changed.end()), want);
}

// The length bytes at 0, 37 and 110 claim 255 characters, but the fields hold 36, 50 and 60. A
// record one byte short is refused altogether.
TEST(CarbonCopyRecord, LengthBytesBeyondTheirFieldAreHeldToIt) {
  std::string bytes(302, 'A');
  bytes[0] = '\xFF';
  bytes[37] = '\xFF';
  bytes[110] = '\xFF';
  const std::optional<CarbonCopyRecord> r = DecodeCarbonCopy(AsBytes(bytes));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->toName, std::string(36, 'A'));
  EXPECT_EQ(r->subject, std::string(50, 'A'));
  EXPECT_EQ(r->bannerFile, std::string(60, 'A'));
  EXPECT_FALSE(DecodeCarbonCopy(AsBytes(bytes.substr(0, 301))));
}

TEST(CarbonCopyFile, KeepsWholeRecordsAndReadsNoMoreThanTwenty) {
  struct Case {
    size_t bytes;
    size_t records;
  } cases[] = {{0, 0}, {301, 0}, {302, 1}, {2 * 302 + 150, 2}, {20 * 302, 20}, {23 * 302 + 7, 20}};
  for (const Case& c : cases) {
    std::string file;
    // Builds whole records until the size is reached, then resize cuts the last one: for 754 bytes
    // three are built and the third keeps 150 bytes, which leaves 2 to decode.
    for (size_t i = 0; file.size() < c.bytes; ++i) {
      file += CcRecordBytes(Named("Name " + std::to_string(i + 1)));
    }
    file.resize(c.bytes);
    const std::vector<CarbonCopyRecord> records = DecodeCarbonCopies(AsBytes(file));
    ASSERT_EQ(records.size(), c.records) << c.bytes;
    if (!records.empty()) {
      EXPECT_EQ(records.back().toName, "Name " + std::to_string(c.records));
    }
  }
}

TEST(CarbonCopyFile, CurrentDirectoryBeforeTheConfigurationDirectory) {
  TempDir cwd, config;
  ConfigRun run;
  run.configDir = config.path() + "/";
  ScopedCwd in(cwd.path());
  EXPECT_EQ(CarbonCopyFileName(run), config.path() + "/OLVEX.CC");  // neither: where it goes
  WriteBytes(config / "OLVEX.CC", CcFileBytes({{1, Named("In config")}}));
  EXPECT_EQ(CarbonCopyFileName(run), config.path() + "/OLVEX.CC");
  // The copy in the configuration directory is still there, so this shows which directory wins.
  WriteBytes(cwd / "olvex.cc", CcFileBytes({{1, Named("In cwd")}}));
  const std::string name = CarbonCopyFileName(run);
  EXPECT_EQ(name, cwd.path() + "/OLVEX.CC");  // a full path; found whatever its case

  std::vector<CarbonCopyRecord> records;
  ASSERT_TRUE(ReadCarbonCopies(name, records));
  ASSERT_EQ(records.size(), 20u);
  EXPECT_EQ(records[0].toName, "In cwd");
  EXPECT_FALSE(ReadCarbonCopies(cwd / "MISSING.CC", records));
  // The twenty records of the successful read before must be gone after a failed one.
  EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace olvex::test
