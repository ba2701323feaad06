/*
 * Reads the system's wall and monotonic clocks behind the Clock interface, through one shared
 * instance.
 */
#include "clock.h"

namespace vx::improve {
namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t unix_seconds() const override {
    using namespace std::chrono;
    // floor rounds down before 1970 too: half a second before it gives -1, where duration_cast
    // gives 0.
    return floor<seconds>(system_clock::now().time_since_epoch()).count();
  }
  std::chrono::steady_clock::time_point monotonic() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace vx::improve
