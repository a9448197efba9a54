// Directory stamps: a caller that must not list a directory of thousands of entries for
// every file it adds tells from the stamp whether anything changed since it last looked.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/files.h"
#include "platform/name_sets.h"
#include "platform/paths.h"

namespace olvex {

namespace {

bool StampOf(const struct stat& st, DirectoryStamp& out) {
  if (!S_ISDIR(st.st_mode)) return false;
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  out.size = static_cast<int64_t>(st.st_size);
  out.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

}  // namespace

bool GetDirectoryStamp(std::string_view path, DirectoryStamp& out) {
  struct stat st;
  return (path.empty() ? stat(".", &st) == 0 : names::StatFor(path, st, true)) && StampOf(st, out);
}

bool GetHostDirectoryStamp(const std::string& host, DirectoryStamp& out) {
  struct stat st;
  return stat(host.empty() ? "." : host.c_str(), &st) == 0 && StampOf(st, out);
}

bool StampTrusted(const DirectoryStamp& known, int64_t takenNs, const DirectoryStamp& now, int64_t nowNs) {
  if (!(known == now)) return false;
  const int64_t changed = std::max(now.modifiedNs, now.changedNs);
  return takenNs - changed >= kStampSettleNs || nowNs - changed < kStampSettleNs;
}

int64_t RealTimeNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace olvex
