// The calendar of all statistics: the civil calendar in UTC+7, computed from
// the seconds since 1970 alone (never from the process's time zone).
#pragma once

#include <cstdint>
#include <string>

namespace vx::improve {

inline constexpr std::uint64_t kDayOffsetSeconds = 25'200;

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
};

// The day number (day 0 is 1970-01-01 in UTC+7) of a moment given as whole
// seconds since 1970-01-01 UTC; moments before 1970 count as 0.
std::uint64_t day_number(std::int64_t unix_seconds);

// The proleptic Gregorian date of a day number.
CivilDate civil_from_days(std::uint64_t day);

// "YYYY-MM-DD" and "YYYY-MM" (the year has at least four digits).
std::string day_text(std::uint64_t day);
std::string month_text(std::uint64_t day);

struct Today {
  std::string day;    // YYYY-MM-DD
  std::string month;  // YYYY-MM
  std::uint64_t number = 0;
};

Today today_at(std::int64_t unix_seconds);

// True for a month text the program itself would write: at least four year
// digits, "-", and a month 01 to 12.
bool is_month_text(std::string_view text);

}  // namespace vx::improve
