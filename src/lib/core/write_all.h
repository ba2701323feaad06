// Writing a whole buffer to a descriptor: short writes are continued and
// interrupted ones retried.
#pragma once

#include <cstddef>

namespace vx {

// True when every byte was written; else false with errno telling why
// (0 when the descriptor took nothing).
bool write_all(int fd, const void* data, std::size_t size);

}  // namespace vx
