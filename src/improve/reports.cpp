/*
 * Builds the bodies for usage reports and deletion requests, and picks the months that are due.
 * Stored keys and the version are checked again while a report is built, because improve.json can
 * be edited by hand; a bad entry is left out and the rest of the month still goes.
 */
#include "reports.h"

#include <algorithm>
#include <limits>

#include "calendar.h"
#include "usage_keys.h"

namespace vx::improve {
namespace {

bool is_version_text(const std::string& v) {
  return !v.empty() && v.size() <= 20 && std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

}  // namespace

nlohmann::json usage_report(const std::string& client, const std::string& month, const Month& record) {
  nlohmann::json counts = nlohmann::json::object();
  for (const auto& [key, n] : record.counts) {
    if (is_usage_key(key)) counts[key] = n;
  }
  nlohmann::json errors = nlohmann::json::object();
  for (const auto& [key, n] : record.errors) {
    if (is_canonical_error_key(key)) errors[key] = n;
  }
  return {{"action", "usage"},
          {"client", client},
          {"counts", std::move(counts)},
          {"errors", std::move(errors)},
          {"month", month},
          {"platform", std::string(kPlatform)},
          {"version", is_version_text(record.version) ? record.version : std::string()}};
}

std::vector<std::string> due_months(const Stored& store, const std::string& current_month, std::uint64_t day_number) {
  std::vector<std::string> due;
  if (!counting_allowed(store)) return due;
  // told can be dereferenced here because counting_allowed has just required it.
  const std::uint64_t at = store.told->at;
  // The sum stops at the maximum, since a huge stored day would otherwise wrap round to a small
  // one and make reports due at once. With at = 100, reports are due from day 107.
  const std::uint64_t ready = at > std::numeric_limits<std::uint64_t>::max() - kReportWaitDays
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : at + kReportWaitDays;
  if (day_number < ready) return due;
  for (const auto& [month, record] : store.months) {
    // A month key edited by hand into another form is never sent.
    if (month < current_month && is_month_text(month)) due.push_back(month);
  }
  return due;
}

nlohmann::json forget_payload(const std::string& client) { return {{"action", "forget"}, {"client", client}}; }

}  // namespace vx::improve
