/*
 * Decides from a file's name and its first 132 bytes whether it counts as DICOM, reading at
 * explicit offsets so that the descriptor's own position stays put.
 */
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

bool is_dicom_file(int fd, const char* name) {
  if (is_dicomdir(name)) return false;
  unsigned char head[kProbeBytes];
  std::size_t got = 0;
  // pread may return less than asked; a file that ends before byte 132 leaves got short and is
  // refused.
  while (got < kProbeBytes) {
    ssize_t n = ::pread(fd, head + got, kProbeBytes - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == kProbeBytes && std::memcmp(head + kMagicOffset, "DICM", 4) == 0;
}

}  // namespace vx::scan
