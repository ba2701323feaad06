// Connects the native modules to the shell: their commands, the statistics
// hooks and the per-window clean-ups. The only file that knows them all.
#pragma once

#include "shell.h"

namespace vx {

void wire_modules(Shell& shell);

}  // namespace vx
