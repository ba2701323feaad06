#include "wiring.h"

#include "shell_commands.h"
#include "windows.h"

namespace vx {

void wire_modules(Shell& shell) {
  register_shell_commands(shell);
  register_window_commands(shell);
}

}  // namespace vx
