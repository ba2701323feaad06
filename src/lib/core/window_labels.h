// Window labels and patient pairs: pair 0 is "main" and "second", pair N is
// "p<N>" and "p<N>-second". Per-window state of the modules is keyed by them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vx {

constexpr std::uint32_t kMaxPairs = 3;

// ("main", "second") for pair 0, ("p<n>", "p<n>-second") otherwise.
std::pair<std::string, std::string> pair_labels(std::uint32_t pair);

// The pair a label belongs to; every label of another form counts as pair 0.
std::uint32_t pair_of_label(std::string_view label);

}  // namespace vx
