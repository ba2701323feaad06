// The archive unpacker: the DICOM files inside a RAR (single or multi-volume,
// with or without a password), tar, tgz or gzip file, held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "answer.h"
#include "granted_file.h"

namespace vx::packed {

inline constexpr std::uint64_t ARCHIVE_MAX_ENTRY_BYTES = 512ull << 20;
inline constexpr std::uint64_t ARCHIVE_MAX_TOTAL_BYTES = 4ull << 30;
// Files listed per opening batch, the folder scan's limit too.
inline constexpr std::uint64_t ARCHIVE_MAX_LISTED = 20000;
// The DICOM test reads this much: "DICM" at offset 128.
inline constexpr std::size_t DICOM_PROBE_BYTES = 132;

class SpillFile;

// An entry's bytes kept in the unpacking's spill file (see spill.h).
struct SpilledEntry {
  std::shared_ptr<SpillFile> file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// A DICOM entry that does not fit in what the caller can still take
// (`UnpackOptions::page_limit`): its bytes were passed over, not kept.
struct OverPageLimit {};

struct UnpackOptions {
  // The name to keep an entry under, or nothing to pass it over.
  std::function<std::optional<std::string>(std::string_view name)> keep_name;
  // Whether an entry's bytes (its first ones, or all of them) are worth keeping.
  std::function<bool(std::span<const std::uint8_t> bytes)> accept;
  std::uint64_t max_entry_bytes = ARCHIVE_MAX_ENTRY_BYTES;
  std::uint64_t max_total_bytes = ARCHIVE_MAX_TOTAL_BYTES;
  std::uint64_t max_entries = ARCHIVE_MAX_LISTED;
  // What the caller can take from the archive in all (the page's budget):
  // kept entries fill it in archive order, and an entry that no longer fits
  // is listed as OverPageLimit without its bytes being kept. None: no bound.
  std::optional<std::uint64_t> page_limit;
  // Told of each entry listed as OverPageLimit (its index) while the
  // unpacking goes on.
  std::function<void(std::uint64_t index)> on_over_page_limit;
  // Where kept entries' bytes go while the archive is open; none: memory.
  std::shared_ptr<SpillFile> spill;
};

// An entry's bytes (in memory or spilled), why they were not unpacked (too
// large), or that they pass what the caller can take.
using EntryContent = std::variant<Bytes, std::string, SpilledEntry, OverPageLimit>;

struct UnpackedEntry {
  std::string name;
  EntryContent content;
};

struct UnpackResult {
  std::vector<UnpackedEntry> entries;  // in archive order; the index is the position
  bool truncated = false;              // max_entries stopped the unpacking
  std::optional<std::string> error;    // the whole unpacking failed
};

// Unpacks an opened archive: `archive` holds it (and the folder where the
// later volumes of a RAR set lie), `path` names it in messages. Decides the
// kind from the first bytes, not from the name. The password matters only
// for RAR.
UnpackResult unpack_archive(const GrantedFile& archive, const std::string& path,
                            const std::optional<std::string>& password, const UnpackOptions& options);

// Opens `path` through the access grants and unpacks what was opened: a path
// the grants refuse answers "forbidden path: <path>".
UnpackResult unpack_granted_archive(const std::string& path, const std::optional<std::string>& password,
                                    const UnpackOptions& options);

// The base name after the last "/", or nothing for folders, __MACOSX,
// hidden files and DICOMDIR; at most 255 bytes.
std::optional<std::string> keep_entry_name(std::string_view name);
bool is_dicom_bytes(std::span<const std::uint8_t> bytes);

// Options as archive_open uses them, for a given entry limit.
UnpackOptions dicom_unpack_options(std::uint64_t max_entries);

// "{} ใหญ่เกินไป: ข้อมูลข้างในเกิน 512 MB" and the like.
std::string size_limit_message(std::string_view display_name, std::uint64_t limit);

enum class RarPhase { Opening, ReadingHeader, Processing };
// UnRAR result codes as texts; `password_flag` marks data that a password decrypts.
std::string unrar_error_message(int code, RarPhase phase, bool password_flag, std::string_view display_name);

}  // namespace vx::packed
