/*
 * Remembers which window last had the focus and picks the one that should receive newly opened
 * items. The mutex guards only the remembered label; whether a window still exists is asked of the
 * host.
 */
#include "shell.h"

#include "window_labels.h"

namespace vx {

void Shell::set_last_focused(const std::string& label) {
  std::lock_guard lock(focus_mutex_);
  last_focused_ = label;
}

std::string Shell::last_focused() const {
  std::lock_guard lock(focus_mutex_);
  return last_focused_;
}

std::string Shell::target_window() const {
  std::string last = last_focused();
  // A remembered label can outlive its window, so it counts only while the host still has it.
  if (!last.empty() && host.has_window(last)) return last;
  for (std::uint32_t pair = 0; pair < kMaxPairs; ++pair) {
    auto [first, second] = pair_labels(pair);
    if (host.has_window(first)) return first;
    if (host.has_window(second)) return second;
  }
  return {};
}

}  // namespace vx
