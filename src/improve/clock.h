// Where the statistics take the time from; tests give their own clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace vx::improve {

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds since 1970-01-01 UTC (negative before it).
  virtual std::int64_t unix_seconds() const = 0;
  // A monotonic instant, for the save interval.
  virtual std::chrono::steady_clock::time_point monotonic() const = 0;
};

// The system's clocks.
const Clock& system_clock();

}  // namespace vx::improve
