// The fatal-error hook: it records the failure's place once, chains to the
// hook installed before it, and never waits for the statistics lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <source_location>
#include <thread>

#include "fatal.h"
#include "test_support.h"

namespace vx::improve {
namespace {

using namespace testing;

// Each failure runs in a child process (gtest's death tests fork).
class FatalHookTest : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir.file(), serialize_stored(counting_store())); }

  // In the child: the process's statistics, with the hook installed.
  Statistics& load_in_child() {
    alarm(20);  // a deadlock ends the child by a signal instead of hanging the test
    auto* statistics = new Statistics("1.4.5", nullptr, clock, Statistics::Options{});
    statistics->load_store(dir.path(), "1.4.5");
    return *statistics;
  }
  CountMap errors_in_file() { return stored_in(dir.file()).months["2025-03"].errors; }

  TempDir dir;
  FakeClock clock{utc_seconds(2025, 3, 10, 3)};
};

std::string key_of(const std::source_location& where) {
  return "Panic@fatal_hook_test.cpp:" + std::to_string(where.line()) + ":" + std::to_string(where.column());
}

TEST_F(FatalHookTest, RecordsThePlaceOnceSavesAtOnceAndChains) {
  const auto where = std::source_location::current();
  EXPECT_EXIT(
      {
        set_fatal_hook([](const FatalPlace& place, std::string_view message) {
          const std::string line = "earlier hook: " + place.file + " " + std::string(message) + "\n";
          ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
          (void)ignored;
        });
        Statistics& statistics = load_in_child();
        statistics.load_store(dir.path(), "1.4.5");  // the cell is full: no second hook
        vx::fatal("it broke", where);
      },
      ::testing::ExitedWithCode(kFatalExitCode), "earlier hook: fatal_hook_test.cpp it broke");
  // Saved at once although the last save is less than 20 s old.
  EXPECT_EQ(errors_in_file(), (CountMap{{key_of(where), 1}}));
}

TEST_F(FatalHookTest, DoesNotWaitWhenTheFailingThreadHoldsTheLock) {
  const auto where = std::source_location::current();
  EXPECT_EXIT(
      {
        Statistics& statistics = load_in_child();
        StateMutex::Guard lock(statistics.state()->mutex);
        vx::fatal("failed under the lock", where);
      },
      ::testing::ExitedWithCode(kFatalExitCode), "failed under the lock");
  EXPECT_TRUE(errors_in_file().empty());
}

TEST_F(FatalHookTest, DoesNotWaitWhenAnotherThreadHoldsTheLock) {
  const auto where = std::source_location::current();
  EXPECT_EXIT(
      {
        Statistics& statistics = load_in_child();
        std::promise<void> held;
        std::thread([&] {
          StateMutex::Guard lock(statistics.state()->mutex);
          held.set_value();
          std::this_thread::sleep_for(std::chrono::seconds(60));
        }).detach();
        held.get_future().wait();
        vx::fatal("failed while busy", where);
      },
      ::testing::ExitedWithCode(kFatalExitCode), "failed while busy");
  EXPECT_TRUE(errors_in_file().empty());
}

TEST_F(FatalHookTest, GivesUpOnALockLeftBehindByAFailedHolder) {
  const auto where = std::source_location::current();
  EXPECT_EXIT(
      {
        Statistics& statistics = load_in_child();
        try {
          StateMutex::Guard lock(statistics.state()->mutex);
          throw std::runtime_error("failed while holding");
        } catch (const std::runtime_error&) {
        }
        // Ordinary operations use the state anyway.
        clock.advance(std::chrono::seconds(30));
        statistics.count_usage("start");
        vx::fatal("after a failed holder", where);
      },
      ::testing::ExitedWithCode(kFatalExitCode), "after a failed holder");
  const Stored s = stored_in(dir.file());
  EXPECT_EQ(s.months.at("2025-03").counts.at("start"), 1u);
  EXPECT_TRUE(s.months.at("2025-03").errors.empty());
}

TEST_F(FatalHookTest, RecordsNothingWhileCountingIsOff) {
  Stored off = counting_store();
  off.answer = Answer{false, "1", "2025-03-01"};
  write_file(dir.file(), serialize_stored(off));
  EXPECT_EXIT(
      {
        load_in_child();
        vx::fatal("off");
      },
      ::testing::ExitedWithCode(kFatalExitCode), "off");
  EXPECT_TRUE(stored_in(dir.file()).months.empty());
}

}  // namespace
}  // namespace vx::improve
