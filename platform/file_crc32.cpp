// CRC-32 of a whole file, read in one pass with large reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/crc32.h"
#include "platform/paths.h"

namespace olvex {

namespace {

constexpr uint32_t kNoCrc = 0xFFFFFFFFu;
constexpr size_t kCrcBlock = 1 << 20;  // read size: large reads, few system calls
constexpr size_t kPage = 4096;

struct FreeBuffer {
  void operator()(unsigned char* p) const { std::free(p); }
};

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
  // finds the end. The buffer starts on a page: the kernel copies into it at full speed
  // (a fresh process's malloc gives a large block 16 bytes past a page, which made the
  // first file of a run read at about half the speed of cat).
  const size_t bufSize = st.st_size >= 0 && static_cast<uint64_t>(st.st_size) < kCrcBlock
                             ? static_cast<size_t>(st.st_size) + 1
                             : kCrcBlock;
  const size_t allocSize = (bufSize + kPage - 1) / kPage * kPage;
  const std::unique_ptr<unsigned char, FreeBuffer> buf(
      static_cast<unsigned char*>(std::aligned_alloc(kPage, allocSize)));
  if (!buf) {
    ::close(fd);
    return kNoCrc;
  }
  uint32_t crc = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf.get(), bufSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    crc = Crc32Bytes(crc, buf.get(), static_cast<size_t>(n));
  }
  ::close(fd);
  return ok ? crc : kNoCrc;
}

}  // namespace olvex
