/*
 * Walks the ZIP structures by hand to learn where each member's local header lies. The end record,
 * or its ZIP64 counterpart, is searched from the end of the file and gives the position of the
 * central directory, which is then read whole and stepped through entry by entry. The result is
 * all or nothing: one malformed entry voids the list, because a gap would shift the offsets
 * against the member indexes. The header checks then need just four bytes per member.
 */
#include "local_headers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vx::zipfile {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kCentralBytes = 46;
constexpr std::uint64_t kMaxDirectoryBytes = 256ull << 20;

// Reads n bytes, at most 8, as a little-endian number: 50 4b 05 06 gives 0x06054b50, the end
// record's signature.
std::uint64_t le(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool read_at(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    // pread may return less than asked, hence the loop; reaching the end of the file early counts
    // as failure, so true means that out is filled.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

std::optional<Directory> find_directory(int fd, std::uint64_t file_size) {
  // The end record sits in the last 22 bytes plus a comment of up to 65535.
  const std::uint64_t tail = std::min<std::uint64_t>(file_size, kEndBytes + 65535);
  std::vector<std::uint8_t> buffer(tail);
  const std::uint64_t tail_start = file_size - tail;
  if (tail < kEndBytes || !read_at(fd, tail_start, buffer.data(), tail)) return std::nullopt;
  // Searches backwards, so the match nearest the end of the file is taken. The + 1 pairs with the
  // decrement in the condition: a tail of exactly 22 bytes gives one try, at 0.
  for (std::size_t at = tail - kEndBytes + 1; at-- > 0;) {
    const std::uint8_t* e = buffer.data() + at;
    if (le(e, 4) != kEndSignature) continue;
    // The record stores the size (at 12) before the offset (at 16), while Directory takes the
    // offset first.
    Directory d{le(e + 10, 2), le(e + 16, 4), le(e + 12, 4)};
    // A field filled with ones means that the real value is in the ZIP64 record; one such field is
    // enough to go there.
    if (d.entries != 0xffff && d.offset != 0xffffffff && d.size != 0xffffffff) return d;
    // ZIP64: the locator lies right before the end record.
    const std::uint64_t end_at = tail_start + at;
    std::uint8_t locator[20];
    if (end_at < 20 || !read_at(fd, end_at - 20, locator, 20) || le(locator, 4) != kZip64LocatorSignature) {
      return std::nullopt;
    }
    std::uint8_t end64[56];
    if (!read_at(fd, le(locator + 8, 8), end64, 56) || le(end64, 4) != kZip64EndSignature) return std::nullopt;
    return Directory{le(end64 + 32, 8), le(end64 + 48, 8), le(end64 + 40, 8)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> local_header_offsets(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  std::optional<Directory> d = find_directory(fd, file_size);
  // The size is checked before a buffer of that size is allocated.
  if (!d || d->size > kMaxDirectoryBytes || d->offset + d->size > file_size) return std::nullopt;
  std::vector<std::uint8_t> cd(d->size);
  if (!read_at(fd, d->offset, cd.data(), cd.size())) return std::nullopt;
  std::vector<std::uint64_t> offsets;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < d->entries; ++i) {
    if (at + kCentralBytes > cd.size() || le(&cd[at], 4) != kCentralSignature) return std::nullopt;
    const std::uint8_t* e = &cd[at];
    const std::size_t name = le(e + 28, 2), extra = le(e + 30, 2), comment = le(e + 32, 2);
    // The three lengths come from the file, so the whole entry must fit before its extra field is
    // read or the next entry is sought.
    if (at + kCentralBytes + name + extra + comment > cd.size()) return std::nullopt;
    std::uint64_t offset = le(e + 42, 4);
    if (offset == 0xffffffff) {
      // The ZIP64 extra field holds, in order, the sizes that overflowed, then the offset.
      std::size_t skip = (le(e + 24, 4) == 0xffffffff ? 8 : 0) + (le(e + 20, 4) == 0xffffffff ? 8 : 0);
      const std::uint8_t* x = e + kCentralBytes + name;
      const std::uint8_t* x_end = x + extra;
      bool found = false;
      while (x + 4 <= x_end) {
        std::size_t length = le(x + 2, 2);
        if (x + 4 + length > x_end) break;
        // Id 0x0001 marks the ZIP64 field. If both sizes overflowed, skip is 16: the field must
        // hold at least 24 bytes, and the offset is read 16 bytes past its 4-byte header.
        if (le(x, 2) == 0x0001 && skip + 8 <= length) {
          offset = le(x + 4 + skip, 8);
          found = true;
          break;
        }
        x += 4 + length;
      }
      if (!found) return std::nullopt;
    }
    offsets.push_back(offset);
    at += kCentralBytes + name + extra + comment;
  }
  return offsets;
}

bool local_header_intact(int fd, std::uint64_t offset) {
  std::uint8_t signature[4];
  // An offset at or beyond the end of the file makes the read fail, so it counts as not intact.
  return read_at(fd, offset, signature, 4) && le(signature, 4) == kLocalSignature;
}

bool member_header_intact(int fd, const std::optional<std::vector<std::uint64_t>>& offsets, std::uint64_t index,
                          std::uint64_t entries) {
  // Offsets are used only if their count equals the reader's, for example not with 3 offsets
  // against 4 entries, since an index could then mean another member. An index out of range also
  // passes and is left to the caller to refuse.
  if (!offsets || offsets->size() != entries || index >= offsets->size()) return true;
  return local_header_intact(fd, (*offsets)[index]);
}

}  // namespace vx::zipfile
