// A helper for the crash test: loads improve.json from the folder given and
// saves it again and again, each state a little different, until killed.
// Every state holds a counter n under "2025-01" and n % 30 error keys.
#include <cstdio>

#include "clock.h"
#include "improve.h"
#include "state.h"

using namespace vx::improve;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: improve_save_loop FOLDER\n");
    return 2;
  }
  Statistics statistics("1.4.5", nullptr, system_clock(), Statistics::Options{.install_fatal_hook = false});
  statistics.load_store(argv[1], "1.4.5");
  ImproveState& state = *statistics.state();
  for (;;) {
    StateMutex::Guard lock(state.mutex);
    Month& month = state.store.months["2025-01"];
    const std::uint32_t n = month.counts["start"] + 1;
    month.counts["start"] = n;
    month.errors.clear();
    for (std::uint32_t k = 0; k < n % 30; ++k) month.errors["Error@file-" + std::to_string(k) + ".js:1:1"] = n;
    if (!save_store(state)) return 1;
  }
}
