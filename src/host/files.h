// The host's file commands, limited to the paths granted to the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <span>
#include <variant>

#include "answer.h"

namespace vx::host {

// Files at least this large are answered as the open file itself.
inline constexpr std::size_t kLargeFileAnswer = 256 * 1024;

// A regular file the page may read, opened read-only, with its size.
struct ReadableFile {
  std::shared_ptr<const OpenFile> file;
  std::size_t size = 0;
};

// Opens a file that the page may read: the one place where the page's reads
// meet the access grants. An error answer when it may not or cannot.
std::variant<ReadableFile, Answer> open_granted_file(const std::string& path);

// Answers a whole file that the page may read: large files as the open file
// itself (the bridge hands it on without reading it here), small ones as
// bytes; an error text otherwise.
Answer read_granted_file(const std::string& path);

// The most files one answer opens at once.
inline constexpr std::size_t kMostFilesAtOnce = 64;

// Opens several files the page may read, each on its own: one that may not
// or cannot be read fails alone, with the error text `read_granted_file`
// gives for it.
Answer read_granted_files(const std::vector<std::string>& paths);

// Writes a whole file that the page may write.
Answer write_granted_file(const std::string& path, std::span<const std::uint8_t> data);

// Open files for streamed writes, by resource id.
class OpenFiles {
 public:
  Answer open(const std::string& path, bool append);
  Answer write(std::uint64_t rid, std::span<const std::uint8_t> data);
  Answer close(std::uint64_t rid);

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, int> fds_;
  std::uint64_t next_ = 1;
};

// Decodes a header value that the page percent-encoded (paths may hold Thai).
std::string percent_decode(const std::string& text);

}  // namespace vx::host
