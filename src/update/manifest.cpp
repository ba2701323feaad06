/*
 * Turns the text from the update endpoint into one of three results: an error, a newer Release, or
 * neither when the running version is up to date. read_manifest checks the version, notes and date
 * before it compares versions, and looks for the platform entry, address and signature only
 * afterwards. A bad date is therefore an error even with nothing newer, while a missing platform
 * entry matters only for a newer release. update_info then turns a Release into JSON without its
 * address and signature.
 */
#include "manifest.h"

namespace vx::update {
namespace {

using Json = nlohmann::json;

// Reads exactly `count` digits and fails when the text ends too early. After a failure `value` may
// hold a partial number, so it counts only when the result is true.
bool digits_at(std::string_view s, std::size_t at, std::size_t count, int& value) {
  if (at + count > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// `month` must be 1 to 12, as it indexes the table. February has 29 days in 2000 and 2024 but 28
// in 1900.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A member that must be a string when present; null counts as absent.
bool optional_string(const Json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::optional<std::string> rfc3339_date(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The length test stands before the direct indexing: 19 is the length of "2026-11-20T10:00:00",
  // the part that must be there.
  if (!digits_at(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits_at(s, 5, 2, month) || s[7] != '-' ||
      !digits_at(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits_at(s, 11, 2, hour) ||
      s[13] != ':' || !digits_at(s, 14, 2, minute) || s[16] != ':' || !digits_at(s, 17, 2, second)) {
    return std::nullopt;
  }
  // The month's range is tested before days_in_month uses it. Second 60 is let through for leap
  // seconds.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    std::size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    // A point needs at least one digit after it, so "10:00:00.Z" is refused.
    if (at == start) return std::nullopt;
  }
  // The offset is required; a date-time that ends after its seconds is refused.
  if (at == s.size()) return std::nullopt;
  if (s[at] == 'Z' || s[at] == 'z') {
    if (at + 1 != s.size()) return std::nullopt;
  } else {
    int off_hour, off_minute;
    // An offset such as "+07:00" is six characters and must end the text. Testing that first keeps
    // the indexing after it in range.
    if ((s[at] != '+' && s[at] != '-') || at + 6 != s.size() || !digits_at(s, at + 1, 2, off_hour) ||
        s[at + 3] != ':' || !digits_at(s, at + 4, 2, off_minute) || off_hour > 23 || off_minute > 59) {
      return std::nullopt;
    }
  }
  // No conversion to UTC: "2026-11-20T01:00:00+07:00" gives 2026-11-20, though it is still the
  // 19th in UTC.
  return std::string(s.substr(0, 10));
}

ManifestOutcome read_manifest(std::string_view body, const Version& current, std::string_view platform) {
  // With `false` for exceptions, a syntax error gives a discarded value, which the next line tests
  // for.
  Json manifest = Json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return {kInvalidManifest + "the answer is not a JSON object", {}};

  auto version_member = manifest.find("version");
  if (version_member == manifest.end() || !version_member->is_string()) {
    return {kInvalidManifest + "\"version\" is missing", {}};
  }
  auto version = parse_version(version_member->get<std::string>());
  if (!version) return {kInvalidManifest + "\"version\" is not a semantic version", {}};

  std::optional<std::string> notes, pub_date;
  if (!optional_string(manifest, "notes", notes)) return {kInvalidManifest + "\"notes\" is not a text", {}};
  if (!optional_string(manifest, "pub_date", pub_date)) return {kInvalidManifest + "\"pub_date\" is not a text", {}};
  std::optional<std::string> date;
  if (pub_date) {
    date = rfc3339_date(*pub_date);
    if (!date) return {kInvalidManifest + "\"pub_date\" is not an RFC 3339 date-time", {}};
  }

  // The same or an older version gives an empty outcome, with neither error nor release. Versions
  // that differ only in build metadata compare as equal.
  if (compare_versions(*version, current) <= 0) return {};

  // The entry is the top level unless "platforms" is present. Once it is, a missing platform is an
  // error and the top level is no fallback.
  const Json* entry = &manifest;
  auto platforms = manifest.find("platforms");
  if (platforms != manifest.end()) {
    if (!platforms->is_object()) return {kInvalidManifest + "\"platforms\" is not an object", {}};
    auto found = platforms->find(std::string(platform));
    if (found == platforms->end() || !found->is_object()) {
      return {kInvalidManifest + "the release has no entry for " + std::string(platform), {}};
    }
    entry = &*found;
  }
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string()) {
    return {kInvalidManifest + "the release has no \"url\" and \"signature\"", {}};
  }

  Release release;
  // Written anew from the parsed version, so "v1.5.0" is reported as "1.5.0".
  release.version = version->text();
  release.current = current.text();
  release.notes = notes.value_or("");
  release.date = date;
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  return {{}, std::move(release)};
}

nlohmann::json update_info(const Release& release) {
  Json info = Json::object();
  info["version"] = release.version;
  info["current"] = release.current;
  info["notes"] = release.notes;
  // A missing date becomes JSON null, whereas missing notes are an empty string.
  info["date"] = release.date ? Json(*release.date) : Json(nullptr);
  return info;
}

}  // namespace vx::update
