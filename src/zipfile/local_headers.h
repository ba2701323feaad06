// Where each member's local header lies, read from the ZIP file's own
// central directory, and whether the header there carries its signature.
// The ZIP reader seeks to a member's local header without checking it:
// these checks leave out (listing) or refuse (reading) a damaged member.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vx::zipfile {

// The local header offsets in directory order (the reader's member indexes);
// none when the directory cannot be read this way (then nothing is checked).
std::optional<std::vector<std::uint64_t>> local_header_offsets(int fd);

// Whether the four bytes at the offset are a local header's signature.
bool local_header_intact(int fd, std::uint64_t offset);

// Both in one: whether member `index` of a directory with `entries` members
// has an intact local header (true when the offsets are unknown).
bool member_header_intact(int fd, const std::optional<std::vector<std::uint64_t>>& offsets, std::uint64_t index,
                          std::uint64_t entries);

}  // namespace vx::zipfile
