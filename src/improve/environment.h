// The environment summary counted once per start: the operating system and
// the installed memory, as usage keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::improve {

// The os key for the Windows build number as the registry stores it (a
// decimal text, maybe with trailing NULs): "os.win-11" above 21999, else
// "os.win-10"; nothing for 0 or a text that is not such a number.
std::optional<std::string> windows_os_key(std::string_view build_number);

// "ram." and the range of the total memory in bytes; nothing for 0.
std::optional<std::string> ram_key(std::uint64_t total_bytes);

// The total physical memory of this machine, or 0 when it cannot be asked.
std::uint64_t total_memory_bytes();

}  // namespace vx::improve
