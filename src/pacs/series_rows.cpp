/*
 * Finds which columns of the rows hold image and series UIDs, then groups the images by series.
 * Columns qualify by how many rows hold an instance UID there, and are told apart by a
 * neighbouring standard UID or by how varied their values are. The rows are then read one by one
 * and their values checked again, because a chosen column may still hold something else in some
 * rows. Without an image column the result carries just the date.
 */
#include "series_rows.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "identifiers.h"
#include "uid_kinds.h"

namespace vx::pacs {
namespace {

bool is_date(std::string_view s) {
  return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         (s.starts_with("19") || s.starts_with("20"));
}

std::string first_date(const std::vector<TextRow>& rows) {
  for (const TextRow& row : rows) {
    for (const std::string& field : row) {
      if (is_date(field)) return field;
    }
  }
  return {};
}

struct Columns {
  std::optional<std::size_t> sop;
  std::optional<std::size_t> series;
};

// Columns holding an instance UID in at least half of all rows, ascending.
std::vector<std::size_t> candidate_columns(std::string_view study_uid, const std::vector<TextRow>& rows) {
  // The map keeps columns ascending, and choose_columns relies on that when it takes the first
  // match.
  std::map<std::size_t, std::size_t> counts;
  for (const TextRow& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (is_instance_like_uid(row[i]) && row[i] != study_uid) ++counts[i];
    }
  }
  std::vector<std::size_t> candidates;
  for (const auto& [column, count] : counts) {
    // Doubling avoids a rounded half: of 5 rows, 3 hits qualify (6 >= 5) and 2 do not (4 < 5).
    if (count * 2 >= rows.size()) candidates.push_back(column);
  }
  return candidates;
}

bool followed_by_standard_uid(std::size_t column, const std::vector<TextRow>& rows) {
  for (const TextRow& row : rows) {
    // is_standard_uid looks at the prefix and the group lengths but not at the characters, hence
    // the UID rule first. One matching row is enough.
    if (column + 1 < row.size() && is_valid_uid(row[column + 1]) && is_standard_uid(row[column + 1])) return true;
  }
  return false;
}

std::size_t distinct_values(std::size_t column, const std::vector<TextRow>& rows) {
  std::set<std::string_view> values;
  for (const TextRow& row : rows) {
    if (column < row.size()) values.insert(row[column]);
  }
  return values.size();
}

Columns choose_columns(const std::vector<std::size_t>& candidates, const std::vector<TextRow>& rows) {
  Columns chosen;
  if (candidates.empty()) return chosen;
  if (candidates.size() == 1) {
    chosen.sop = candidates.front();
    return chosen;
  }
  // A SOP Instance UID is usually followed by its SOP Class UID.
  for (std::size_t column : candidates) {
    if (followed_by_standard_uid(column, rows)) {
      chosen.sop = column;
      break;
    }
  }
  // Otherwise: a series column repeats its values, the SOP column does not.
  if (!chosen.sop) {
    std::size_t most = 0;
    for (std::size_t column : candidates) {
      std::size_t n = distinct_values(column, rows);
      // On a tie the later column wins. With 3 distinct values in column 2 and 40 in column 5,
      // column 5 is the SOP column and column 2 becomes the series column below.
      if (!chosen.sop || n >= most) {
        chosen.sop = column;
        most = n;
      }
    }
  }
  for (std::size_t column : candidates) {
    if (column != *chosen.sop) {
      chosen.series = column;
      break;
    }
  }
  return chosen;
}

}  // namespace

PacsSeriesList series_from_rows(std::string_view study_uid, const std::vector<TextRow>& rows) {
  auto is_instance_uid = [&](const std::string& v) { return is_instance_like_uid(v) && v != study_uid; };
  PacsSeriesList list;
  list.date = first_date(rows);
  Columns columns = choose_columns(candidate_columns(study_uid, rows), rows);
  if (!columns.sop) return list;
  // Series by UID and the SOP UIDs already listed in each, for large studies.
  std::unordered_map<std::string, std::size_t> series_index;
  std::vector<std::unordered_set<std::string>> listed;
  for (const TextRow& row : rows) {
    if (*columns.sop >= row.size() || !is_instance_uid(row[*columns.sop])) continue;
    const std::string& sop = row[*columns.sop];
    // An image without a usable series UID goes into a series named by the study UID.
    std::string series_uid(study_uid);
    if (columns.series && *columns.series < row.size() && is_instance_uid(row[*columns.series])) {
      series_uid = row[*columns.series];
    }
    // The index offered is the place a new series will take; a known UID keeps its old one.
    // list.series and listed must grow together, since one index serves both.
    auto [found, added] = series_index.try_emplace(series_uid, list.series.size());
    if (added) {
      list.series.push_back(PacsSeries{series_uid, {sop}});
      listed.push_back({sop});
    } else if (listed[found->second].insert(sop).second) {
      list.series[found->second].sops.push_back(sop);
    }
  }
  return list;
}

}  // namespace vx::pacs
