/*
 * Makes valid UTF-8 from raw bytes and cuts display names and stems out of paths and names.
 */
#include <glib.h>

#include "packed_parts.h"

namespace vx::packed {

std::string valid_text(std::string_view bytes) {
  // NUL is valid text, though GLib's check stops at it: piece by piece.
  std::string text;
  for (;;) {
    std::size_t nul = bytes.find('\0');
    // Without a further NUL, nul is npos and the piece is all that remains.
    std::string_view piece = bytes.substr(0, nul);
    gchar* valid = g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size()));
    text += valid;
    g_free(valid);
    if (nul == std::string_view::npos) return text;
    text.push_back('\0');
    bytes.remove_prefix(nul + 1);
  }
}

std::string display_name_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // For "/" the last part is empty, so the path itself is shown.
  return valid_text(last.empty() ? path : last);
}

std::string file_stem_of(std::string_view name) {
  auto dot = name.rfind('.');
  // ".gz" stays whole, while "a.tar.gz" gives "a.tar".
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

}  // namespace vx::packed
