// The study search of an HN over DICOM: Study Root C-FIND at level STUDY,
// with a second attempt for PACS that keep the HN without leading zeros.
#pragma once

#include <string>
#include <vector>

#include "client.h"
#include "dataset.h"
#include "pacs_records.h"

namespace vx::dimse {

using pacs::PacsStudy;

// hn9: the HN padded with zeros to nine digits.
std::vector<PacsStudy> find_studies(const Peer& peer, const std::string& hn9, const Settings& settings);

// The DICOM mapping of one response; nothing when its study UID is invalid.
std::optional<PacsStudy> study_from_response(const Identifier& identifier);

}  // namespace vx::dimse
