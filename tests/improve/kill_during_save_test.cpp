// A process killed at any moment while saving leaves improve.json holding
// either the state before that save or the one after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <random>
#include <thread>

#include "test_support.h"

namespace vx::improve {
namespace {

using namespace testing;

TEST(KillDuringSave, TheFileIsAlwaysTheOldOrTheNewState) {
  TempDir dir;
  write_file(dir.file(), serialize_stored(counting_store()));
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 20'000);
  std::uint32_t last = 0;
  for (int kill_number = 0; kill_number < 200; ++kill_number) {
    std::string folder = dir.path().string();
    char* argv[] = {const_cast<char*>(IMPROVE_SAVE_LOOP), folder.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, IMPROVE_SAVE_LOOP, nullptr, nullptr, argv, environ), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself after kill " << kill_number;

    std::optional<Stored> s = parse_stored(read_file(dir.file()));
    ASSERT_TRUE(s) << "unreadable after kill " << kill_number;
    // One whole state: its counter and its error keys belong together.
    const Month& month = s->months["2025-01"];
    const std::uint32_t n = month.counts.count("start") ? month.counts.at("start") : 0;
    ASSERT_EQ(month.errors.size(), n % 30) << "a mixed state after kill " << kill_number;
    for (const auto& [key, count] : month.errors) ASSERT_EQ(count, n);
    ASSERT_GE(n, last) << "an older state came back after kill " << kill_number;
    last = n;
  }
  EXPECT_GT(last, 0u);
}

}  // namespace
}  // namespace vx::improve
