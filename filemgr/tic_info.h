// TicInfo: what a TIC control file says about one file. Filled by the TIC reader from a
// received TIC or a hatch-information file, by the auto-hatch scan and by the hatch dialog;
// read by the sending of files to area nodes, which writes the outgoing TIC files from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/types.h"

namespace olvex {

// Capacities of the text fields, as a reader cuts them.
constexpr size_t kTicAreaCapacity = 20;
constexpr size_t kTicFileCapacity = 128;
constexpr size_t kTicCrcCapacity = 28;
constexpr size_t kTicDescCapacity = 255;
constexpr size_t kTicReleaseCapacity = 80;
constexpr size_t kTicReplacesCapacity = 12;
constexpr size_t kTicDateCapacity = 80;
constexpr size_t kTicPwCapacity = 20;

struct TicInfo {
  std::string area;      // areatag, upper case
  std::string file;      // file name, upper case
  NetAddress origin;     // system that hatched the file; all zero when absent
  NetAddress source;     // all zero when absent
  NetAddress from;       // system the TIC came from
  std::string crc;       // CRC-32 of the file in hexadecimal, upper case
  std::string desc;
  std::string release;
  std::string replaces;  // name of the file this one replaces
  std::string date;
  int32_t size = 0;      // 0 when absent
  std::string pw;        // password, upper case
};

}  // namespace olvex
