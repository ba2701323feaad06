// The host's file commands, limited to the paths granted to the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "answer.h"

namespace vx::host {

// Reads a whole file that the page may read; an error text otherwise.
Answer read_granted_file(const std::string& path);

// Writes a whole file that the page may write.
Answer write_granted_file(const std::string& path, const Bytes& data);

// Open files for streamed writes, by resource id.
class OpenFiles {
 public:
  Answer open(const std::string& path, bool append);
  Answer write(std::uint64_t rid, const Bytes& data);
  Answer close(std::uint64_t rid);

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, int> fds_;
  std::uint64_t next_ = 1;
};

// Decodes a header value that the page percent-encoded (paths may hold Thai).
std::string percent_decode(const std::string& text);

}  // namespace vx::host
