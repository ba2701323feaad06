// The arithmetic of window placement across monitors, free of the host.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host.h"

namespace vx {

// Monitors in the host's order, a monitor at the position of an earlier one
// (a mirrored display) left out.
std::vector<host::Monitor> distinct_monitors(const std::vector<host::Monitor>& monitors);

// 40 × scale, truncated toward zero and saturated to 32 bits; 0 for NaN.
std::int32_t placement_offset(double scale_factor);

// Where a window opens on a monitor before it is maximized there.
host::Point placement_on(const host::Monitor& monitor);

// The first monitor whose position differs from the current one's.
std::optional<host::Monitor> other_monitor(const std::vector<host::Monitor>& monitors, const host::Monitor& current);

// The first pair (0, 1, 2) neither of whose windows exists; none at the limit.
std::optional<std::uint32_t> first_free_pair(const std::function<bool(const std::string&)>& exists);

// "displays.<n>" with n clamped to 1..3.
std::string displays_key(std::size_t monitors);

// The title of a window of a pair: the configured title, or for pairs
// 1 and 2 "<title> (คนไข้อีกคน <pair + 1>)".
std::string pair_window_title(const std::string& configured, std::uint32_t pair);

}  // namespace vx
