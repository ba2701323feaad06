#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scan_parts.h"

namespace vx::scan {
namespace {

constexpr std::size_t kProbeBytes = 132;
constexpr std::size_t kMagicOffset = 128;

bool is_dicomdir(const char* name) {
  const char* base = std::strrchr(name, '/');
  return strcasecmp(base ? base + 1 : name, "DICOMDIR") == 0;
}

}  // namespace

bool is_dicom_file(int dirfd, const char* name, bool follow_links) {
  if (is_dicomdir(name)) return false;
  // Without blocking and without following a link swapped in meanwhile; a
  // FIFO or device that appears here is closed again unread.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
  int fd = ::openat(dirfd, name, flags);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  unsigned char head[kProbeBytes];
  std::size_t got = 0;
  while (ok && got < kProbeBytes) {
    ssize_t n = ::read(fd, head + got, kProbeBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok && got == kProbeBytes && std::memcmp(head + kMagicOffset, "DICM", 4) == 0;
}

}  // namespace vx::scan
