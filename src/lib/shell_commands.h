// The shell's small commands and its reactions to window events and later starts.
#pragma once

#include "host.h"
#include "shell.h"

namespace vx {

void register_shell_commands(Shell& shell);

// A later start of the program handed over its arguments and working directory.
void on_second_instance(Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

void on_window_event(Shell& shell, const host::WindowEvent& event);

// Starts this program again with the same arguments; the new process waits
// until this one has gone. Returns an error text when it cannot be started.
std::string start_again(const std::vector<std::string>& args);

}  // namespace vx
