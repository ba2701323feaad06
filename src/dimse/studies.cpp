/*
 * Searches a peer for one patient's studies and turns the answers into records. Up to three
 * queries go out on one association, each looser than the last, and the first with an answer left
 * after the patient filter ends the search. Answers without a valid study UID fall out in the
 * mapping; the rest lose repeats and are sorted.
 */
#include "studies.h"

#include <algorithm>

#include "find.h"
#include "message.h"
#include "uid_rule.h"

namespace vx::dimse {
namespace {

const char* const kNonImageModalities[] = {"SR", "PR", "KO", "OT", "DOC"};

// Only the Patient ID narrows the search. An empty key matches everything and asks the peer to
// return that attribute.
std::vector<Key> study_keys(const std::string& patient_id) {
  return {
      {0x0010, 0x0020, "LO", patient_id}, {0x0020, 0x000D, "UI", ""}, {0x0008, 0x0020, "DA", ""},
      {0x0008, 0x0030, "TM", ""},         {0x0008, 0x1030, "LO", ""}, {0x0008, 0x0061, "CS", ""},
      {0x0008, 0x0050, "SH", ""},         {0x0010, 0x0010, "PN", ""}, {0x0010, 0x0040, "CS", ""},
      {0x0010, 0x1010, "AS", ""},
  };
}

// "000012345" gives "12345"; a text of zeros alone gives an empty string, which the search has to
// guard against.
std::string without_leading_zeros(const std::string& s) {
  std::size_t i = s.find_first_not_of('0');
  return i == std::string::npos ? std::string() : s.substr(i);
}

std::string trim_ascii(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::vector<Identifier> keep_patient(std::vector<Identifier> found, const std::string& hnz) {
  std::vector<Identifier> kept;
  for (Identifier& id : found) {
    std::string patient = id.text(0x0010, 0x0020);
    // Both sides are compared without leading zeros, so "0012345" passes for "12345". An answer
    // with no Patient ID is kept, as there is nothing to compare.
    if (patient.empty() || without_leading_zeros(patient) == hnz) kept.push_back(std::move(id));
  }
  return kept;
}

}  // namespace

std::optional<PacsStudy> study_from_response(const Identifier& id) {
  PacsStudy s;
  s.study_uid = id.text(0x0020, 0x000D);
  if (!valid_uid(s.study_uid)) return std::nullopt;
  s.date = id.text(0x0008, 0x0020);
  s.time = id.text(0x0008, 0x0030);
  s.description = id.text(0x0008, 0x1030);
  s.accession = id.text(0x0008, 0x0050);
  s.patient_sex = id.text(0x0010, 0x0040);
  s.patient_age = id.text(0x0010, 0x1010);

  std::string modalities = id.text(0x0008, 0x0061);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = modalities.find('\\', start);
    // With no further backslash, `end` is npos and serves as the count, which takes the rest of
    // the text.
    std::string piece = trim_ascii(modalities.substr(start, end == std::string::npos ? end : end - start));
    bool skip = piece.empty();
    for (const char* m : kNonImageModalities) skip |= piece == m;
    // "CT\SR\MR" becomes "CT/MR": the slash is added only once something stands before it.
    if (!skip) s.modality += (s.modality.empty() ? "" : "/") + piece;
    if (end == std::string::npos) break;
    start = end + 1;
  }

  std::string name = id.text(0x0010, 0x0010);
  // The caret parts the components of a DICOM name: "A^B^^" becomes "A B" once the trailing spaces
  // are trimmed.
  std::replace(name.begin(), name.end(), '^', ' ');
  s.patient_name = trim_ascii(name);
  return s;
}

std::vector<PacsStudy> find_studies(const Peer& peer, const std::string& hn9, const Settings& settings) {
  std::string hnz = without_leading_zeros(hn9);
  auto association = open_association(peer, settings);
  std::vector<Identifier> kept = keep_patient(find_study_root(*association, 1, "STUDY", study_keys(hn9)), hnz);
  // Skipped when there were no zeros to remove, as the query would be the same, and when nothing
  // is left, as an empty key would match every patient.
  if (kept.empty() && !hnz.empty() && hnz != hn9) {
    kept = keep_patient(find_study_root(*association, 2, "STUDY", study_keys(hnz)), hnz);
  }
  // A PACS matches the Patient ID exactly and may store the HN with any
  // number of leading zeros: the last attempt matches any prefix, and the
  // same rule keeps only the HN itself (912345 is not 12345).
  if (kept.empty() && !hnz.empty()) {
    kept = keep_patient(find_study_root(*association, 3, "STUDY", study_keys("*" + hnz)), hnz);
  }
  release_and_close(*association);

  std::vector<PacsStudy> studies;
  for (const Identifier& id : kept) {
    if (auto study = study_from_response(id)) studies.push_back(std::move(*study));
  }
  pacs::drop_repeated_studies(studies);
  pacs::sort_studies(studies);
  return studies;
}

}  // namespace vx::dimse
