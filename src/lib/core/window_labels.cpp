/*
 * Converts between a pair number and its window labels, with pair 0 as the fallback for labels
 * that do not parse.
 */
#include "window_labels.h"

#include <charconv>

namespace vx {

std::pair<std::string, std::string> pair_labels(std::uint32_t pair) {
  if (pair == 0) return {"main", "second"};
  std::string first = "p" + std::to_string(pair);
  return {first, first + "-second"};
}

std::uint32_t pair_of_label(std::string_view label) {
  if (label.empty() || label.front() != 'p') return 0;
  constexpr std::string_view suffix = "-second";
  if (label.size() > 7 && label.ends_with(suffix)) label.remove_suffix(suffix.size());
  label.remove_prefix(1);
  if (label.starts_with('+')) label.remove_prefix(1);  // as decimal parsing allows
  if (label.empty()) return 0;
  std::uint32_t pair = 0;
  auto [end, ec] = std::from_chars(label.data(), label.data() + label.size(), pair);
  // The whole rest must be a number that fits 32 bits: "p2-second" gives 2, "p2x" and
  // "p4294967296" give 0. kMaxPairs is not applied, so "p7" gives 7.
  if (ec != std::errc() || end != label.data() + label.size()) return 0;
  return pair;
}

}  // namespace vx
