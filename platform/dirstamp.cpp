// Directory stamps, and exclusive creation of new files in large directories: both serve
// callers that must not list a directory of thousands of entries for every file they add.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"

namespace olvex {
namespace {

// Case variants of a name are probed one by one up to this many letters; a longer name is
// looked for by listing the directory.
constexpr int kProbedLetters = 10;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool CaseVariantExists(const std::string& dir, const std::string& name) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i)
    if (IsLetter(name[i])) letters.push_back(i);
  if (letters.size() > kProbedLetters) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        found = true;
        break;
      }
    }
    closedir(d);
    return found;
  }
  std::string variant = name;
  for (uint32_t mask = 0; mask < (1u << letters.size()); ++mask) {
    for (size_t k = 0; k < letters.size(); ++k) {
      const char c = name[letters[k]];
      const char lower = static_cast<char>(c | 0x20), upper = static_cast<char>(c & ~0x20);
      variant[letters[k]] = (mask >> k) & 1 ? upper : lower;
    }
    if (Exists(dir + variant)) return true;
  }
  return false;
}

}  // namespace

bool GetDirectoryStamp(std::string_view path, DirectoryStamp& out) {
  const std::string host = path.empty() ? std::string(".") : HostPath(path);
  struct stat st;
  if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  out.size = static_cast<int64_t>(st.st_size);
  out.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

NewFileResult WriteNewFile(std::string_view dir, std::string_view name, std::string_view bytes) {
  const std::string plain(name);
  if (!IsPlainName(plain)) return NewFileResult::kFailed;
  std::string host = dir.empty() ? std::string(".") : HostPath(dir);
  if (host.empty()) return NewFileResult::kFailed;
  if (host.back() != '/') host += '/';
  if (CaseVariantExists(host, plain)) return NewFileResult::kExists;
  const std::string path = host + plain;
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? NewFileResult::kExists : NewFileResult::kFailed;
  const char* p = bytes.data();
  size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    return NewFileResult::kFailed;
  }
  return NewFileResult::kCreated;
}

}  // namespace olvex
