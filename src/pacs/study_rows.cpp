/*
 * Builds one study record per row from fields that have no names. Some values come from a fixed
 * position and are dropped when their form is wrong; others are searched for across the row by
 * content. Modality and description try a position first and then search. A value that cannot be
 * found stays empty, except the study UID, whose absence drops the row.
 */
#include "study_rows.h"

#include <algorithm>
#include <array>
#include <optional>

#include "identifiers.h"
#include "uid_kinds.h"

namespace vx::pacs {
namespace {

// Field positions in a study row, counted from 0.
constexpr std::size_t kNameField = 4;
constexpr std::size_t kSexField = 8;
constexpr std::size_t kAgeField = 11;
constexpr std::size_t kTimeField = 14;
constexpr std::size_t kModalityField = 27;
constexpr std::size_t kDescriptionField = 28;

constexpr std::array<std::string_view, 18> kModalityCodes = {
    "CR", "CT", "MR", "US", "DX", "MG", "NM", "XA", "RF", "PT", "DR", "OT", "SC", "XC", "ES", "PX", "IO", "BMD"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool has_digit(std::string_view s) { return std::any_of(s.begin(), s.end(), is_digit); }
bool has_letter(std::string_view s) { return std::any_of(s.begin(), s.end(), is_letter); }

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): a Thai letter of three bytes
// counts as one.
std::size_t char_count(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool is_date(std::string_view s) {
  return s.size() == 8 && std::all_of(s.begin(), s.end(), is_digit) && (s.starts_with("19") || s.starts_with("20"));
}

// The longest instance UID in the row is taken as the study's; best points into row, so just the
// winner is copied.
std::string study_uid_of(const TextRow& row) {
  const std::string* best = nullptr;
  for (const std::string& field : row) {
    if (!is_instance_like_uid(field)) continue;
    if (!best || field.size() >= best->size()) best = &field;  // later wins on equal length
  }
  return best ? *best : std::string();
}

// Eight-digit dates compare as text in calendar order, so the latest in the row wins: 20240315
// over 19800101.
std::string date_of(const TextRow& row) {
  std::string best;
  for (const std::string& field : row) {
    if (is_date(field) && field > best) best = field;
  }
  return best;
}

// Field 27 trimmed, when the row reaches it and it is a modality code.
std::optional<std::string> coded_modality_field(const TextRow& row) {
  if (row.size() <= kModalityField) return std::nullopt;
  std::string code = trim_white(row[kModalityField]);
  if (!is_gateway_modality(code)) return std::nullopt;
  return code;
}

std::string modality_of(const TextRow& row) {
  // The fixed field is trimmed before its test; the search after it needs an exact match, so a
  // padded code elsewhere does not count.
  if (auto code = coded_modality_field(row)) return *code;
  for (const std::string& field : row) {
    if (is_gateway_modality(field)) return field;
  }
  return {};
}

std::string patient_name_of(const TextRow& row) {
  if (row.size() <= kNameField) return {};
  std::string name = trim_white(row[kNameField]);
  if (char_count(name) < 2 || has_digit(name)) return {};
  std::replace(name.begin(), name.end(), '^', ' ');
  // Trimmed again because a trailing ^ has become a space: AB^CD^ gives "AB CD".
  return trim_white(name);
}

std::string description_of(const TextRow& row) {
  // Field 28 is used directly when field 27 holds a modality code; an empty value or a UID there
  // falls through to the search.
  if (coded_modality_field(row) && row.size() > kDescriptionField) {
    std::string first = trim_white(row[kDescriptionField]);
    if (!first.empty() && !is_valid_uid(first)) return first;
  }
  std::string best;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string& field = row[i];
    // The length test already drops the two-letter modality codes, so BMD is the one that needs
    // naming. The name field is left out so that a patient's name is not taken for a description.
    if (i == kNameField || field.size() < 3 || field == "BMD") continue;
    if (field.find_first_of("^_") != std::string::npos || !has_letter(field) || has_digit(field)) continue;
    std::string trimmed = trim_white(field);
    // The longest text wins, the later one on equal length.
    if (!trimmed.empty() && trimmed.size() >= best.size()) best = std::move(trimmed);
  }
  return best;
}

std::string accession_of(const TextRow& row) {
  for (const std::string& field : row) {
    bool alnum = std::all_of(field.begin(), field.end(), [](char c) { return is_digit(c) || is_letter(c); });
    // Letters and digits must both occur: CR240017 passes, 240017 does not, and a UID already
    // fails on its dots.
    if (field.size() >= 6 && alnum && has_digit(field) && has_letter(field)) return field;
  }
  return {};
}

std::string sex_of(const TextRow& row) {
  if (row.size() <= kSexField) return {};
  std::string sex = trim_white(row[kSexField]);
  return sex == "F" || sex == "M" || sex == "O" ? sex : std::string();
}

std::string age_of(const TextRow& row) {
  if (row.size() <= kAgeField) return {};
  std::string age = trim_white(row[kAgeField]);
  // The size test comes first so that the indexing stays in range: 045Y passes, 45Y gives an empty
  // age.
  bool ok = age.size() == 4 && is_digit(age[0]) && is_digit(age[1]) && is_digit(age[2]) &&
            std::string_view("DWMY").find(age[3]) != std::string_view::npos;
  return ok ? age : std::string();
}

std::string time_of(const TextRow& row) {
  if (row.size() <= kTimeField) return {};
  std::string time = trim_white(row[kTimeField]);
  // 0930 and 093015.25 pass and are kept as written; 09:30 gives an empty time.
  bool ok = time.size() >= 4 && std::all_of(time.begin(), time.end(), [](char c) { return is_digit(c) || c == '.'; });
  return ok ? time : std::string();
}

}  // namespace

bool is_gateway_modality(std::string_view code) {
  return std::find(kModalityCodes.begin(), kModalityCodes.end(), code) != kModalityCodes.end();
}

std::vector<PacsStudy> studies_from_rows(const std::vector<TextRow>& rows) {
  std::vector<PacsStudy> studies;
  for (const TextRow& row : rows) {
    std::string uid = study_uid_of(row);
    if (uid.empty()) continue;
    PacsStudy s;
    s.study_uid = std::move(uid);
    s.date = date_of(row);
    s.modality = modality_of(row);
    s.patient_name = patient_name_of(row);
    s.description = description_of(row);
    s.accession = accession_of(row);
    s.patient_sex = sex_of(row);
    s.patient_age = age_of(row);
    s.time = time_of(row);
    studies.push_back(std::move(s));
  }
  return studies;
}

}  // namespace vx::pacs
