// Reading the BBS's area files.
#include "setup/bbs_areas.h"

#include <algorithm>
#include <string>

#include "config/bytes.h"
#include "config/files.h"
#include "platform/files.h"
#include "platform/process.h"

namespace olvex {
namespace {

// Converts the BBS's fixed-size area records into FileAreaRecords and caches the result for an
// editor visit. GetBbsAreaList picks the files by file base type and hands their bytes to one of
// the two parsers. Both parsers read strings through RecordText and build each area with BbsArea.
constexpr size_t kTextCapacity = 57;  // path and description of a FileAreaRecord

// The counted string at offset of one record, at most 57 characters and never past the
// record's end.
std::string RecordText(std::span<const uint8_t> record, size_t offset) {
  // The limit leaves out the length byte at offset: a name at 0 of a 54-byte record gets at most
  // 53 characters. The offset must lie inside the record, or the unsigned subtraction wraps.
  ByteReader in(record);
  in.Seek(offset);
  return in.Counted(std::min(kTextCapacity, record.size() - offset - 1));
}

FileAreaRecord BbsArea(const std::string& name, const std::string& path, uint8_t fileBaseType,
                       size_t position) {
  FileAreaRecord area;
  area.SetPath(path);
  area.SetDescription(name);
  area.SetFlags(3);  // search requests and new files
  area.SetGroup(' ');
  if (fileBaseType == 1) area.SetListFile(DefaultListFile(path, 1));
  else area.SetAreaNumber(static_cast<int16_t>(position));
  return area;
}

}  // namespace

std::vector<FileAreaRecord> ParseRaFileAreas(std::span<const uint8_t> filesRa, uint8_t fileBaseType) {
  std::vector<FileAreaRecord> areas;
  if (fileBaseType != 1 && fileBaseType != 3) return areas;
  const size_t size = fileBaseType == 1 ? kRaFilesRecordSize : kRa2FilesRecordSize;
  const size_t nameAt = fileBaseType == 1 ? 0 : 4, pathAt = fileBaseType == 1 ? 32 : 46;
  ByteReader in(filesRa);
  // The position advances for unnamed records too: if record 2 has no name, record 3 still becomes
  // area 3.
  for (size_t position = 1; in.Remaining() >= size; ++position) {
    const std::span<const uint8_t> record = in.Bytes(size);
    const std::string name = RecordText(record, nameAt);
    if (!name.empty()) areas.push_back(BbsArea(name, RecordText(record, pathAt), fileBaseType, position));
  }
  return areas;
}

std::vector<FileAreaRecord> ParseEzycomFileAreas(std::span<const uint8_t> filesEzy,
                                                 std::span<const uint8_t> filePathEzy) {
  std::vector<FileAreaRecord> areas;
  ByteReader names(filesEzy), paths(filePathEzy);
  for (size_t position = 1;
       names.Remaining() >= kEzyFilesRecordSize && paths.Remaining() >= kEzyFilePathRecordSize; ++position) {
    // Both readers advance before the name is tested; skipping the path of an unnamed record would
    // shift all later pairs by one.
    const std::string name = RecordText(names.Bytes(kEzyFilesRecordSize), 0);
    const std::string path = RecordText(paths.Bytes(kEzyFilePathRecordSize), 0);
    if (!name.empty()) areas.push_back(BbsArea(name, path, 2, position));
  }
  return areas;
}

const std::vector<FileAreaRecord>& GetBbsAreaList(const ComposeRun& run, BbsAreaList& list) {
  if (list.read) return list.areas;
  list.areas.clear();
  const uint8_t type = run.cfg.FileBaseType();
  if (type < 1 || type > 3) return list.areas;  // no area files; asked again next time
  const std::string dir = AddBackslash(GetEnv(type == 2 ? "EZY" : "RA"));
  std::string first, second;
  if (type == 2) {
    // Both Ezycom files must be readable, as names without paths are of no use.
    if (ReadWholeFile(dir + "FILES.EZY", first) && ReadWholeFile(dir + "FILEPATH.EZY", second))
      list.areas = ParseEzycomFileAreas(AsBytes(first), AsBytes(second));
  } else if (ReadWholeFile(dir + "FILES.RA", first)) {
    list.areas = ParseRaFileAreas(AsBytes(first), type);
  }
  // Set even when reading failed, so the files are not tried again until Reset.
  list.read = true;
  return list.areas;
}

}  // namespace olvex
