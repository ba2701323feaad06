// Unpacked archive data kept on disk instead of in memory: one temporary
// file per unpacking, without a name (gone when the last holder closes it,
// and after a crash), read back one entry at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "body.h"

namespace vx::packed {

class SpillFile {
 public:
  // A new, empty file in the folder; none when no file can be made there.
  static std::shared_ptr<SpillFile> create(const std::filesystem::path& folder);
  explicit SpillFile(int fd) : fd_(fd) {}
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  std::uint64_t size() const { return size_; }
  // Appends at the end; false (and the file as it was) when the write fails.
  bool append(std::span<const std::uint8_t> bytes);
  // Drops everything from the offset on.
  void truncate(std::uint64_t size);
  bool read(std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& out) const;
  // A descriptor of its own on the file, for the bridge to read an entry
  // from (the file stays while it is open); null when none can be made.
  std::shared_ptr<const OpenFile> reader() const;

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

// Removes what a crashed run may have left in the folder (named files are
// only made where unnamed ones are not supported, and unlinked at once).
void remove_stale_spill_files(const std::filesystem::path& folder);

}  // namespace vx::packed
