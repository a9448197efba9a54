// The stored messages of a netmail folder read back at the offsets of the stored-message
// header, apart from the system's own decoder.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/types.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace olvex::test {

struct Attach {
  uint32_t number = 0;
  std::string from, to, subject;
  NetAddress destination, origin;
  uint16_t attribute = 0;
  std::string text;
};

// Every stored message of a folder, in number order.
inline std::vector<Attach> ReadAttaches(const std::string& folder) {
  std::vector<Attach> out;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // A mailer takes N.MSG names only: a temporary that a stopped run left is not a message.
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || name.find_first_not_of("0123456789") != dot) continue;
    const std::string bytes = ReadBytes(e.path().string());
    if (bytes.size() < 190) continue;
    auto field = [&](size_t off, size_t n) {
      std::string s = bytes.substr(off, n);
      return s.substr(0, s.find('\0'));
    };
    auto word = [&](size_t off) { return static_cast<int16_t>(Get16(bytes, off)); };
    Attach a;
    a.number = static_cast<uint32_t>(std::stoul(name));
    a.from = field(0, 36);
    a.to = field(36, 36);
    a.subject = field(72, 72);
    a.destination = {word(176), word(174), word(166), word(180)};
    a.origin = {word(178), word(172), word(168), word(182)};
    a.attribute = Get16(bytes, 186);
    a.text = bytes.substr(190);
    out.push_back(a);
  }
  std::sort(out.begin(), out.end(), [](const Attach& x, const Attach& y) { return x.number < y.number; });
  return out;
}

}  // namespace olvex::test
