// The release manifest of the update endpoint and the release it offers.
//
// {"version": "1.5.0", "notes": "...", "pub_date": "2026-11-20T10:00:00+07:00",
//  "platforms": {"linux-x86_64": {"url": "...", "signature": "..."}}}
// or, without "platforms", "url" and "signature" at the top level.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "semver.h"

namespace vx::update {

// The start of every text about a manifest that cannot be used.
inline const std::string kInvalidManifest = "could not fetch a valid release JSON from the update endpoint: ";

// The platform entry this build installs from.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

struct Release {
  std::string version;              // the release's version, as a semantic version
  std::string current;              // the running version
  std::string notes;                // "" when the manifest has none
  std::optional<std::string> date;  // YYYY-MM-DD in the manifest's own offset
  std::string url;                  // the installer package
  std::string signature;            // base64 of the minisign signature file
};

struct ManifestOutcome {
  std::string error;               // set when the manifest cannot be used
  std::optional<Release> release;  // empty when nothing newer is offered
};

ManifestOutcome read_manifest(std::string_view body, const Version& current, std::string_view platform);

// The calendar date of an RFC 3339 date-time, as written in its own offset;
// nothing when the text is not a valid date-time.
std::optional<std::string> rfc3339_date(std::string_view text);

// UpdateInfo {version, current, notes, date}.
nlohmann::json update_info(const Release& release);

}  // namespace vx::update
