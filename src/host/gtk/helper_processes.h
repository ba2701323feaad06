// WebKit's helper processes (web content, networking) as this process's
// children, read from /proc: whether any of a kind is still running.
#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace vx::host {

enum class Helper { Web, Network };

// The children of this process of that kind that have not ended (zombies count as ended).
std::vector<pid_t> running_helpers(Helper kind);

}  // namespace vx::host
