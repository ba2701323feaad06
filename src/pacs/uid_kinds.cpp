/*
 * Sorts UIDs into standard and instance ones by prefix, group length and number of dots.
 */
#include "uid_kinds.h"

#include <algorithm>

#include "identifiers.h"

namespace vx::pacs {

bool is_standard_uid(std::string_view value) {
  constexpr std::string_view kDicomRoot = "1.2.840.10008.";
  if (!value.starts_with(kDicomRoot)) return false;
  std::size_t group = 0;
  // 1.2.840.10008.123456.1 has a group of six characters, so it is not standard.
  for (char c : value.substr(kDicomRoot.size())) {
    if (c == '.') {
      group = 0;
    } else if (++group > 5) {
      return false;
    }
  }
  return true;
}

bool is_instance_like_uid(std::string_view value) {
  return is_valid_uid(value) && std::count(value.begin(), value.end(), '.') >= 4 && !is_standard_uid(value);
}

}  // namespace vx::pacs
