// Windows of patient pairs: building them, placing them across monitors, and
// the commands that open them.
#pragma once

#include <string>

#include "shell.h"

namespace vx {

// Registers new_window, second_window, start_windows, extended_desktop and window_labels.
void register_window_commands(Shell& shell);

// Builds a window of a pair from the configured one (main-thread request).
// Gives an error text, or "" when built. Takes no lock and checks nothing.
std::string create_pair_window(Shell& shell, const std::string& label);

}  // namespace vx
