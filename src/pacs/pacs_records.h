// What a PACS search and a series listing answer, whichever way the PACS is
// reached (HTTP gateway or DICOM network): the records, their order and
// their JSON form.
#pragma once

#include <string>
#include <vector>

#include "answer.h"

namespace vx::pacs {

// One study found; every field present, empty when unknown.
struct PacsStudy {
  std::string study_uid;  // "studyUid"
  std::string date;       // YYYYMMDD as the PACS gives it
  std::string time;
  std::string modality;
  std::string description;
  std::string accession;
  std::string patient_name;  // "^" turned into spaces
  std::string patient_sex;
  std::string patient_age;
};

// Newest first, stable: by date, then time, compared byte by byte as text
// (an empty date is the smallest, so undated studies come last).
void sort_studies(std::vector<PacsStudy>& studies);

// Keeps the first study of each Study Instance UID, wherever its repeats are.
void drop_repeated_studies(std::vector<PacsStudy>& studies);

// The compact JSON text of the list, keys in the order studyUid, date, time,
// modality, description, accession, patientName, patientSex, patientAge.
std::string write_study(const std::vector<PacsStudy>& studies);
// The same list as a JSON value, for a command's answer.
Json studies_json(const std::vector<PacsStudy>& studies);

struct PacsSeries {
  std::string series_uid;         // "seriesUid"
  std::vector<std::string> sops;  // SOP Instance UIDs, first-met order, no repeats, never empty
};

// A study's date (YYYYMMDD or empty) and its series in first-met order.
struct PacsSeriesList {
  std::string date;
  std::vector<PacsSeries> series;
};

// {"date":...,"series":[{"seriesUid":...,"sops":[...]}]}, compact, keys in that order.
std::string write_series_list(const PacsSeriesList& list);
Json series_list_json(const PacsSeriesList& list);

}  // namespace vx::pacs
