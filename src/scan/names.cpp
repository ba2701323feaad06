/*
 * Judges paths by their text alone, without touching the file system, and prepares them for
 * output. The walk drops folder entries by name first and then picks a reader by extension, so the
 * ZIP and archive tests share one rule for what an extension is. Returned views point into the
 * caller's string and must not outlive it.
 */
#include <glib.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "scan_parts.h"

namespace vx::scan {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

std::string_view file_name_of(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// System and program folders of Windows discs, compared without ASCII case.
constexpr std::array<std::string_view, 9> kSystemFolders = {
    "$recycle.bin", "windows",       "appdata",
    "recovery",     "$winreagent",   "programdata",
    "program files", "Program Files (x86)", "System Volume Information"};

}  // namespace

// The walk asks before it looks at the type, so a plain file called "Windows" is dropped too.
// "Library" must match in case, the system folders need not.
bool is_skipped_name(std::string_view name) {
  if (name.starts_with('.')) return true;
  if (name == "node_modules" || name == "Library") return true;
  if (name.ends_with(".app") || name.ends_with(".photoslibrary")) return true;
  return std::any_of(kSystemFolders.begin(), kSystemFolders.end(),
                     [&](std::string_view s) { return equals_ignoring_ascii_case(name, s); });
}

std::string_view extension_of(std::string_view path) {
  std::string_view name = file_name_of(path);
  auto dot = name.rfind('.');
  // "a.tar.gz" gives "gz"; ".zip" and "scan" give nothing.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool is_zip_name(std::string_view path) { return equals_ignoring_ascii_case(extension_of(path), "zip"); }

bool is_archive_name(std::string_view path) {
  std::string_view ext = extension_of(path);
  for (std::string_view known : {"gz", "rar", "tar", "tgz"}) {
    if (equals_ignoring_ascii_case(ext, known)) return true;
  }
  return false;
}

std::string path_text(std::string_view path) {
  gchar* valid = g_utf8_make_valid(path.data(), static_cast<gssize>(path.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

void sort_paths(std::vector<std::string>& paths) {
  // Component by component, each name by its bytes: "a/b" sorts before "a b".
  std::vector<std::pair<std::filesystem::path, std::string>> keyed;
  keyed.reserve(paths.size());
  // The key copies p before emplace_back moves the string out, in whichever order the arguments
  // are evaluated.
  for (std::string& p : paths) keyed.emplace_back(std::filesystem::path(p), std::move(p));
  // "a//b" and "a/b" compare equal here and keep their order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = std::move(keyed[i].second);
}

}  // namespace vx::scan
