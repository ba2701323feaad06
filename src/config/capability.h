// The page's capability: which of the host's own commands each window may
// call. The program's own commands are not subject to it.
#pragma once

#include <span>
#include <string_view>

namespace vx::config {

// The six window labels the capability covers.
bool capability_covers(std::string_view label);

// "plugin:window|title"-style names of every granted host command.
std::span<const std::string_view> granted_host_commands();

// True when a window with this label may call this host command.
bool capability_allows(std::string_view label, std::string_view command);

}  // namespace vx::config
