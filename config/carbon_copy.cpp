// The carbon-copy file "OLVEX.CC".
#include "config/carbon_copy.h"

#include <algorithm>

#include "config/bytes.h"
#include "config/files.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace olvex {
namespace {

using namespace cc;
// Translates carbon-copy records between file bytes and fields, and loads a whole file of them.
// ReadCarbonCopies fetches the bytes, DecodeCarbonCopies cuts them into records and
// DecodeCarbonCopy reads one; the two encoders go the other way. The assertion ties the field
// offsets to the record size: 173 + 1 + 128 = 302.
static_assert(kType + 1 + 128 == kCarbonCopyRecordSize);

constexpr size_t kFileBytes = kCarbonCopyRecordSize * kCarbonCopyCount;

}  // namespace

std::optional<CarbonCopyRecord> DecodeCarbonCopy(std::span<const uint8_t> bytes) {
  if (bytes.size() < kCarbonCopyRecordSize) return std::nullopt;
  ByteReader in(bytes.first(kCarbonCopyRecordSize));
  CarbonCopyRecord r;
  r.toName = in.Counted(36);
  r.subject = in.Counted(50);
  // The two texts end at 37 + 51 = 88, so the gap up to 98 has to be jumped. From the board on the
  // fields adjoin, and the order of the reads alone determines their offsets.
  in.Seek(kBoard);
  r.board = in.U16();
  r.address = ReadAddress(in);
  r.originLine = in.U8();
  r.originAddress = in.U8();
  r.bannerFile = in.Counted(60);
  r.attributes = in.U16();
  r.type = in.U8();
  std::copy_n(bytes.begin(), kCarbonCopyRecordSize, r.raw.begin());
  return r;
}

std::array<uint8_t, kCarbonCopyRecordSize> EncodeCarbonCopy(const CarbonCopyRecord& r) {
  std::array<uint8_t, kCarbonCopyRecordSize> b = r.raw;
  EncodeCounted(&b[kToName], 36, r.toName);
  EncodeCounted(&b[kSubject], 50, r.subject);
  EncodeFixed16(&b[kBoard], r.board);
  EncodeAddress(&b[kAddress], r.address);
  b[kOriginLine] = r.originLine;
  b[kOriginAddress] = r.originAddress;
  EncodeCounted(&b[kBanner], 60, r.bannerFile);
  EncodeFixed16(&b[kAttributes], r.attributes);
  b[kType] = r.type;
  return b;
}

std::string EncodeCarbonCopyFile(const std::vector<CarbonCopyRecord>& records) {
  std::string out;
  for (size_t k = 0; k < kCarbonCopyCount; ++k) {
    // Exactly twenty records come out, 6040 bytes: missing ones are filled with empty definitions
    // and surplus ones dropped.
    const auto bytes = EncodeCarbonCopy(k < records.size() ? records[k] : CarbonCopyRecord{});
    out.append(bytes.begin(), bytes.end());
  }
  return out;
}

std::vector<CarbonCopyRecord> DecodeCarbonCopies(std::span<const uint8_t> file) {
  std::vector<CarbonCopyRecord> records;
  for (size_t at = 0; records.size() < kCarbonCopyCount && at < file.size();
       at += kCarbonCopyRecordSize) {
    // A partial record at the end stops the loop. Of 700 bytes the records at 0 and 302 are kept,
    // and the 96 bytes left at 604 are not.
    std::optional<CarbonCopyRecord> r = DecodeCarbonCopy(file.subspan(at));
    if (!r) break;
    records.push_back(std::move(*r));
  }
  return records;
}

std::string CarbonCopyFileName(const ConfigRun& run) {
  // The directory and the name are joined as they are, so configDir must already end in a
  // separator.
  const std::string name =
      FileExists(kCarbonCopyFileName) ? kCarbonCopyFileName : run.configDir + kCarbonCopyFileName;
  return FullPath(name);
}

bool ReadCarbonCopies(const std::string& name, std::vector<CarbonCopyRecord>& out) {
  out.clear();
  File file;
  if (!file.Open(name, File::kRead)) return false;
  std::vector<uint8_t> bytes(kFileBytes);
  const int64_t n = file.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (n < 0) return false;
  // Shrunk to what was really read; otherwise the zeros left in the buffer would decode as empty
  // records of a short file.
  bytes.resize(static_cast<size_t>(n));
  out = DecodeCarbonCopies(bytes);
  return true;
}

}  // namespace olvex
