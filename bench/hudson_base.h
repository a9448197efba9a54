// Hudson bases for the benchmarks: an empty one, and one as a BBS leaves it for the scans
// (addressees from a pool of 2000 names, boards 1..200 at random, one text block per message).
#pragma once
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/table_bytes.h"

namespace olvex::bench {

using test::Put16;

// An empty Hudson base in dir: MSGINFO.BBS of zeros and four empty files.
inline void WriteEmptyHudson(const std::string& dir) {
  std::ofstream(dir + "/MSGINFO.BBS", std::ios::binary) << std::string(406, '\0');
  for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
    std::ofstream(dir + "/" + f, std::ios::binary | std::ios::trunc);
}

inline void BuildBase(const std::string& dir, int count) {
  std::mt19937 rng(4711);
  std::vector<std::string> pool;
  for (int i = 0; i < 2000; ++i) {
    std::string name = "User";
    name += static_cast<char>('A' + i % 26);
    name += " Number " + std::to_string(i);
    pool.push_back(name);
  }
  std::string info(406, '\0'), idx, to, hdr, txt;
  for (int k = 0; k < count; ++k) {
    const unsigned board = 1 + rng() % 200;
    const std::string& name = pool[rng() % pool.size()];
    std::string i(3, '\0'), t(36, '\0'), h(187, '\0'), b(256, '\0');
    Put16(i, 0, static_cast<unsigned>(k + 1));
    i[2] = static_cast<char>(board);
    t[0] = static_cast<char>(name.size());
    t.replace(1, name.size(), name);
    Put16(h, 0, static_cast<unsigned>(k + 1));
    Put16(h, 8, static_cast<unsigned>(k));
    Put16(h, 10, 1);
    h[26] = static_cast<char>(board);
    h.replace(42, 36, t);
    b[0] = 5;
    b.replace(1, 5, "text\r");
    idx += i;
    to += t;
    hdr += h;
    txt += b;
  }
  Put16(info, 0, 1);
  Put16(info, 2, static_cast<unsigned>(count));
  Put16(info, 4, static_cast<unsigned>(count));
  auto write = [&](const char* n, const std::string& bytes) {
    std::ofstream(dir + n, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  write("MSGINFO.BBS", info);
  write("MSGIDX.BBS", idx);
  write("MSGTOIDX.BBS", to);
  write("MSGHDR.BBS", hdr);
  write("MSGTXT.BBS", txt);
}

}  // namespace olvex::bench
