// Directory stamps: a caller that must not list a directory of thousands of entries for
// every file it adds tells from the stamp whether anything changed since it last looked.
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "platform/name_sets.h"
#include "platform/paths.h"

namespace olvex {

bool GetDirectoryStamp(std::string_view path, DirectoryStamp& out) {
  struct stat st;
  if (!(path.empty() ? stat(".", &st) == 0 : names::StatFor(path, st, true)) || !S_ISDIR(st.st_mode)) return false;
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  out.size = static_cast<int64_t>(st.st_size);
  out.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

}  // namespace olvex
