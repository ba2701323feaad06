/*
 * Computes where windows go and what they are called from plain values: monitor lists, scale
 * factors, pair numbers and a callback that tells whether a label exists. Nothing is kept between
 * calls, and coordinates saturate at the 32-bit limits instead of wrapping.
 */
#include "placement.h"

#include <cmath>
#include <limits>

#include "window_labels.h"

namespace vx {

std::vector<host::Monitor> distinct_monitors(const std::vector<host::Monitor>& monitors) {
  std::vector<host::Monitor> out;
  for (const auto& m : monitors) {
    bool seen = false;
    // Position alone decides; two monitors at one position count as the same even if their scale
    // differs, and the earlier is kept.
    for (const auto& o : out) seen = seen || (o.position.x == m.position.x && o.position.y == m.position.y);
    if (!seen) out.push_back(m);
  }
  return out;
}

std::int32_t placement_offset(double scale_factor) {
  double v = 40.0 * scale_factor;
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  // The limits are checked while the value is still a double, because converting one that is out
  // of range to an integer is undefined. A scale of 1.33 gives 53.2 and so 53.
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

static std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  // The sum is made in 64 bits, where two 32-bit values cannot overflow.
  std::int64_t s = static_cast<std::int64_t>(a) + b;
  if (s > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (s < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(s);
}

host::Point placement_on(const host::Monitor& monitor) {
  // A monitor at (1920, 0) with scale 1.25 has an offset of 50, which gives (1970, 50).
  std::int32_t offset = placement_offset(monitor.scale_factor);
  return {saturating_add(monitor.position.x, offset), saturating_add(monitor.position.y, offset)};
}

std::optional<host::Monitor> other_monitor(const std::vector<host::Monitor>& monitors, const host::Monitor& current) {
  for (const auto& m : monitors) {
    if (m.position.x != current.position.x || m.position.y != current.position.y) return m;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> first_free_pair(const std::function<bool(const std::string&)>& exists) {
  for (std::uint32_t pair = 0; pair < kMaxPairs; ++pair) {
    auto [first, second] = pair_labels(pair);
    // Both labels must be free: if only "second" is still open, pair 0 counts as taken and pair 1
    // is tried.
    if (!exists(first) && !exists(second)) return pair;
  }
  return std::nullopt;
}

std::string displays_key(std::size_t monitors) {
  // 0 monitors give "displays.1" and 5 give "displays.3".
  std::size_t n = monitors < 1 ? 1 : monitors > 3 ? 3 : monitors;
  return "displays." + std::to_string(n);
}

std::string pair_window_title(const std::string& configured, std::uint32_t pair) {
  if (pair == 0) return configured;
  // The number shown counts from 1, so pair 1 is shown as 2.
  return configured + " (คนไข้อีกคน " + std::to_string(pair + 1) + ")";
}

}  // namespace vx
