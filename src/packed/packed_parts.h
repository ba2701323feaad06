// Pieces of the unpacker shared by its readers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <memory>

#include "packed.h"

namespace vx::packed {

// Text with U+FFFD in place of bytes that are not UTF-8.
std::string valid_text(std::string_view bytes);
// The last component of the path, as text.
std::string display_name_of(std::string_view path);
// The name without its last extension, unless the only dot starts it.
std::string file_stem_of(std::string_view name);

// A tar header: 512 bytes, not starting with NUL, with "ustar" at 257 or a valid checksum.
bool is_tar_header(std::span<const std::uint8_t> head);

std::string entry_too_large_message(std::string_view display_name);
std::string read_failed_message(std::string_view display_name, std::string_view why);
std::string open_failed_message(std::string_view display_name, std::string_view why);

// What is left of the caller's page limit (UnpackOptions::page_limit) as
// entries are kept in archive order.
class PageRoom {
 public:
  explicit PageRoom(const UnpackOptions& options) : options_(options) {}
  // Whether an entry of `size` bytes still fits.
  bool fits(std::uint64_t size) const;
  // An entry that fits is kept: it takes its room.
  void take(std::uint64_t size) { kept_ += size; }
  // Lists an entry that does not fit, and tells the caller at once.
  void list_over(UnpackResult& result, std::string name) const;

 private:
  const UnpackOptions& options_;
  std::uint64_t kept_ = 0;
};

// One entry's bytes as they are unpacked: in the spill file when the
// options give one (its first bytes also in memory, for the DICOM test),
// else in memory. Spilled bytes that are not kept are dropped again. An
// entry unpacked only for its first bytes (`head_only`) holds nothing more
// and is never kept.
class EntryData {
 public:
  EntryData(const UnpackOptions& options, std::uint64_t expected, bool head_only = false);
  ~EntryData();
  EntryData(const EntryData&) = delete;
  EntryData& operator=(const EntryData&) = delete;
  // False when the spill file cannot take the bytes.
  bool append(std::span<const std::uint8_t> bytes);
  // The first bytes (all of them when in memory).
  std::span<const std::uint8_t> head() const { return memory_; }
  std::uint64_t size() const { return size_; }
  // The content to list; the bytes stay.
  EntryContent keep();

 private:
  std::shared_ptr<SpillFile> spill_;
  bool head_only_ = false;
  std::uint64_t start_ = 0;
  std::uint64_t size_ = 0;
  Bytes memory_;
  bool kept_ = false;
};

inline const char* kSpillFailed = "no room to unpack on disk";

class ByteStream;
// The tar reader over a stream that already holds the probed head.
UnpackResult unpack_tar(ByteStream& stream, const std::string& display_name, const UnpackOptions& options,
                        const bool& limit_hit);
UnpackResult unpack_rar(const GrantedFile& archive, const std::string& path,
                        const std::optional<std::string>& password, const UnpackOptions& options);

}  // namespace vx::packed
