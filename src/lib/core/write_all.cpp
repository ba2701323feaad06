/*
 * Calls write() until the buffer is used up; a failure can leave its first part written.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>

namespace vx {

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A zero return sets no errno, so an older value is cleared.
      errno = 0;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vx
