// Files of the mail-service targets: an empty Hudson base laid out in the work directory,
// the headers of its messages read back, a file's bytes, the files of a folder, and a text
// cut into lines as a BBS stores them.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "msgbase/hudson.h"
#include "msgbase/lines.h"
#include "platform/files.h"

namespace olvex::fuzz {

inline std::string FileText(const std::string& path) {
  std::string bytes;
  (void)ReadWholeFile(path, bytes);  // a file that is not there reads as empty
  return bytes;
}

// An empty Hudson base in dir + "mb/", the message base path that Prepare configures.
inline void PutEmptyHudsonBase(const std::string& dir) {
  PutFile(dir + "mb/MSGINFO.BBS", std::string(406, '\0'));
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) PutFile(dir + "mb/" + name, "");
}

inline std::vector<HudsonHeader> HudsonHeaders(const std::string& base) {
  const std::string hdr = FileText(base + "MSGHDR.BBS");
  std::vector<HudsonHeader> out;
  for (size_t at = 0; at + kHudsonHeaderSize <= hdr.size(); at += kHudsonHeaderSize)
    out.push_back(HudsonHeader::Decode(AsBytes(hdr).subspan(at)).value());
  return out;
}

inline size_t RegularFileCount(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

// The lines of a text, each with its CR, as a BBS stores them.
inline LineList BbsLines(const std::string& text, bool hardReturn = false, bool expand = false) {
  LineList lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\r', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back({text.substr(start, end - start), hardReturn, expand});
    start = end;
  }
  return lines;
}

}  // namespace olvex::fuzz
