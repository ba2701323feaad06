/*
 * Orders study records, removes repeats and writes studies and series lists as JSON. One template
 * per record form serves two JSON types: the ordered one for compact text, the plain Json for a
 * command's answer.
 */
#include "pacs_records.h"

#include <algorithm>
#include <unordered_set>

namespace vx::pacs {
namespace {

// With ordered_json the assignments below set the order of the keys in the text, so moving a line
// changes what write_study returns.
template <class J>
J study_object(const PacsStudy& s) {
  J o = J::object();
  o["studyUid"] = s.study_uid;
  o["date"] = s.date;
  o["time"] = s.time;
  o["modality"] = s.modality;
  o["description"] = s.description;
  o["accession"] = s.accession;
  o["patientName"] = s.patient_name;
  o["patientSex"] = s.patient_sex;
  o["patientAge"] = s.patient_age;
  return o;
}

template <class J>
J series_list_value(const PacsSeriesList& list) {
  J series = J::array();
  for (const PacsSeries& s : list.series) {
    J one = J::object();
    one["seriesUid"] = s.series_uid;
    one["sops"] = s.sops;
    series.push_back(std::move(one));
  }
  J o = J::object();
  o["date"] = list.date;
  o["series"] = std::move(series);
  return o;
}

template <class J>
std::string compact(const J& value) {
  // An indent of -1 gives one line without added spaces; the replace handler puts U+FFFD for
  // invalid UTF-8, where the default would throw.
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace

void sort_studies(std::vector<PacsStudy>& studies) {
  std::stable_sort(studies.begin(), studies.end(), [](const PacsStudy& a, const PacsStudy& b) {
    if (a.date != b.date) return a.date > b.date;
    // Equal date and time compare false both ways, which keeps such studies in their incoming
    // order.
    return a.time > b.time;
  });
}

void drop_repeated_studies(std::vector<PacsStudy>& studies) {
  std::unordered_set<std::string> seen;
  std::vector<PacsStudy> kept;
  kept.reserve(studies.size());
  for (PacsStudy& s : studies) {
    // The set copies the UID before the study is moved from; insert reports false for a UID
    // already seen.
    if (seen.insert(s.study_uid).second) kept.push_back(std::move(s));
  }
  studies = std::move(kept);
}

std::string write_study(const std::vector<PacsStudy>& studies) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PacsStudy& s : studies) list.push_back(study_object<nlohmann::ordered_json>(s));
  return compact(list);
}

Json studies_json(const std::vector<PacsStudy>& studies) {
  Json list = Json::array();
  for (const PacsStudy& s : studies) list.push_back(study_object<Json>(s));
  return list;
}

std::string write_series_list(const PacsSeriesList& list) {
  return compact(series_list_value<nlohmann::ordered_json>(list));
}

Json series_list_json(const PacsSeriesList& list) { return series_list_value<Json>(list); }

}  // namespace vx::pacs
