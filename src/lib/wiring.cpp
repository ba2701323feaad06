#include "wiring.h"

#include "shell_commands.h"
#include "update.h"

namespace vx {

void wire_modules(Shell& shell) {
  register_shell_commands(shell);

  update::Settings update_settings;
  update_settings.endpoints = shell.config.updater.endpoints;
  update_settings.pubkey = shell.config.updater.pubkey;
  update_settings.current_version = shell.config.version;
  update::Handover handover;
  handover.mark_clean_exit = [&shell] { shell.mark_clean_exit(); };
  update::register_update_commands(shell.commands, std::move(update_settings), std::move(handover));
}

}  // namespace vx
