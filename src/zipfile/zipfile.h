// ZIP members read in place: zip_entry opens the ZIP file, reads one member
// (ZipCrypto and WinZip AES passwords included) and answers its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "answer.h"
#include "call.h"
#include "memory_budget.h"

namespace vx::zipfile {

// One member may hold at most this much, judged by its declared size.
inline constexpr std::uint64_t ZIP_MAX_MEMBER_BYTES = 512ull << 20;

// The password that last opened each archive path (exact text), shared by
// zip_entry and archive_open. Entries are added or replaced, never removed.
class ArchivePasswords {
 public:
  std::optional<std::string> recall(const std::string& path) const;
  void remember(const std::string& path, const std::string& password);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> passwords_;
};

ArchivePasswords& archive_passwords();

class DirectoryCache;

// What a member read uses; tests give their own.
struct ZipReading {
  ArchivePasswords& passwords;
  DirectoryCache& directories;
  std::uint64_t max_member_bytes = ZIP_MAX_MEMBER_BYTES;
  // Bounds the members in memory at once across calls; none: unbounded.
  MemoryBudget* budget = nullptr;
};

// Process-wide passwords and directory cache.
ZipReading process_zip_reading();

// The member's bytes, or one error text: "ZIP_PASSWORD", "ZIP_WRONG_PASSWORD",
// kEntryOverLimit and its size for a member larger than `limit`, or a Thai message with
// the reader's reason. `zip_fd` is the ZIP file, already opened for reading
// (-1 when it could not be); `path` names it for the remembered passwords
// and the directory cache.
Answer zip_entry_blocking(int zip_fd, const std::string& path, std::uint64_t index,
                          const std::optional<std::string>& password, const ZipReading& with,
                          std::optional<std::uint64_t> limit = std::nullopt);

// The command: reads `path`, `index`, `password` and the optional `limit`.
Answer zip_entry_command(const Call& call);

}  // namespace vx::zipfile
