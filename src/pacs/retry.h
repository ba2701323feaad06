// Retrying a gateway exchange: waits of 1, 2, 3 and 4 s after passing
// failures, as long as the next attempt would start within 15 s of the first.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "answer.h"
#include "identifiers.h"

namespace vx::pacs {

using Millis = std::chrono::milliseconds;

// What one HTTP exchange reports.
struct AttemptOutcome {
  enum class Kind { Done, Retry, Fail };
  Kind kind = Kind::Fail;
  Bytes answer;      // Done
  std::string text;  // Retry, Fail

  static AttemptOutcome done(Bytes answer) { return {Kind::Done, std::move(answer), {}}; }
  static AttemptOutcome retry(std::string text) { return {Kind::Retry, {}, std::move(text)}; }
  static AttemptOutcome fail(std::string text) { return {Kind::Fail, {}, std::move(text)}; }
};

struct RetryPolicy {
  std::array<Millis, 4> delays{Millis(1000), Millis(2000), Millis(3000), Millis(4000)};
  Millis budget{15000};
};

// Time as the retry loop sees it; tests give their own.
class RetryClock {
 public:
  virtual ~RetryClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(Millis wait) = 0;
};

// The monotonic clock and a real sleep.
RetryClock& steady_retry_clock();

// Runs attempts until one is Done or Fail, the delays run out, or the next
// wait would end at or past the budget; the last attempt's text is the error.
Checked<Bytes> run_attempts(const std::function<AttemptOutcome()>& attempt, const RetryPolicy& policy,
                            RetryClock& clock);

}  // namespace vx::pacs
