/*
 * Decides which statistics keys are acceptable by matching them against a closed vocabulary.
 * is_usage_key takes a plain key, or splits it at the first dot and lets the family's own rule
 * judge the rest. error_key builds a key from any name and place, putting a fixed word for what it
 * does not recognise, and is_canonical_error_key checks a finished key by building it again. No
 * function here keeps state.
 */
#include "usage_keys.h"

#include <algorithm>
#include <initializer_list>

namespace vx::improve {
namespace {

bool one_of(std::string_view text, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

// Serves the std::array lists of the header, which do not convert to an initializer_list.
template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& allowed) {
  return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// all_of is true for empty text, so it is a min of at least 1 that refuses a missing number.
bool all_digits(std::string_view text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max && std::all_of(text.begin(), text.end(), is_digit);
}

bool is_os_member(std::string_view member) {
  const std::size_t hyphen = member.find('-');
  // With the hyphen at index 3, both substr calls below stay in range. "win-11" and "mac-14" pass;
  // "win-7" and "mac-9" do not.
  if (hyphen == std::string_view::npos || hyphen != 3) return false;
  const std::string_view system = member.substr(0, 3);
  const std::string_view release = member.substr(4);
  if (system == "win") return release == "10" || release == "11";
  if (system == "mac") return all_digits(release, 2, 2);
  return false;
}

bool is_layout_member(std::string_view m) {
  // The size test comes first so that the indexing is valid. "2x3" passes, "5x1" and "10x2" do
  // not.
  return m.size() == 3 && m[0] >= '1' && m[0] <= '4' && m[1] == 'x' && m[2] >= '1' && m[2] <= '6';
}

bool is_load_member(std::string_view member) {
  // The caller split the key at its first dot, so "load.files.1-3" arrives as "files.1-3" and is
  // split once more.
  const std::size_t dot = member.find('.');
  if (dot == std::string_view::npos) return false;
  return one_of(member.substr(0, dot), {"files", "pacs"}) &&
         one_of(member.substr(dot + 1), {"lt1", "1-3", "3-10", "10-30", "gt30"});
}

bool is_member_of(std::string_view family, std::string_view m) {
  if (family == "os") return is_os_member(m);
  if (family == "ram") return one_of(m, {"le8", "16", "32", "gt32"});
  if (family == "displays") return one_of(m, {"1", "2", "3"});
  if (family == "use") return one_of(m, kUsageCounterKeys);
  if (family == "tool") {
    return one_of(m, {"wl", "pan", "ctr", "roi", "zoom", "cobb", "angle", "probe", "arrow", "bleed", "scroll",
                      "cursor", "length", "pencil", "magnify", "polygon", "polyline", "autosize", "deviation"});
  }
  if (family == "layout") return is_layout_member(m);
  if (family == "open") return one_of(m, {"hn", "link", "files", "system", "received"});
  if (family == "exam") {
    return one_of(m, {"CT", "MR", "CR", "DX", "US", "XA", "RF", "MG", "NM", "PT", "SC", "OT", "other"});
  }
  if (family == "size") return one_of(m, {"lt100", "100-500", "500-2000", "gt2000"});
  if (family == "load") return is_load_member(m);
  if (family == "search") return one_of(m, {"lt1", "1-3", "3-10", "10-30", "gt30"});
  if (family == "fail") return one_of(m, {"mpr", "open", "image", "export", "pacs-open", "pacs-search"});
  return false;  // "mpr." only as the plain key "mpr.3d"
}

bool is_file_stem_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '_';
}

bool is_program_file(std::string_view file) {
  for (std::string_view extension : {".js", ".rs", ".cpp", ".h"}) {
    if (!file.ends_with(extension)) continue;
    const std::string_view stem = file.substr(0, file.size() - extension.size());
    // The stem may hold neither dot nor slash: "main.cpp" passes, "a/main.cpp" and "main.test.js"
    // do not.
    return !stem.empty() && stem.size() <= 60 && std::all_of(stem.begin(), stem.end(), is_file_stem_char);
  }
  return false;
}

bool is_program_place(std::string_view place) {
  // Split from the right: in "main.cpp:12:5" second is 11 and first is 8, giving "main.cpp", "12"
  // and "5".
  const std::size_t second = place.rfind(':');
  // A colon at index 0 is refused here because second - 1 would wrap around and search the whole
  // text again.
  if (second == std::string_view::npos || second == 0) return false;
  const std::size_t first = place.rfind(':', second - 1);
  if (first == std::string_view::npos) return false;
  return is_program_file(place.substr(0, first)) && all_digits(place.substr(first + 1, second - first - 1), 1, 7) &&
         all_digits(place.substr(second + 1), 1, 7);
}

}  // namespace

bool is_usage_key(std::string_view key) {
  if (one_of(key, {"day", "start", "unclean", "mpr", "mpr.3d"})) return true;
  const std::size_t dot = key.find('.');
  // The bounds are the lengths of the shortest and longest family names, "os" and "displays".
  if (dot == std::string_view::npos || dot < 2 || dot > 8) return false;
  return is_member_of(key.substr(0, dot), key.substr(dot + 1));
}

std::string error_key(std::string_view name, std::string_view place) {
  std::string key(one_of(name, kErrorNames) ? name : std::string_view("Error"));
  key += '@';
  key += is_program_place(place) ? place : std::string_view("other");
  return key;
}

bool is_canonical_error_key(std::string_view key) {
  const std::size_t at = key.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view name = key.substr(0, at);
  // "Panic@other" rebuilds to itself and passes; "Panic@somewhere" rebuilds to "Panic@other" and
  // so fails the comparison.
  return one_of(name, kErrorNames) && error_key(name, key.substr(at + 1)) == key;
}

}  // namespace vx::improve
