// The series of a study and the instances of each series, in display
// order, from Study Root C-FINDs on one association.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "answer.h"
#include "client.h"

namespace vx::dimse {

struct PacsSeries {
  std::string series_uid;
  std::vector<std::string> sops;
};

struct NumberedUid {
  std::int64_t number = 0;
  std::string uid;
};

// A signed decimal ("+" or "-" then digits); anything else or an overflow
// gives the largest value, so unnumbered entries sort last.
std::int64_t entry_number(const std::string& text);
// Ascending by number, then by UID as text; stable.
void sort_by_number_uid(std::vector<NumberedUid>& entries);

std::vector<PacsSeries> find_series(const Peer& peer, const std::string& study_uid, const Settings& settings);
// {"date":"","series":[{"seriesUid":...,"sops":[...]}]}
Json series_list_json(const std::vector<PacsSeries>& series);

}  // namespace vx::dimse
