#include "retry.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gateway.h"

namespace vx::pacs {
namespace {

using std::chrono::milliseconds;

// Time that moves only when the code under test waits or an attempt takes time.
class ManualClock final : public RetryClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep_for(Millis wait) override { now_ += wait; }
  void pass(Millis d) { now_ += d; }
  long seconds() const { return std::chrono::duration_cast<milliseconds>(now_.time_since_epoch()).count() / 1000; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

struct Attempts {
  std::vector<long> starts;  // seconds
  Checked<Bytes> result = Checked<Bytes>::refused("not run");
};

// Every attempt takes `duration` and reports the outcome its number picks.
Attempts run(const std::function<AttemptOutcome(int)>& outcome, Millis duration = Millis(0)) {
  ManualClock clock;
  Attempts r;
  int n = 0;
  r.result = run_attempts(
      [&] {
        r.starts.push_back(clock.seconds());
        clock.pass(duration);
        return outcome(++n);
      },
      RetryPolicy{}, clock);
  return r;
}

TEST(Retry, ConstantPassingFailureUsesAllFourWaits) {
  Attempts r = run([](int n) { return AttemptOutcome::retry("HTTP 503 #" + std::to_string(n)); });
  EXPECT_EQ(r.starts, (std::vector<long>{0, 1, 3, 6, 10}));
  EXPECT_EQ(r.result.error(), "HTTP 503 #5");  // the last attempt's text
}

TEST(Retry, SlowFailuresRunOutOfTheBudget) {
  // Each attempt fails after a 5 s connect time-out: 0-5, wait 1, 6-11, wait 2,
  // 13-18; then 18 + 3 s would be past 15 s.
  Attempts r = run([](int n) { return AttemptOutcome::retry("timeout #" + std::to_string(n)); }, Millis(5000));
  EXPECT_EQ(r.starts, (std::vector<long>{0, 6, 13}));
  EXPECT_EQ(r.result.error(), "timeout #3");
}

TEST(Retry, BudgetIsExclusive) {
  // The fourth attempt starts at 6 s and ends at 11 s: 11 + 4 s is exactly
  // the budget, so there is no fifth attempt.
  ManualClock clock;
  std::vector<long> starts;
  auto result = run_attempts(
      [&] {
        starts.push_back(clock.seconds());
        if (starts.size() == 4) clock.pass(Millis(5000));  // 6 + 5 = 11; 11 + 4 = 15
        return AttemptOutcome::retry("x");
      },
      RetryPolicy{}, clock);
  EXPECT_EQ(starts, (std::vector<long>{0, 1, 3, 6}));
}

TEST(Retry, FailAndDoneEndAtOnce) {
  Attempts failed = run([](int n) { return n == 1 ? AttemptOutcome::retry("503") : AttemptOutcome::fail("HTTP 404"); });
  EXPECT_EQ(failed.starts.size(), 2u);
  EXPECT_EQ(failed.result.error(), "HTTP 404");

  Attempts done = run([](int n) { return n < 3 ? AttemptOutcome::retry("drop") : AttemptOutcome::done({1, 2, 3}); });
  EXPECT_EQ(done.starts, (std::vector<long>{0, 1, 3}));
  ASSERT_TRUE(done.result);
  EXPECT_EQ(done.result.value(), (Bytes{1, 2, 3}));

  Attempts empty = run([](int) { return AttemptOutcome::done({}); });
  ASSERT_TRUE(empty.result);
  EXPECT_TRUE(empty.result.value().empty());
}

TEST(GatewayHost, ChoiceTable) {
  const std::string none = "ยังไม่ได้ตั้งที่อยู่ PACS ของโรงพยาบาล: ใส่ที่ Settings › PACS";
  const std::string bad = "ที่อยู่ PACS ไม่ถูกต้อง: ใช้ IP หรือชื่อเครื่อง เช่น 10.1.2.3";
  struct Case {
    std::optional<std::string> variable;
    std::string gateway;
    std::string host;  // or the message
  };
  const Case cases[] = {
      {"10.9.9.9", "", "10.9.9.9"},
      {"10.9.9.9", "not valid/", "10.9.9.9"},
      {"pacs.local:8080", "10.0.0.1", "pacs.local:8080"},
      {" 10.9.9.9", "10.0.0.1", "10.0.0.1"},          // the variable is not trimmed
      {"http://10.9.9.9", "10.0.0.1", "10.0.0.1"},    // nor stripped of a scheme
      {"", "10.0.0.1", "10.0.0.1"},
      {"", "  ", none},
      {std::nullopt, "  10.0.0.1\t", "10.0.0.1"},
      {std::nullopt, "", none},
      {std::nullopt, " \u3000 ", none},
      {std::nullopt, "10.0.0.1/EVService", bad},
      {std::nullopt, "pacs.local:8080", "pacs.local:8080"},
      {std::nullopt, "พีแอคส์", bad},
  };
  for (const Case& c : cases) {
    auto host = choose_gateway_host(c.gateway, c.variable);
    EXPECT_EQ(host ? host.value() : host.error(), c.host) << c.variable.value_or("(unset)") << " / " << c.gateway;
  }
  setenv("QMX_PACS_HOST", " 10.9.9.9 ", 1);
  EXPECT_EQ(pacs_host_from_environment(), " 10.9.9.9 ");
  unsetenv("QMX_PACS_HOST");
  EXPECT_EQ(pacs_host_from_environment(), std::nullopt);
  EXPECT_EQ(gateway_url("pacs.local:8080"), "http://pacs.local:8080/EVService/EVService.dll");
}

}  // namespace
}  // namespace vx::pacs
