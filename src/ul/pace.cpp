/*
 * Turns the bytes read so far into a moving deadline: the message's start plus the allowance plus
 * bytes divided by the floor. begin and end switch between that rule and an idle clock, and
 * stalled applies whichever is in force.
 */
#include "pace.h"

namespace vx::ul {

// A floor of 0 becomes 1 because deadline divides by it.
Pace::Pace(std::chrono::milliseconds allowance, std::uint64_t floor_bytes_per_second)
    : allowance_(allowance),
      floor_(floor_bytes_per_second == 0 ? 1 : floor_bytes_per_second),
      idle_since_(Clock::now().time_since_epoch().count()) {}

void Pace::begin() {
  if (begun_.load() != 0) return;
  // Zeroed before begun_ is set, so a thread that sees the new message does not credit it with old
  // bytes.
  bytes_.store(0);
  begun_.store(Clock::now().time_since_epoch().count());
}

void Pace::end() {
  idle_since_.store(Clock::now().time_since_epoch().count());
  begun_.store(0);
}

Pace::Clock::time_point Pace::deadline(std::chrono::milliseconds allowance) const {
  Clock::rep begun = begun_.load();
  if (begun == 0) return Clock::time_point::max();
  // bytes / floor seconds of credit, in the clock's own unit
  auto credit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(bytes_.load()) / double(floor_)));
  return Clock::time_point(Clock::duration(begun)) + allowance + credit;
}

bool Pace::stalled(Clock::time_point now, std::chrono::milliseconds allowance) const {
  if (begun_.load() != 0) return now > deadline(allowance);
  return now - Clock::time_point(Clock::duration(idle_since_.load())) > allowance;
}

}  // namespace vx::ul
