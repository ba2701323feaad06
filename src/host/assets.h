// Serving the embedded page: the lookup order, content types and decompression.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "answer.h"
#include "embedded.h"

namespace vx::host {

// The file for a request path: the path as it is, then + ".html", then
// + "/index.html", then "index.html". A path that names nothing gives the
// entry document.
const embed::EmbeddedFile* find_asset(std::span<const embed::EmbeddedFile> files, std::string_view path);

std::string_view content_type_of(std::string_view key);

// The plain bytes of a stored file; nothing when the stream is damaged.
std::optional<Bytes> decompress_asset(const embed::EmbeddedFile& file);

// The open-source notices of the whole program, compiled in after the
// program's libraries are known; empty in a build without them, where the
// page's own notices file answers instead.
inline constexpr std::string_view kNoticesPath = "/THIRD-PARTY-NOTICES.txt";
std::string_view program_notices();

// The content security policy sent with every page document.
std::string_view content_security_policy();

}  // namespace vx::host
