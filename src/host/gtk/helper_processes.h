// WebKit's helper processes (web content, networking) among this process's
// children, read from /proc. WebKit starts them directly, as long as its
// sandbox is off (as here); sandboxed, a web process would run under bwrap
// and not be found.
#pragma once

#include <sys/types.h>

#include <vector>

namespace vx::host {

enum class Helper { Web, Network };

// This process's children of that kind that have not ended (an ended child
// not yet reaped has ended).
std::vector<pid_t> running_helpers(Helper kind);

}  // namespace vx::host
