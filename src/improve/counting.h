// Counters per month: the month table with its retention rule, usage counts
// and error counts. All of these are called with the statistics lock held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records.h"

namespace vx::improve {

// count + 1, but never above kCountCap (a count already above it becomes the cap).
std::uint32_t saturating_increment(std::uint32_t count);

// The record of a month, created when missing (dropping the oldest months
// while kMonthsKept are held); its version becomes the given one.
Month& month_entry(Stored& store, const std::string& month, const std::string& version);

// Counts a usage key when counting is allowed and the key is valid.
bool bump_month_count(Stored& store, std::string_view key, const std::string& month, const std::string& version);

// Counts an error key when counting is allowed; a month keeps at most
// kErrorKeysPerMonth different keys.
bool count_error(Stored& store, const std::string& key, const std::string& month, const std::string& version);

}  // namespace vx::improve
