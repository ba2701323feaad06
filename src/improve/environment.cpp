/*
 * Turns raw machine facts into coarse usage keys, so that a count carries a range instead of an
 * exact size or build. Zero stands for unknown and gives no key, so the result of
 * total_memory_bytes can go straight into ram_key.
 */
#include "environment.h"

#include <sys/sysinfo.h>

#include <limits>

namespace vx::improve {

std::optional<std::string> windows_os_key(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so number fits 32 bits before the next multiplication and the
    // 64-bit value cannot wrap.
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (number == 0) return std::nullopt;
  return number > 21999 ? "os.win-11" : "os.win-10";
}

std::optional<std::string> ram_key(std::uint64_t total) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  if (total == 0) return std::nullopt;
  if (total < 9 * kGiB) return "ram.le8";
  // 15.5 GiB is not below 9 but is below 17, so it gives "ram.16".
  if (total < 17 * kGiB) return "ram.16";
  if (total < 33 * kGiB) return "ram.32";
  return "ram.gt32";
}

std::uint64_t total_memory_bytes() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  if (info.totalram > std::numeric_limits<std::uint64_t>::max() / unit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(info.totalram) * unit;
}

}  // namespace vx::improve
