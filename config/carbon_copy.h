// The carbon-copy file "OLVEX.CC": twenty numbered carbon-copy definitions of 302 bytes,
// record k at offset (k - 1) * 302, no header. The processor reads it to copy messages; the
// setup program edits it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/run.h"
#include "config/types.h"

namespace olvex {

inline constexpr const char* kCarbonCopyFileName = "OLVEX.CC";
constexpr size_t kCarbonCopyRecordSize = 302;
constexpr int kCarbonCopyCount = 20;

// Offsets of the fields in a record; 88..97 and 174..301 are unused.
namespace cc {
constexpr size_t kToName = 0, kSubject = 37, kBoard = 98, kAddress = 100, kOriginLine = 108,
                 kOriginAddress = 109, kBanner = 110, kAttributes = 171, kType = 173;
}  // namespace cc

// Message Type.
enum CarbonCopyType : uint8_t { kCcLocal = 0, kCcEchomail = 1, kCcNetmail = 2 };

// Bits of Message Atributes (as the attribute flags of RecipientText).
enum CarbonCopyAttribute : uint16_t {
  kCcCrash = 1u << 1,
  kCcHold = 1u << 2,
  kCcPrivate = 1u << 3,
  kCcDirect = 1u << 4,
  kCcImmediate = 1u << 5,
  kCcKill = 1u << 11,
};

// One definition. raw holds the bytes as they were read, so that the unused bytes and the
// bytes beyond each text's length are written back as found; an all-zero record is an
// empty definition.
struct CarbonCopyRecord {
  std::string toName;       // 36
  std::string subject;      // 50
  uint16_t board = 0;
  NetAddress address;       // destination of a netmail copy
  uint8_t originLine = 0;   // 1..20: origin line of an echomail copy
  uint8_t originAddress = 0;  // 0: the closest own address, 1..10: address entry
  std::string bannerFile;   // 60
  uint16_t attributes = 0;
  uint8_t type = kCcLocal;
  std::array<uint8_t, kCarbonCopyRecordSize> raw{};
};

// The record in the first 302 bytes; nothing when fewer are given.
std::optional<CarbonCopyRecord> DecodeCarbonCopy(std::span<const uint8_t> bytes);
// The 302 bytes of a record: its raw bytes with the fields written over them.
std::array<uint8_t, kCarbonCopyRecordSize> EncodeCarbonCopy(const CarbonCopyRecord& record);

// The bytes of a whole carbon-copy file: the twenty records, those past the end of
// records empty.
std::string EncodeCarbonCopyFile(const std::vector<CarbonCopyRecord>& records);

// The records wholly present in the bytes of a carbon-copy file, at most 20: a file cut
// short holds fewer, and what follows the twentieth record is not read.
std::vector<CarbonCopyRecord> DecodeCarbonCopies(std::span<const uint8_t> file);

// "OLVEX.CC" in the current directory when it exists there, otherwise in the configuration
// directory; expanded to a full path.
std::string CarbonCopyFileName(const ConfigRun& run);

// Reads the records of the carbon-copy file at name (only its first 20 records' bytes);
// false when the file cannot be opened or read.
bool ReadCarbonCopies(const std::string& name, std::vector<CarbonCopyRecord>& out);

}  // namespace olvex
