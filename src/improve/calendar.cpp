/*
 * Turns a moment into a day number, and a day number into date and month texts, with integer
 * arithmetic alone. today_at runs both steps, and is_month_text checks text of the form month_text
 * gives.
 */
#include "calendar.h"

#include <cstdio>

namespace vx::improve {

// For example, 61,199 plus the offset of 25,200 is 86,399, still day 0; one second more gives day
// 1.
std::uint64_t day_number(std::int64_t unix_seconds) {
  const std::uint64_t seconds = unix_seconds < 0 ? 0 : static_cast<std::uint64_t>(unix_seconds);
  // seconds < 2^63, so adding the offset cannot overflow 64 bits.
  return (seconds + kDayOffsetSeconds) / 86'400;
}

CivilDate civil_from_days(std::uint64_t day) {
  // Days since 0000-03-01 in 400-year eras of 146097 days.
  const std::int64_t z = static_cast<std::int64_t>(day) + 719'468;
  const std::int64_t era = z / 146'097;
  const std::int64_t doe = z - era * 146'097;
  // Takes out the leap days before dividing, or the last days of an era would spill into a year
  // too many.
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years start in March here, so the leap day falls last and January and February belong to the
  // next civil year. Day 0 gives era 4, doe 135,080, yoe 369, doy 306 and mp 10: 1 January 1970.
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilDate date;
  date.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

namespace {

std::string year_and_month(const CivilDate& d) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u", static_cast<long long>(d.year), d.month);
  return buffer;
}

}  // namespace

std::string day_text(std::uint64_t day) {
  CivilDate d = civil_from_days(day);
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "-%02u", d.day);
  return year_and_month(d) + buffer;
}

std::string month_text(std::uint64_t day) { return year_and_month(civil_from_days(day)); }

Today today_at(std::int64_t unix_seconds) {
  const std::uint64_t number = day_number(unix_seconds);
  return Today{day_text(number), month_text(number), number};
}

bool is_month_text(std::string_view text) {
  if (text.size() < 7) return false;
  // Counted from the end because the year may be longer: in "12024-05" the dash is at 5.
  const std::size_t dash = text.size() - 3;
  if (text[dash] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == dash) continue;
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = (text[dash + 1] - '0') * 10 + (text[dash + 2] - '0');
  return month >= 1 && month <= 12;
}

}  // namespace vx::improve
