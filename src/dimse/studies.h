// The study search of an HN over DICOM: Study Root C-FIND at level STUDY,
// with a second attempt for PACS that keep the HN without leading zeros.
#pragma once

#include <string>
#include <vector>

#include "answer.h"
#include "client.h"
#include "dataset.h"

namespace vx::dimse {

struct PacsStudy {
  std::string study_uid, date, time, modality, description, accession, patient_name, patient_sex, patient_age;
};

// hn9: the HN padded with zeros to nine digits.
std::vector<PacsStudy> find_studies(const Peer& peer, const std::string& hn9, const Settings& settings);

// The DICOM mapping of one response; nothing when its study UID is invalid.
std::optional<PacsStudy> study_from_response(const Identifier& identifier);
// Newest first by date, then time, compared as text; stable.
void sort_studies(std::vector<PacsStudy>& studies);
Json studies_json(const std::vector<PacsStudy>& studies);

}  // namespace vx::dimse
