/*
 * Checks how a release manifest is turned into a decision about an update. Each table row is sent
 * to read_manifest with the fixed running version 1.4.5, and the outcome is an error, a release on
 * offer, or neither, which means there is nothing newer. For an offered release the test also
 * compares the JSON from update_info and the download address and signature. A second table covers
 * the date parser by itself, with valid dates and near misses.
 */
#include <gtest/gtest.h>

#include "manifest.h"

namespace vx::update {
namespace {

using Json = nlohmann::json;

// The running version in every case. It is parsed during static initialisation, and the
// dereference relies on the text being a valid version.
const Version kCurrent = *parse_version("1.4.5");

Json linux_entry(const char* url = "https://h/velumix-1.5.0.run") {
  return {{"linux-x86_64", {{"url", url}, {"signature", "c2ln"}}}};
}

struct ManifestCase {
  const char* name;
  Json manifest;          // written with dump(); a string is sent as it stands
  const char* error;      // part of the expected error, or nullptr
  bool offered;           // a release is found
  Json info;              // the expected UpdateInfo when offered
  // The default equals the address linux_entry() uses; a row sets it only when the address comes
  // from elsewhere, as with the top-level url.
  const char* url = "https://h/velumix-1.5.0.run";
};

TEST(Manifest, ReadsReleasesAndRefusesBrokenManifests) {
  // A manifest without our platform. It is an error when the version is newer, but goes unnoticed
  // when it is not, so the version decides first.
  const Json windows_only = {{"windows-x86_64", {{"url", "u"}, {"signature", "s"}}}};
  // nlohmann::json turns a braced list of pairs that start with a string into an object, which is
  // why the array row needs Json::array. The row with its own offset, 23:30 at -05:00, is already
  // 21 November in UTC, yet the expected date stays 2026-11-20.
  const ManifestCase cases[] = {
      {"same version", {{"version", "1.4.5"}, {"platforms", linux_entry()}}, nullptr, false, nullptr},
      {"older version", {{"version", "1.4.4"}, {"platforms", linux_entry()}}, nullptr, false, nullptr},
      {"pre-release of the running version", {{"version", "1.4.5-rc.1"}, {"platforms", linux_entry()}}, nullptr,
       false, nullptr},
      {"not newer, no entry for this platform", {{"version", "1.4.5"}, {"platforms", windows_only}}, nullptr, false,
       nullptr},
      {"newer with notes and date in its own offset",
       {{"version", "1.5.0"}, {"notes", "- แก้ไข MPR · เร็วขึ้น"}, {"pub_date", "2026-11-20T23:30:00-05:00"},
        {"platforms", linux_entry()}},
       nullptr, true,
       {{"version", "1.5.0"}, {"current", "1.4.5"}, {"notes", "- แก้ไข MPR · เร็วขึ้น"}, {"date", "2026-11-20"}}},
      {"newer without notes or date", {{"version", "1.5.0"}, {"platforms", linux_entry()}}, nullptr, true,
       {{"version", "1.5.0"}, {"current", "1.4.5"}, {"notes", ""}, {"date", nullptr}}},
      {"notes and date null", {{"version", "1.5.0"}, {"notes", nullptr}, {"pub_date", nullptr}, {"platforms", linux_entry()}},
       nullptr, true, {{"version", "1.5.0"}, {"current", "1.4.5"}, {"notes", ""}, {"date", nullptr}}},
      {"leading v written as a semantic version", {{"version", "v1.5.0"}, {"platforms", linux_entry()}}, nullptr,
       true, {{"version", "1.5.0"}, {"current", "1.4.5"}, {"notes", ""}, {"date", nullptr}}},
      {"url and signature at the top level",
       {{"version", "1.4.6"}, {"url", "https://h/top.run"}, {"signature", "c2ln"}}, nullptr, true,
       {{"version", "1.4.6"}, {"current", "1.4.5"}, {"notes", ""}, {"date", nullptr}}, "https://h/top.run"},
      {"newer, no entry for this platform", {{"version", "1.5.0"}, {"platforms", windows_only}},
       "no entry for linux-x86_64", false, nullptr},
      {"entry without signature",
       {{"version", "1.5.0"}, {"platforms", {{"linux-x86_64", {{"url", "u"}}}}}}, "no \"url\" and \"signature\"",
       false, nullptr},
      {"no platforms and no top-level url", {{"version", "1.5.0"}}, "no \"url\" and \"signature\"", false, nullptr},
      {"version missing", {{"platforms", linux_entry()}}, "\"version\" is missing", false, nullptr},
      {"version not semantic", {{"version", "1.5"}, {"platforms", linux_entry()}}, "not a semantic version", false,
       nullptr},
      {"impossible date", {{"version", "1.5.0"}, {"pub_date", "2026-02-30T00:00:00Z"}, {"platforms", linux_entry()}},
       "RFC 3339", false, nullptr},
      {"notes not a text", {{"version", "1.5.0"}, {"notes", 3}, {"platforms", linux_entry()}}, "\"notes\"", false,
       nullptr},
      {"not JSON", "<html>502 Bad Gateway</html>", "not a JSON object", false, nullptr},
      {"a JSON array", Json::array({1, 2}), "not a JSON object", false, nullptr},
  };
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A string must go out raw: dump() would put quotes around the HTML text and make it valid
    // JSON, so the row would no longer test a body that fails to parse.
    std::string body = c.manifest.is_string() ? c.manifest.get<std::string>() : c.manifest.dump();
    ManifestOutcome outcome = read_manifest(body, kCurrent, kPlatformKey);
    if (c.error) {
      EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
      // The page shows every manifest fault as "no update on the server".
      EXPECT_NE(outcome.error.find("valid release JSON"), std::string::npos) << outcome.error;
      EXPECT_FALSE(outcome.release.has_value());
      continue;
    }
    EXPECT_EQ(outcome.error, "");
    // Must be an assertion, because the lines below dereference the release. With no error, an
    // empty release means that no update is offered.
    ASSERT_EQ(outcome.release.has_value(), c.offered);
    if (!c.offered) continue;
    // Compares JSON objects, so the order of the keys does not matter.
    EXPECT_EQ(update_info(*outcome.release), c.info);
    EXPECT_EQ(outcome.release->url, c.url);
    EXPECT_EQ(outcome.release->signature, "c2ln");
  }
}

// The offset is checked for its form but never applied to the date. Second 60 is accepted, for
// leap seconds, while hour 24 is not. 29 February passes in 2024 but fails in 2023 and in 2100, a
// century year that 400 does not divide.
TEST(Manifest, Rfc3339DateIsTheDateAsWritten) {
  struct Case {
    const char* text;
    const char* date;  // nullptr: not a valid date-time
  } cases[] = {
      {"2026-11-20T10:00:00Z", "2026-11-20"},
      {"2026-11-20t10:00:00z", "2026-11-20"},
      {"2026-11-20 10:00:00+07:00", "2026-11-20"},
      {"2026-11-20T23:59:60.123456-12:00", "2026-11-20"},
      {"2024-02-29T00:00:00Z", "2024-02-29"},
      {"0999-01-01T00:00:00Z", "0999-01-01"},
      {"2023-02-29T00:00:00Z", nullptr},
      {"2100-02-29T00:00:00Z", nullptr},
      {"2026-13-01T00:00:00Z", nullptr},
      {"2026-11-20T24:00:00Z", nullptr},
      {"2026-11-20T10:00:00", nullptr},
      {"2026-11-20T10:00:00+0700", nullptr},
      {"2026-11-20T10:00:00.Z", nullptr},
      {"2026-11-20", nullptr},
      {"2026-11-20T10:00:00Z trailing", nullptr},
  };
  for (const Case& c : cases) {
    auto date = rfc3339_date(c.text);
    if (c.date) {
      // Comparing with an optional makes an unexpected refusal a plain test failure; dereferencing
      // an empty result would be undefined behaviour.
      EXPECT_EQ(date, std::optional<std::string>(c.date)) << c.text;
    } else {
      EXPECT_FALSE(date.has_value()) << c.text;
    }
  }
}

}  // namespace
}  // namespace vx::update
