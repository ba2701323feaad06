/*
 * Filters launch arguments into links and existing paths, and holds accepted items in a queue
 * until they are taken. The mutex lets append and take run on different threads.
 */
#include "opened.h"

#include <glib.h>

#include <system_error>
#include <utility>

namespace vx::opened {

void Opened::append(const std::vector<std::string>& items) {
  if (items.empty()) return;
  std::lock_guard lock(mutex_);
  items_.insert(items_.end(), items.begin(), items.end());
}

std::vector<std::string> Opened::take() {
  std::lock_guard lock(mutex_);
  // Swaps in an empty list under the lock, so an item is handed out once and none added meanwhile
  // is lost.
  return std::exchange(items_, {});
}

std::vector<std::string> launch_arguments(const std::vector<std::string>& args, const std::filesystem::path& base) {
  constexpr std::string_view kLinkPrefix = "velumix://";
  std::vector<std::string> accepted;
  for (const std::string& arg : args) {
    // Links are recognized before the path checks, which would drop them as missing files.
    if (std::string_view(arg).starts_with(kLinkPrefix)) {
      accepted.push_back(arg);
      continue;
    }
    if (arg.empty()) continue;
    std::filesystem::path p(arg);
    // With base "/home/a", "scan.zip" becomes "/home/a/scan.zip".
    if (!p.is_absolute()) p = base / p;
    std::error_code ec;
    auto status = std::filesystem::status(p, ec);  // follows links
    if (ec || !std::filesystem::exists(status)) continue;
    // Text form: bytes that are not UTF-8 become replacement characters.
    std::string text = p.string();
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    accepted.emplace_back(valid);
    g_free(valid);
  }
  return accepted;
}

}  // namespace vx::opened
