// The BBS's own list of file areas, read from its area files so that the editors can copy
// areas (or one area's path, number, list file and description) instead of typing them:
//
//   file base type 1  FILES.RA of RemoteAccess 1.x (126-byte records)   in $RA
//   file base type 2  FILES.EZY (54) and FILEPATH.EZY (79), in parallel  in $EZY
//   file base type 3  FILES.RA of RemoteAccess 2.00 (168-byte records)  in $RA
//
// Each area with a name becomes a FileAreaRecord: path and description (the area's name) cut
// to 57, search and new-file bits set, no group, the list file PATH + "FILES.BBS" for type 1,
// and for types 2 and 3 the area number of its record position (from 1, skipped records
// counted). A record cut short at the end of a file is no area; Ezycom pairs end with the
// shorter file. Any file that cannot be read gives no areas.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "compose/run.h"
#include "config/configuration.h"

namespace olvex {

constexpr size_t kRaFilesRecordSize = 126;     // type 1, FILES.RA
constexpr size_t kRa2FilesRecordSize = 168;    // type 3, FILES.RA
constexpr size_t kEzyFilesRecordSize = 54;     // FILES.EZY
constexpr size_t kEzyFilePathRecordSize = 79;  // FILEPATH.EZY

// Read once per visit of an editor: the first GetBbsAreaList reads, later ones return what
// was read, until the editor drops the list when it is left (Reset).
struct BbsAreaList {
  std::vector<FileAreaRecord> areas;
  bool read = false;
  void Reset() {
    areas.clear();
    read = false;
  }
};

// The areas of a FILES.RA of type 1 or 3 (any other type gives none).
std::vector<FileAreaRecord> ParseRaFileAreas(std::span<const uint8_t> filesRa, uint8_t fileBaseType);
// The areas of FILES.EZY and FILEPATH.EZY, record n of one belonging to record n of the other.
std::vector<FileAreaRecord> ParseEzycomFileAreas(std::span<const uint8_t> filesEzy,
                                                 std::span<const uint8_t> filePathEzy);

// The areas of the configuration's file base type, read from the directory of the BBS's
// environment variable (RA or EZY; unset: the current directory). Type 0 reads nothing and
// does not count as read.
const std::vector<FileAreaRecord>& GetBbsAreaList(const ComposeRun& run, BbsAreaList& list);

}  // namespace olvex
