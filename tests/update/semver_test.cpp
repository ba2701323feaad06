/*
 * Checks parsing, ordering and writing of semantic versions. The helper v() parses a text that
 * must be valid, and the tests feed its results to compare_versions or write them back as text.
 * Refused texts go straight to parse_version, because v() would report them as failures.
 */
#include <gtest/gtest.h>

#include "semver.h"

namespace vx::update {
namespace {

Version v(const char* text) {
  auto version = parse_version(text);
  EXPECT_TRUE(version.has_value()) << text;
  // The fallback lets the test go on after the failure above without dereferencing an empty
  // optional.
  return version.value_or(Version{});
}

// Each version is lower than the next one.
TEST(Semver, PrecedenceFollowsTheSemanticVersioningRules) {
  // Numbers compare as numbers, so beta.2 is below beta.11 and 1.4.10 below 1.10.0. A pre-release
  // is below its own release.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.4.5", "1.4.6-rc.1", "1.4.10", "1.10.0",
                           "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    // Both directions are checked, so a comparison that gives the same sign either way fails.
    EXPECT_LT(compare_versions(v(ordered[i]), v(ordered[i + 1])), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(v(ordered[i + 1]), v(ordered[i])), 0) << ordered[i + 1] << " > " << ordered[i];
  }
}

TEST(Semver, EqualityIgnoresBuildMetadataAndALeadingV) {
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {{"1.4.5", "1.4.5"}, {"1.4.5+build.7", "1.4.5"}, {"v1.4.5", "1.4.5"}, {"1.4.5-rc.1+x", "1.4.5-rc.1"}};
  for (const Case& c : cases) EXPECT_EQ(compare_versions(v(c.a), v(c.b)), 0) << c.a << " = " << c.b;
}

TEST(Semver, WritesTheParsedVersionBack) {
  EXPECT_EQ(v("v1.5.0").text(), "1.5.0");
  EXPECT_EQ(v("1.5.0-rc.1+build.2").text(), "1.5.0-rc.1+build.2");
  // 2^64 - 1 is the largest number accepted; the list below refuses 2^64.
  EXPECT_EQ(v("18446744073709551615.0.0").text(), "18446744073709551615.0.0");
}

TEST(Semver, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"", "1", "1.4", "1.4.5.6", "01.4.5", "1.04.5", "1.4.5-", "1.4.5-01", "1.4.5-rc..1",
                           "1.4.5+", "1.4.5-rc_1", " 1.4.5", "1.4.5 ", "vv1.4.5", "1.-4.5", "1.4.x",
                           "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_version(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace vx::update
