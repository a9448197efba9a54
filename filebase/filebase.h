// The BBS's file base: FILES.BBS text lists (type 1), the Ezycom file base (type 2) and the
// RemoteAccess 2.00 file base (type 3); type 0 means none. Scanning an area for new files,
// looking up, inserting and removing descriptions, and the FILES.BBS line format.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/run.h"
#include "config/types.h"

namespace olvex {

// File base types (configuration byte 657).
enum FileBaseKind : int {
  kFileBaseNone = 0,
  kFileBaseFilesBbs = 1,
  kFileBaseEzycom = 2,
  kFileBaseRa = 3,
};

// ---- Ezycom file record (110 bytes) -----------------------------------------------------
constexpr size_t kEzycomFileRecordSize = 110;
constexpr uint8_t kEzycomDeleted = 0x20;  // flags bit 5

struct EzycomFileRecord : RawRecord<EzycomFileRecord, kEzycomFileRecordSize> {
  std::string Name() const { return DecodeCounted(&raw[0], 12); }
  void SetName(std::string_view s) { EncodeCounted(&raw[0], 12, s); }
  std::string Description() const { return DecodeCounted(&raw[13], 50); }
  void SetDescription(std::string_view s) { EncodeCounted(&raw[13], 50, s); }
  int32_t Size() const { return DecodeSigned32(&raw[64]); }
  void SetSize(int32_t v) { EncodeFixed32(&raw[64], static_cast<uint32_t>(v)); }
  uint16_t DateWord() const { return DecodeFixed16(&raw[68]); }  // Ezycom date word
  void SetDateWord(uint16_t v) { EncodeFixed16(&raw[68], v); }
  uint8_t Flags() const { return raw[70]; }
  void SetFlags(uint8_t f) { raw[70] = f; }
  bool Deleted() const { return (raw[70] & kEzycomDeleted) != 0; }
  std::string Uploader() const { return DecodeCounted(&raw[72], 35); }
  void SetUploader(std::string_view s) { EncodeCounted(&raw[72], 35, s); }
};

// ---- RemoteAccess 2.00 header record (194 bytes) ------------------------------------------
constexpr size_t kRaHeaderRecordSize = 194;
constexpr uint8_t kRaDeleted = 0x01;  // attribute bit 0

struct RaHeaderRecord : RawRecord<RaHeaderRecord, kRaHeaderRecordSize> {
  std::string Name() const { return DecodeCounted(&raw[0], 12); }
  void SetName(std::string_view s) { EncodeCounted(&raw[0], 12, s); }
  int32_t Size() const { return DecodeSigned32(&raw[13]); }
  void SetSize(int32_t v) { EncodeFixed32(&raw[13], static_cast<uint32_t>(v)); }
  uint32_t Crc() const { return DecodeFixed32(&raw[17]); }
  void SetCrc(uint32_t v) { EncodeFixed32(&raw[17], v); }
  std::string Uploader() const { return DecodeCounted(&raw[21], 35); }
  void SetUploader(std::string_view s) { EncodeCounted(&raw[21], 35, s); }
  uint32_t UploadDate() const { return DecodeFixed32(&raw[57]); }
  void SetUploadDate(uint32_t v) { EncodeFixed32(&raw[57], v); }
  uint32_t FileDate() const { return DecodeFixed32(&raw[61]); }
  void SetFileDate(uint32_t v) { EncodeFixed32(&raw[61], v); }
  uint32_t LastDownload() const { return DecodeFixed32(&raw[65]); }
  void SetLastDownload(uint32_t v) { EncodeFixed32(&raw[65], v); }
  uint16_t Counter() const { return DecodeFixed16(&raw[69]); }
  void SetCounter(uint16_t v) { EncodeFixed16(&raw[69], v); }
  uint8_t Attributes() const { return raw[71]; }
  void SetAttributes(uint8_t a) { raw[71] = a; }
  bool Deleted() const { return (raw[71] & kRaDeleted) != 0; }
  std::string Password() const { return DecodeCounted(&raw[72], 15); }  // counted string at 72
  void SetPassword(std::string_view s) { EncodeCounted(&raw[72], 15, s); }
  // Keywords 0..4 at 88, 104, 120, 136, 152.
  std::string Keyword(size_t i) const { return DecodeCounted(&raw[88 + 16 * i], 15); }
  void SetKeyword(size_t i, std::string_view s) { EncodeCounted(&raw[88 + 16 * i], 15, s); }
  uint16_t Value168() const { return DecodeFixed16(&raw[168]); }
  void SetValue168(uint16_t v) { EncodeFixed16(&raw[168], v); }
  uint32_t TextOffset() const { return DecodeFixed32(&raw[170]); }
  void SetTextOffset(uint32_t v) { EncodeFixed32(&raw[170], v); }
};

// ---- RemoteAccess 2.00 index record (41 bytes) --------------------------------------------
constexpr size_t kRaIndexRecordSize = 41;

struct RaIndexRecord : RawRecord<RaIndexRecord, kRaIndexRecordSize> {
  std::string Name() const { return DecodeCounted(&raw[0], 12); }
  void SetName(std::string_view s) { EncodeCounted(&raw[0], 12, s); }
  uint32_t UploadDate() const { return DecodeFixed32(&raw[13]); }
  void SetUploadDate(uint32_t v) { EncodeFixed32(&raw[13], v); }
  uint32_t TextOffset() const { return DecodeFixed32(&raw[37]); }
  void SetTextOffset(uint32_t v) { EncodeFixed32(&raw[37], v); }
};

static_assert(sizeof(EzycomFileRecord{}.raw) == 110);
static_assert(sizeof(RaHeaderRecord{}.raw) == 194);
static_assert(sizeof(RaIndexRecord{}.raw) == 41);

// ---- file names ---------------------------------------------------------------------------
// Ezycom: file base path + "AREA" + (n div 200 + 1) + sep + "FILE" + nnn + ".BBS".
std::string EzycomAreaFileName(const ConfigRun& run, int areaNumber);
// RemoteAccess 2.00: file base path + kind + sep + "FDB" + n + "." + kind, kind being
// "HDR", "IDX" or "TXT".
std::string RaAreaFileName(const ConfigRun& run, std::string_view kind, int areaNumber);

// ---- operations ---------------------------------------------------------------------------
// "since" of a scan without date limit: the smallest signed packed time.
constexpr uint32_t kNoDateLimit = 0x80000000u;

// Files of an area newer than since (signed comparison of packed DOS times), sorted by name
// in ascending byte order (an entry with a name equal to an earlier one comes before it),
// with their descriptions. A missing path logs two warning lines and gives an empty list.
// useDirectory lists the directory even for a RemoteAccess 2.00 file base. kNoDateLimit
// as since takes every file. At most run.fileListLimit entries are kept: when more files
// are new, the oldest are dropped first.
std::vector<FileEntry> ScanArea(ConfigRun& run, const std::string& path, const std::string& listFile,
                                int areaNumber, const std::string& mask, uint32_t since,
                                bool useDirectory);

// Fills the entry's description (type 2: also size and date) from the configured file base.
void LookupDescription(ConfigRun& run, const std::string& listFile, int areaNumber, FileEntry& entry);

// The files of an area whose description contains text (compared upper-cased), in the
// order of the configured file base, at most limit of them:
// - FILES.BBS: the list's file lines (not beginning with a blank) that contain the text and
//   whose file is in path (without Add Private Files the line needs a blank after the name);
//   each with the directory's name, size and date and the whole line as description;
// - Ezycom: the records not marked deleted whose description contains it;
// - RemoteAccess 2.00: the named records not marked deleted whose keywords or long
//   description contain it (with Fast Description Search the keywords alone), each with
//   the header's name, size, file date and the long description.
// A missing list or base file, and area 0 of an Ezycom or RemoteAccess base, give nothing.
std::vector<FileEntry> SearchDescriptions(ConfigRun& run, const std::string& path,
                                          const std::string& listFile, int areaNumber,
                                          const std::string& text, size_t limit);

// FILES.BBS lists that one function changes file by file: each list is read when it is
// first touched, lines are inserted and removed in memory, and Flush writes every changed
// list once, atomically (a list rewritten for every file costs a flush to the disk each).
class ListBatch {
 public:
  ListBatch();
  ~ListBatch();
  ListBatch(const ListBatch&) = delete;
  ListBatch& operator=(const ListBatch&) = delete;
  // Writes the changed lists. A list that cannot be written stays as it was, is logged as a
  // single insert or removal would be and said with its reason (ReportWriteFailure); false
  // then.
  bool Flush(ConfigRun& run);

 private:
  friend void InsertDescription(ConfigRun&, const std::string&, const std::string&, int,
                                const FileEntry&, int, ListBatch*);
  friend void RemoveDescription(ConfigRun&, const std::string&, int, const std::string&, int,
                                ListBatch*);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Adds the entry to a file base of the given type; text7 is the %7 text (destination path).
// With a batch, a FILES.BBS line goes into the batch's copy of the list.
void InsertDescription(ConfigRun& run, const std::string& listFile, const std::string& text7,
                       int areaNumber, const FileEntry& entry, int type, ListBatch* batch = nullptr);

// Removes the file's line (type 1) or marks its record deleted (types 2 and 3).
void RemoveDescription(ConfigRun& run, const std::string& listFile, int areaNumber,
                       const std::string& fileName, int type, ListBatch* batch = nullptr);

// A file name in the 12 name columns of a list line: padded with blanks; a longer name
// (possible on Linux) whole, so that the blank after it ends it.
std::string PaddedListName(std::string_view name);

// One FILES.BBS line (without line end) from the configuration's FILES.BBS line format.
std::string FormatListLine(const ConfigRun& run, const FileEntry& entry, const std::string& text7);

}  // namespace olvex
