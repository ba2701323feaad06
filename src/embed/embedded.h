// The built page, compiled into the program: one brotli stream per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vx::embed {

struct EmbeddedFile {
  std::string_view key;  // "/index.html", "/assets/index-....js"
  const std::uint8_t* data;
  std::size_t size;        // stored (compressed) bytes
  std::size_t plain_size;  // bytes after decompression
};

std::span<const EmbeddedFile> files();

}  // namespace vx::embed
