#include "wiring.h"

#include <chrono>
#include <future>
#include <memory>

#include "image_cache.h"
#include "pacs_commands.h"
#include "shell_commands.h"
#include "window_labels.h"

namespace vx {
namespace {

// How many windows of a pair exist. Asked from a pool thread: the windows
// live on the event loop, so the question goes there; a loop that does not
// answer in time (it is ending) counts as no windows.
int open_windows_in_pair(host::Host& host, std::uint32_t pair) {
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> open = answer->get_future();
  host.post([&host, pair, answer] {
    auto [first, second] = pair_labels(pair);
    answer->set_value(int(host.has_window(first)) + int(host.has_window(second)));
  });
  if (open.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return 0;
  return open.get();
}

}  // namespace

void wire_modules(Shell& shell) {
  register_shell_commands(shell);

  pacs::register_pacs_commands(shell.commands,
                               [&host = shell.host](std::uint32_t pair) { return open_windows_in_pair(host, pair); });
  shell.window_cleanups.push_back([](const std::string& label) { pacs::purge_image_cache(pair_of_label(label)); });
}

}  // namespace vx
