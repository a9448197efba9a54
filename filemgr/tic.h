// TIC files: the control file that travels with a file between systems, and the hatch
// information file, which is written in the same line format.
//
//   TicInfo tic;
//   if (!ReadTic(path, tic)) ...;             // the file could not be opened
//   if (!IsSafeTicName(tic.file)) ...;       // a name from outside is a plain name
//
// A line is a keyword (its whole first word, any letter case) and a value (the rest of the
// line, blanks trimmed). Lines of other keywords (Path, Seenby, Created, Areadesc, LDesc ...)
// are skipped; a keyword that occurs twice keeps the last value. Lines end in CR LF, LF or
// CR; a line is read up to 255 characters.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/types.h"

namespace olvex {

struct TicInfo {
  std::string area;      // 20, upper case
  std::string file;      // 128, upper case
  NetAddress origin;     // system that hatched the file; all zero when absent
  NetAddress source;     // all zero when absent
  NetAddress from;       // system the TIC came from
  std::string crc;       // 28, hexadecimal, upper case
  std::string desc;      // 255
  std::string release;   // 80
  std::string replaces;  // 128: the name of the file this one replaces
  std::string date;      // 80
  int32_t size = 0;      // 0 when absent
  std::string pw;        // 20, upper case
};

// Capacities of the fields.
constexpr size_t kTicAreaCapacity = 20;
constexpr size_t kTicFileCapacity = 128;
constexpr size_t kTicCrcCapacity = 28;
constexpr size_t kTicDescCapacity = 255;
constexpr size_t kTicReleaseCapacity = 80;
constexpr size_t kTicDateCapacity = 80;
constexpr size_t kTicPwCapacity = 20;
constexpr size_t kTicLineCapacity = 255;

// Reads the TIC text into tic (cleared first).
void ParseTic(std::span<const uint8_t> bytes, TicInfo& tic);
// Reads a TIC file; false (tic cleared) when it cannot be opened.
bool ReadTic(const std::string& path, TicInfo& tic);

// A file name that came from another system and may be used in the inbound directory or an
// area's destination: a plain name (no separator, no drive letter) holding no ".." and no
// control character.
bool IsSafeTicName(std::string_view name);

// A name that programs of the node pick up by its extension: a TIC or ZIC, a mail packet
// (.PKT) or a mail bundle (.MO? .TU? .WE? .TH? .FR? .SA? .SU?). A TIC's File that names one
// would publish another link's TIC or somebody's mail.
bool IsControlOrMailName(std::string_view name);
bool IsTicName(std::string_view name);  // .TIC

}  // namespace olvex
