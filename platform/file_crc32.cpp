// CRC-32 of a whole file, read in one pass with large reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/crc32.h"
#include "platform/paths.h"

namespace olvex {

namespace {

constexpr uint32_t kNoCrc = 0xFFFFFFFFu;
constexpr size_t kCrcBlock = 1 << 20;  // read size: large reads, few system calls

}  // namespace

uint32_t FileCrc32(const std::string& path) {
  const std::string host = HostPath(path);
  if (host.empty()) return kNoCrc;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kNoCrc;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kNoCrc;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // A small file gets a buffer just larger than itself: one read takes it all, the next
  // finds the end.
  const size_t bufSize = st.st_size >= 0 && static_cast<uint64_t>(st.st_size) < kCrcBlock
                             ? static_cast<size_t>(st.st_size) + 1
                             : kCrcBlock;
  std::vector<unsigned char> buf(bufSize);
  uint32_t crc = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    crc = Crc32Bytes(crc, buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return ok ? crc : kNoCrc;
}

}  // namespace olvex
