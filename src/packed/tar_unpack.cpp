#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "packed_parts.h"
#include "streams.h"

namespace vx::packed {

bool is_tar_header(std::span<const std::uint8_t> head) {
  if (head.size() != 512 || head[0] == 0) return false;
  if (std::memcmp(head.data() + 257, "ustar", 5) == 0) return true;
  // The checksum field: octal digits, NULs and spaces trimmed at both ends,
  // an optional "+", equal to the sum of all bytes with the field as spaces.
  std::string_view field(reinterpret_cast<const char*>(head.data()) + 148, 8);
  auto is_pad = [](char c) { return c == '\0' || c == ' '; };
  std::size_t begin = 0, end = field.size();
  while (begin < end && is_pad(field[begin])) ++begin;
  while (end > begin && is_pad(field[end - 1])) --end;
  if (begin < end && field[begin] == '+') ++begin;
  if (begin == end) return false;
  std::uint64_t stored = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (field[i] < '0' || field[i] > '7') return false;
    stored = stored * 8 + static_cast<std::uint64_t>(field[i] - '0');
    if (stored > (1ull << 32)) return false;
  }
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 32 : head[i];
  return stored == sum;
}

namespace {

constexpr std::size_t kFeedBytes = 64 * 1024;

struct Feed {
  ByteStream& stream;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kFeedBytes);
};

la_ssize_t feed_tar_reader(archive* a, void* data, const void** block) {
  auto* feed = static_cast<Feed*>(data);
  long got = feed->stream.read(feed->buffer.data(), feed->buffer.size());
  if (got < 0) {
    archive_set_error(a, EIO, "%s", feed->stream.error().c_str());
    return -1;
  }
  *block = feed->buffer.data();
  return got;
}

// Data the tar reader passes over is skipped by seeking where the stream
// can (a plain tar file); a decompressed stream is read through instead.
la_int64_t skip_in_tar_reader(archive* a, void* data, la_int64_t request) {
  auto* feed = static_cast<Feed*>(data);
  long long skipped = feed->stream.skip(static_cast<std::uint64_t>(request));
  if (skipped < 0) {
    archive_set_error(a, EIO, "%s", feed->stream.error().c_str());
    return ARCHIVE_FATAL;
  }
  return skipped;
}

// Whether an entry whose header starts at `header_at` ends past `max`: its
// data follows its 512-byte header, so the reader would have to go past it.
bool ends_past(la_int64_t header_at, std::uint64_t size, std::uint64_t max) {
  const std::uint64_t data_at = static_cast<std::uint64_t>(std::max<la_int64_t>(header_at, 0)) + 512;
  return data_at > max || size > max - data_at;
}

// Only regular files: no folders, links, devices, FIFOs or sparse files.
bool is_plain_file(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr &&
         archive_entry_symlink(entry) == nullptr && archive_entry_sparse_count(entry) == 0;
}

struct ArchiveCloser {
  archive* a;
  ~ArchiveCloser() { archive_read_free(a); }
};

}  // namespace

UnpackResult unpack_tar(ByteStream& stream, const std::string& display_name, const UnpackOptions& options,
                        const bool& limit_hit) {
  UnpackResult result;
  archive* a = archive_read_new();
  ArchiveCloser closer{a};
  archive_read_support_format_tar(a);
  Feed feed{stream};
  auto stream_failure = [&](const char* why) {
    if (limit_hit) {
      result.error = size_limit_message(display_name, options.max_total_bytes);
    } else {
      result.error = read_failed_message(display_name, why ? why : "tar read error");
    }
    result.entries.clear();
    return result;
  };
  if (archive_read_open2(a, &feed, nullptr, feed_tar_reader, skip_in_tar_reader, nullptr) != ARCHIVE_OK) {
    return stream_failure(archive_error_string(a));
  }
  std::vector<std::uint8_t> head(DICOM_PROBE_BYTES);
  std::vector<std::uint8_t> chunk(kFeedBytes);
  PageRoom room(options);
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    // A warning (a name not convertible to the locale) still gives the entry.
    if (status < ARCHIVE_WARN) return stream_failure(archive_error_string(a));
    if (!is_plain_file(entry)) continue;
    const la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    const std::uint64_t size = static_cast<std::uint64_t>(std::max<la_int64_t>(declared, 0));
    // An entry that ends past the total cap ends the unpacking now, not
    // once everything before that point has been inflated.
    if (ends_past(archive_read_header_position(a), size, options.max_total_bytes)) {
      result.entries.clear();
      result.error = size_limit_message(display_name, options.max_total_bytes);
      return result;
    }
    // The stored bytes of the path: the locale's conversion fails for Thai
    // names in the C locale.
    const char* raw = archive_entry_pathname(entry);
    if (!raw) return stream_failure("entry path cannot be read");
    std::optional<std::string> name = options.keep_name(valid_text(raw));
    if (!name) continue;

    std::size_t got = 0;
    while (got < head.size()) {
      la_ssize_t n = archive_read_data(a, head.data() + got, head.size() - got);
      if (n < 0) return stream_failure(archive_error_string(a));
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (!options.accept(std::span<const std::uint8_t>(head.data(), got))) continue;
    if (result.entries.size() >= options.max_entries) {
      result.truncated = true;
      break;
    }
    if (declared < 0 || size > options.max_entry_bytes) {
      result.entries.push_back({std::move(*name), entry_too_large_message(display_name)});
      continue;
    }
    if (!room.fits(size)) {
      // Passed over as the next header is read: seeked past in a plain tar.
      room.list_over(result, std::move(*name));
      continue;
    }
    room.take(size);
    // The tar reader gives no more than the header's size.
    EntryData data(options, size);
    std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(got, size));
    if (!data.append(std::span<const std::uint8_t>(head.data(), first))) return stream_failure(kSpillFailed);
    while (data.size() < size) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - data.size()));
      la_ssize_t n = archive_read_data(a, chunk.data(), want);
      if (n < 0) return stream_failure(archive_error_string(a));
      if (n == 0) break;
      if (!data.append(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)))) {
        return stream_failure(kSpillFailed);
      }
    }
    result.entries.push_back({std::move(*name), data.keep()});
  }
  // The tar reader takes a missing second end block as the end: the stream
  // that went on past the allowance still fails.
  if (limit_hit) return stream_failure(nullptr);
  return result;
}

}  // namespace vx::packed
