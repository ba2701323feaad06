/*
 * Decides which archive entries are unpacked: first by name, then by the DICOM mark in the
 * content. dicom_unpack_options hands both tests to the unpacker.
 */
#include <strings.h>

#include <cstring>

#include "packed_parts.h"

namespace vx::packed {
namespace {

constexpr std::size_t kMaxNameBytes = 255;

// At most max bytes, never splitting a UTF-8 sequence.
std::string_view cut_at_character(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  // Steps back over continuation bytes. If a three-byte character fills bytes 254 to 256, a cut at
  // 255 moves to 254 and the character is left out whole.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::optional<std::string> keep_entry_name(std::string_view name) {
  std::string_view base;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    std::size_t end = slash == std::string_view::npos ? name.size() : slash;
    std::string_view component = name.substr(start, end - start);
    if (component == "__MACOSX") return std::nullopt;
    // Empty components are skipped, so "a/b/" gives "b". A "__MACOSX" folder at any depth rejects
    // the entry.
    if (!component.empty()) base = component;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (base.empty() || base.front() == '.') return std::nullopt;
  // Any letter case matches, but only the exact name: "DICOMDIR2" is kept.
  if (base.size() == 8 && strncasecmp(base.data(), "DICOMDIR", 8) == 0) return std::nullopt;
  return std::string(cut_at_character(base, kMaxNameBytes));
}

bool is_dicom_bytes(std::span<const std::uint8_t> bytes) {
  // The length test comes first, so a short entry is refused before any byte is compared.
  return bytes.size() >= DICOM_PROBE_BYTES && std::memcmp(bytes.data() + 128, "DICM", 4) == 0;
}

UnpackOptions dicom_unpack_options(std::uint64_t max_entries) {
  UnpackOptions options;
  options.keep_name = keep_entry_name;
  options.accept = is_dicom_bytes;
  options.max_entries = max_entries;
  return options;
}

}  // namespace vx::packed
