// Counting usage and errors: the day key, the save interval, the caps, the
// month table and counting from many threads.
#include <gtest/gtest.h>
#include <time.h>

#include <thread>

#include "counting.h"
#include "environment.h"
#include "test_support.h"

namespace vx::improve {
namespace {

using namespace testing;

// Every test begins with a file in which counting is already on. A test that needs another store
// overwrites the file before it builds Loaded, which reads it only then.
class Counting : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir.file(), serialize_stored(counting_store())); }
  TempDir dir;
  FakeClock clock{utc_seconds(2025, 3, 10, 3)};
  ScriptedService service;
};

TEST_F(Counting, DayIsCountedOncePerDayAlsoAcrossARestart) {
  {
    Loaded loaded(dir.path(), clock, service);
    loaded.statistics.count_usage("start");
    loaded.statistics.count_usage("use.cine");
    // "day" was never asked for: the first count_usage of a day adds it, and the second call
    // leaves it at 1.
    EXPECT_EQ(loaded.store().months["2025-03"].counts, (CountMap{{"day", 1}, {"start", 1}, {"use.cine", 1}}));
    // The clock has not moved since the save at start, so these counts are still only in memory.
    // mark_clean_exit writes them without waiting for the interval, and the next run depends on
    // that to reach "start" 2.
    loaded.statistics.mark_clean_exit();
  }
  {
    Loaded loaded(dir.path(), clock, service);  // same day, new run
    loaded.statistics.count_usage("start");
    EXPECT_EQ(loaded.store().months["2025-03"].counts["day"], 1u);
    EXPECT_EQ(loaded.store().months["2025-03"].counts["start"], 2u);
    // The first attempt of the next day counts "day" even for a rejected key.
    clock.advance_days(1);
    loaded.statistics.count_usage("no.such-key");
    EXPECT_EQ(loaded.store().months["2025-03"].counts["day"], 2u);
    EXPECT_EQ(loaded.store().last_day, "2025-03-11");
    // The rejected key leaves no entry of its own, although the attempt did move "day" and
    // last_day on.
    EXPECT_EQ(loaded.store().months["2025-03"].counts.count("no.such-key"), 0u);
    loaded.statistics.mark_clean_exit();
  }
  EXPECT_EQ(stored_in(dir.file()).months["2025-03"].counts["day"], 2u);
}

TEST_F(Counting, CountsReachTheDiskAtMostEveryTwentySeconds) {
  Loaded loaded(dir.path(), clock, service);  // saved at start
  // The interval runs from this first save, so the file's text is kept to show that later counts
  // leave it untouched.
  const std::string at_start = read_file(dir.file());
  clock.advance(std::chrono::seconds(5));
  loaded.statistics.count_usage("start");
  EXPECT_TRUE(loaded.state().dirty);
  EXPECT_EQ(read_file(dir.file()), at_start);
  clock.advance(std::chrono::milliseconds(14'900));  // 19.9 s since the save
  loaded.statistics.count_usage("start");
  EXPECT_EQ(read_file(dir.file()), at_start);
  clock.advance(std::chrono::milliseconds(100));  // 20 s
  loaded.statistics.count_usage("start");
  EXPECT_FALSE(loaded.state().dirty);
  // All three counts arrive together: the first two waited in memory until the save that the third
  // one set off.
  EXPECT_EQ(stored_in(dir.file()).months["2025-03"].counts["start"], 3u);
  // Errors follow the same rule.
  clock.advance(std::chrono::seconds(1));
  loaded.statistics.count_error("TypeError", "app.js:10:20");
  EXPECT_TRUE(loaded.state().dirty);
  EXPECT_EQ(stored_in(dir.file()).months["2025-03"].errors.size(), 0u);
  // 21 s have now passed since the last save, so the next error is written together with the one
  // that was waiting.
  clock.advance(std::chrono::seconds(20));
  loaded.statistics.count_error("TypeError", "app.js:10:20");
  EXPECT_EQ(stored_in(dir.file()).months["2025-03"].errors, (CountMap{{"TypeError@app.js:10:20", 2}}));
  // improve_error does not count "day".
  EXPECT_EQ(loaded.store().months["2025-03"].counts["day"], 1u);
}

TEST_F(Counting, CountsStopAtOneMillion) {
  Stored s = counting_store();
  // One count lies just below the cap, one on it and one at the largest 32-bit value, where a
  // plain increment would wrap to 0. "start" goes from 999,999 to 1,000,000 on the first pass and
  // stays there for the other two.
  s.months["2025-03"].counts = {{"start", 999'999}, {"use.cine", 4'294'967'295u}, {"mpr", 1'000'000}};
  s.months["2025-03"].errors = {{"Panic@other", 4'294'967'295u}};
  write_file(dir.file(), serialize_stored(s));
  Loaded loaded(dir.path(), clock, service);
  for (int i = 0; i < 3; ++i) {
    loaded.statistics.count_usage("start");
    loaded.statistics.count_usage("use.cine");
    loaded.statistics.count_usage("mpr");
    // An empty place is counted under "other", so this reaches the key "Panic@other" set above.
    loaded.statistics.count_error("Panic", "");
  }
  const Month m = loaded.store().months["2025-03"];
  EXPECT_EQ(m.counts.at("start"), 1'000'000u);
  EXPECT_EQ(m.counts.at("use.cine"), 1'000'000u);
  EXPECT_EQ(m.counts.at("mpr"), 1'000'000u);
  EXPECT_EQ(m.errors.at("Panic@other"), 1'000'000u);
  EXPECT_EQ(saturating_increment(0), 1u);
  EXPECT_EQ(saturating_increment(999'999), 1'000'000u);
}

TEST_F(Counting, TheThirteenthMonthDropsTheOldest) {
  Loaded loaded(dir.path(), clock, service, "1.4.5");
  clock.set(utc_seconds(2024, 1, 15));
  for (int month = 0; month < 12; ++month) {
    loaded.statistics.count_usage("start");
    // Starting from the 15th, steps of 31 days enter a new month each time without skipping one:
    // 15 January, 15 February, 17 March and so on to 21 December. The last step leaves the clock
    // at 21 January 2025.
    clock.advance_days(31);
  }
  Stored s = loaded.store();
  ASSERT_EQ(s.months.size(), 12u);
  EXPECT_EQ(s.months.begin()->first, "2024-01");
  EXPECT_EQ(clock.unix_seconds() >= utc_seconds(2025, 1, 1), true);
  loaded.statistics.count_usage("start");  // January 2025: the thirteenth month
  s = loaded.store();
  ASSERT_EQ(s.months.size(), 12u);
  // The new month pushed out January 2024. Month texts with four-digit years sort by date, so the
  // first key in the map is the oldest month.
  EXPECT_EQ(s.months.begin()->first, "2024-02");
  EXPECT_EQ(s.months.rbegin()->first, "2025-01");
}

TEST_F(Counting, AMonthTakesTheVersionOfItsLatestCount) {
  Stored s = counting_store();
  s.months["2025-03"].version = "1.4.4";
  s.months["2025-03"].counts["start"] = 1;
  write_file(dir.file(), serialize_stored(s));
  Loaded loaded(dir.path(), clock, service, "1.4.5");
  // Loading alone leaves the version as it was; only a count stamps the month with the running
  // one.
  EXPECT_EQ(loaded.store().months["2025-03"].version, "1.4.4");
  loaded.statistics.count_usage("start");
  EXPECT_EQ(loaded.store().months["2025-03"].version, "1.4.5");
}

TEST_F(Counting, TheMonthTurnsAtMidnightInUtcPlusSevenWhateverTheTimeZone) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer. Afterwards old only tells whether TZ
  // was set at all.
  const std::string saved = old ? old : "";
  setenv("TZ", "America/Los_Angeles", 1);
  tzset();
  {
    Loaded loaded(dir.path(), clock, service);
    // This is 23:59:59 on 31 January at UTC plus seven, and one second later it is February there.
    // In Los Angeles both moments fall on the morning of 31 January, so a month taken from local
    // time would put both counts in January.
    clock.set(utc_seconds(2025, 1, 31, 16, 59, 59));
    loaded.statistics.count_usage("start");
    clock.set(utc_seconds(2025, 1, 31, 17, 0, 0));
    loaded.statistics.count_usage("start");
    const Stored s = loaded.store();
    EXPECT_EQ(s.months.at("2025-01").counts.at("start"), 1u);
    EXPECT_EQ(s.months.at("2025-02").counts.at("start"), 1u);
    EXPECT_EQ(s.months.at("2025-02").counts.at("day"), 1u);
    EXPECT_EQ(s.last_day, "2025-02-01");
  }
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(Counting, AMonthKeepsThirtyErrorKeys) {
  Loaded loaded(dir.path(), clock, service);
  // Thirty different places fill the table, and the thirty-first is turned away without pushing
  // out an older one.
  for (int line = 1; line <= 31; ++line) loaded.statistics.count_error("TypeError", "app.js:" + std::to_string(line) + ":1");
  Month m = loaded.store().months["2025-03"];
  EXPECT_EQ(m.errors.size(), 30u);
  EXPECT_EQ(m.errors.count("TypeError@app.js:31:1"), 0u);
  // A full table still counts the keys it holds, so the first place rises to 2 while the refused
  // one stays out.
  loaded.statistics.count_error("TypeError", "app.js:1:1");
  loaded.statistics.count_error("TypeError", "app.js:31:1");
  m = loaded.store().months["2025-03"];
  EXPECT_EQ(m.errors.at("TypeError@app.js:1:1"), 2u);
  EXPECT_EQ(m.errors.count("TypeError@app.js:31:1"), 0u);
}

TEST_F(Counting, NothingIsCountedWithoutTheNoticeOrAfterNo) {
  // Three stores, each with its own reason not to count: a yes without any notice shown, a no
  // after the notice, and a notice shown under the older number "0".
  Stored only_answer;
  only_answer.answer = Answer{true, "1", "2025-03-01"};
  Stored said_no = counting_store();
  said_no.answer = Answer{false, "1", "2025-03-01"};
  Stored old_notice = counting_store();
  old_notice.told->notice = "0";
  for (const Stored& s : {only_answer, said_no, old_notice}) {
    write_file(dir.file(), serialize_stored(s));
    Loaded loaded(dir.path(), clock, service);
    loaded.statistics.count_usage("start");
    loaded.statistics.count_error("TypeError", "app.js:1:1");
    EXPECT_TRUE(loaded.store().months.empty());
    // Not even the day is noted, so the refusal comes before the "day" key is handled.
    EXPECT_EQ(loaded.store().last_day, "");
  }
}

TEST_F(Counting, SixteenThreadsCountExactly) {
  Loaded loaded(dir.path(), clock, service);
  constexpr int kThreads = 16;
  constexpr int kEach = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        loaded.statistics.count_usage("use.cine");
        // Each thread moves the clock 20 times, 320 steps or 2240 s in all. That sets off many
        // saves in the middle of counting, yet stays within the same day.
        if (i % 100 == 0) clock.advance(std::chrono::seconds(7));  // saves now and then
        if (t == 0 && i % 500 == 0) loaded.statistics.count_error("Error", "");
      }
    });
  }
  for (auto& t : threads) t.join();
  // Counts made since the last save are still in memory, so the file holds the full total only
  // after this call. The threads must be joined first.
  loaded.statistics.mark_clean_exit();
  std::uint32_t total = 0;
  for (const auto& [month, record] : stored_in(dir.file()).months) {
    if (record.counts.count("use.cine")) total += record.counts.at("use.cine");
  }
  // 16 threads of 2000 counts make 32000; a single lost update would leave the sum short.
  EXPECT_EQ(total, kThreads * kEach);
}

TEST_F(Counting, TheEnvironmentCountsTheMemoryRangeAndNoSystem) {
  Loaded loaded(dir.path(), clock, service);
  loaded.statistics.count_environment();
  const CountMap counts = loaded.store().months["2025-03"].counts;
  // The expected key is worked out from this machine's own memory, so the test holds on any
  // machine whose size has a range. The exact comparison below also shows that no key for the
  // system was added.
  const std::optional<std::string> ram = ram_key(total_memory_bytes());
  ASSERT_TRUE(ram);
  EXPECT_EQ(counts, (CountMap{{"day", 1}, {*ram, 1}}));
}

}  // namespace
}  // namespace vx::improve
