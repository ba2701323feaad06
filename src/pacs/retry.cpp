/*
 * Repeats an exchange while it reports passing failures, with waits and a time budget from the
 * policy, measured on a replaceable clock.
 */
#include "retry.h"

#include <thread>

namespace vx::pacs {
namespace {

class SteadyClock final : public RetryClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(Millis wait) override { std::this_thread::sleep_for(wait); }
};

}  // namespace

RetryClock& steady_retry_clock() {
  static SteadyClock clock;
  return clock;
}

Checked<Bytes> run_attempts(const std::function<AttemptOutcome()>& attempt, const RetryPolicy& policy,
                            RetryClock& clock) {
  const auto start = clock.now();
  std::size_t next_delay = 0;
  for (;;) {
    AttemptOutcome outcome = attempt();
    if (outcome.kind == AttemptOutcome::Kind::Done) return Checked<Bytes>::ok(std::move(outcome.answer));
    if (outcome.kind == AttemptOutcome::Kind::Fail) return Checked<Bytes>::refused(std::move(outcome.text));
    // Four delays allow five attempts at most.
    if (next_delay == policy.delays.size()) return Checked<Bytes>::refused(std::move(outcome.text));
    Millis delay = policy.delays[next_delay++];
    // With attempts of 2 s each, the default policy sees failures at 2, 5, 9 and 14 s; 14 + 4 is
    // past 15, so the fourth attempt is the last. A running attempt is not cut short.
    if (clock.now() - start + delay >= policy.budget) return Checked<Bytes>::refused(std::move(outcome.text));
    clock.sleep_for(delay);
  }
}

}  // namespace vx::pacs
