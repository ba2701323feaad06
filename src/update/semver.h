// Semantic versions (major.minor.patch, optional pre-release and build) and
// their precedence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
  std::string build;             // kept for writing, ignored for precedence

  std::string text() const;
};

// Strict parse; one leading "v" is allowed ("v1.5.0"). Nothing else is forgiven:
// no leading zeros in numbers, no empty identifiers.
std::optional<Version> parse_version(std::string_view text);

// Precedence: negative, zero or positive as a is lower, equal or higher than b.
int compare_versions(const Version& a, const Version& b);

}  // namespace vx::update
