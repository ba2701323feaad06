/*
 * Adds one to a usage or error counter in the record of a given month. Both counting functions
 * check consent before they ask for the month, so a disallowed count neither creates a record nor
 * changes its version.
 */
#include "counting.h"

#include "usage_keys.h"

namespace vx::improve {

std::uint32_t saturating_increment(std::uint32_t count) { return count >= kCountCap ? kCountCap : count + 1; }

Month& month_entry(Stored& store, const std::string& month, const std::string& version) {
  auto found = store.months.find(month);
  // The map is ordered by month text, so begin() is the oldest. Making room before the insert
  // means the new month is never the one dropped.
  if (found == store.months.end()) {
    while (store.months.size() >= kMonthsKept) store.months.erase(store.months.begin());
    found = store.months.emplace(month, Month{}).first;
  }
  found->second.version = version;
  return found->second;
}

bool bump_month_count(Stored& store, std::string_view key, const std::string& month, const std::string& version) {
  if (!counting_allowed(store) || !is_usage_key(key)) return false;
  std::uint32_t& count = month_entry(store, month, version).counts[std::string(key)];
  count = saturating_increment(count);
  return true;
}

bool count_error(Stored& store, const std::string& key, const std::string& month, const std::string& version) {
  if (!counting_allowed(store)) return false;
  Month& record = month_entry(store, month, version);
  auto found = record.errors.find(key);
  if (found != record.errors.end()) {
    found->second = saturating_increment(found->second);
    return true;
  }
  // A full record still counts its known keys above; just a new key is turned away.
  if (record.errors.size() >= kErrorKeysPerMonth) return false;
  record.errors.emplace(key, 1);
  return true;
}

}  // namespace vx::improve
