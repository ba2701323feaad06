// The series of a study and the instances of each series, in display
// order, from Study Root C-FINDs on one association.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client.h"
#include "pacs_records.h"

namespace vx::dimse {

using pacs::PacsSeries;
using pacs::PacsSeriesList;

struct NumberedUid {
  std::int64_t number = 0;
  std::string uid;
};

// A signed decimal ("+" or "-" then digits); anything else or an overflow
// gives the largest value, so unnumbered entries sort last.
std::int64_t entry_number(const std::string& text);
// Ascending by number, then by UID as text; stable.
void sort_by_number_uid(std::vector<NumberedUid>& entries);

// The list's date is always empty on this path.
PacsSeriesList find_series(const Peer& peer, const std::string& study_uid, const Settings& settings);

}  // namespace vx::dimse
