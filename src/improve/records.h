// The records kept in improve.json and the rule that decides whether
// counting is allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::improve {

// The version of the privacy notice; a change in what is sent needs a new one.
inline constexpr std::string_view kNoticeVersion = "1";
inline constexpr std::uint32_t kCountCap = 1'000'000;
inline constexpr std::size_t kMonthsKept = 12;
inline constexpr std::size_t kErrorKeysPerMonth = 30;
// What this build reports as its platform.
inline constexpr std::string_view kPlatform = "linux-x64";

// The notice was shown.
struct Told {
  std::string notice;
  std::string day;  // YYYY-MM-DD of the first showing
  std::uint64_t at = 0;  // its day number
  bool operator==(const Told&) const = default;
};

// The user's explicit choice.
struct Answer {
  bool on = false;
  std::string notice;
  std::string day;
  bool operator==(const Answer&) const = default;
};

// Maps ordered by key, byte by byte.
using CountMap = std::map<std::string, std::uint32_t>;

struct Month {
  std::string version;  // the program version of the latest count
  CountMap counts;      // usage key -> count
  CountMap errors;      // error key -> count, at most kErrorKeysPerMonth keys
  bool operator==(const Month&) const = default;
};

// The content of improve.json.
struct Stored {
  std::optional<Told> told;
  std::optional<Answer> answer;
  bool running = false;
  std::string last_day;
  std::string id;  // 32 lower-case hexadecimal characters, or empty
  std::map<std::string, Month> months;
  std::optional<std::string> sent;
  bool tried = false;
  std::vector<std::string> forget;
  bool operator==(const Stored&) const = default;
};

// Counting is allowed once the current notice was shown, unless the user said no.
inline bool counting_allowed(const Stored& s) {
  return s.told && s.told->notice == kNoticeVersion && (!s.answer || s.answer->on);
}

}  // namespace vx::improve
