/*
 * Checks the calendar that turns Unix seconds into day numbers, day texts and month texts at a
 * fixed offset of seven hours from UTC. Expected values come from fixed tables and from the C
 * library's gmtime_r and strftime, which serve as an independent second calculation. One test also
 * moves the whole process through several time zones, so the TZ variable is state shared with
 * everything else that runs in this process.
 */
#include "calendar.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <limits>

#include "clock.h"
#include "test_support.h"

namespace vx::improve {
namespace {

using testing::utc_seconds;

// Runs a test body with the process in another time zone.
class InTimeZone {
 public:
  explicit InTimeZone(const char* zone) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned. had_ keeps a TZ that was set but empty apart from one that was not set.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    had_ = std::getenv("TZ") != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~InTimeZone() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library takes up the restored zone only once tzset has read TZ again.
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(Calendar, DaysAndMonthsAreThoseOfUtcPlusSeven) {
  struct Case {
    std::int64_t seconds;
    const char* day;
    const char* month;
  };
  const Case cases[] = {
      {0, "1970-01-01", "1970-01"},
      {-1, "1970-01-01", "1970-01"},  // before 1970 counts as 0
      {std::numeric_limits<std::int64_t>::min(), "1970-01-01", "1970-01"},
      {utc_seconds(1969, 12, 31, 16, 59, 59), "1970-01-01", "1970-01"},
      {utc_seconds(2025, 1, 31, 16, 59, 59), "2025-01-31", "2025-01"},
      {utc_seconds(2025, 1, 31, 17, 0, 0), "2025-02-01", "2025-02"},
      {utc_seconds(2024, 12, 31, 17, 0, 0), "2025-01-01", "2025-01"},
      {utc_seconds(2024, 2, 28, 17, 0, 0), "2024-02-29", "2024-02"},
      {utc_seconds(2100, 2, 28, 17, 0, 0), "2100-03-01", "2100-03"},
      {utc_seconds(2000, 2, 28, 17, 0, 0), "2000-02-29", "2000-02"},
      {utc_seconds(10000, 1, 1, 0, 0, 0), "10000-01-01", "10000-01"},
  };
  for (const Case& c : cases) {
    const Today today = today_at(c.seconds);
    EXPECT_EQ(today.day, c.day) << c.seconds;
    EXPECT_EQ(today.month, c.month) << c.seconds;
    EXPECT_EQ(today.number, day_number(c.seconds));
  }
  // One day, 17 hours and the 7 hours of offset make exactly 2 days, so the number has just turned
  // to 2.
  EXPECT_EQ(day_number(utc_seconds(1970, 1, 2, 17)), 2u);
  // The largest moment still gives a date, without overflow.
  EXPECT_EQ(day_number(std::numeric_limits<std::int64_t>::max()),
            (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 25200) / 86400);
  EXPECT_FALSE(day_text(day_number(std::numeric_limits<std::int64_t>::max())).empty());
}

TEST(Calendar, AgreesWithTheCLibraryOverFourCenturies) {
  // 146097 days are one full Gregorian cycle of 400 years, so every leap-year rule comes up. The
  // extra 20000 days run into the next cycle.
  for (std::int64_t day = 0; day < 146097 + 20000; day += 7) {
    const time_t t = static_cast<time_t>(day * 86400);
    struct tm utc {};
    gmtime_r(&t, &utc);
    char expected[32];
    strftime(expected, sizeof expected, "%Y-%m-%d", &utc);
    ASSERT_EQ(day_text(static_cast<std::uint64_t>(day)), expected) << day;
  }
}

TEST(Calendar, NeverUsesTheProcessTimeZone) {
  for (const char* zone : {"America/Los_Angeles", "Pacific/Kiritimati", "UTC", "Asia/Bangkok"}) {
    InTimeZone in(zone);
    // At this moment Los Angeles is still at 09:00 on 31 January, so a date taken from the
    // process's zone would differ there.
    EXPECT_EQ(today_at(utc_seconds(2025, 1, 31, 17)).day, "2025-02-01") << zone;
    // The system clock as well: now plus seven hours, read in UTC.
    const std::int64_t now = system_clock().unix_seconds();
    const time_t shifted = static_cast<time_t>(now + 25200);
    struct tm utc {};
    gmtime_r(&shifted, &utc);
    char expected[32];
    strftime(expected, sizeof expected, "%Y-%m-%d", &utc);
    const Today today = today_at(system_clock().unix_seconds());
    // The clock is read twice. If midnight passes between the readings, the two days rightly
    // differ and the comparison is skipped.
    if (today.number == day_number(now)) {
      EXPECT_EQ(today.day, expected) << zone;
    }
  }
}

TEST(Calendar, MonthTextsOfTheProgramsOwnForm) {
  for (const char* good : {"2025-01", "2025-12", "10000-06", "0001-01"}) EXPECT_TRUE(is_month_text(good)) << good;
  for (const char* bad : {"", "2025-1", "2025-00", "2025-13", "25-01", "2025/01", "2025-01-01", "zzzz-zz", "2025-0a",
                          " 2025-01", "-2025-01"}) {
    EXPECT_FALSE(is_month_text(bad)) << bad;
  }
}

}  // namespace
}  // namespace vx::improve
