#include "wiring.h"

#include "shell_commands.h"

namespace vx {

void wire_modules(Shell& shell) {
  register_shell_commands(shell);
}

}  // namespace vx
