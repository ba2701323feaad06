/*
 * Closes the descriptor with its owner; a negative one is skipped.
 */
#include "body.h"

#include <unistd.h>

namespace vx {

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vx
