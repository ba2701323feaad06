// Monthly usage reports: what one report holds and which months are due.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records.h"

namespace vx::improve {

// No report is due before this many days after the notice was first shown.
inline constexpr std::uint64_t kReportWaitDays = 7;

// One month's report (UsageReport): only valid usage keys and canonical
// error keys; the version only when it has the form of a version.
nlohmann::json usage_report(const std::string& client, const std::string& month, const Month& record);

// The months whose report may be sent now, oldest first: months before the
// current one, once counting is allowed and the wait since the notice is over.
std::vector<std::string> due_months(const Stored& store, const std::string& current_month, std::uint64_t day_number);

// The deletion request for a client id.
nlohmann::json forget_payload(const std::string& client);

}  // namespace vx::improve
