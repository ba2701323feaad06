#include "wiring.h"

#include <cstdlib>

#include "shell_commands.h"
#include "update.h"
#include "windows.h"

namespace vx {
namespace {

void wire_update(Shell& shell) {
  update::Settings settings;
  settings.endpoints = shell.config.updater.endpoints;
  settings.pubkey = shell.config.updater.pubkey;
  settings.current_version = shell.config.version;
#ifdef VELUMIX_TEST_HOOKS
  // Test builds can point the updater at a local endpoint with a test key.
  if (const char* endpoint = std::getenv("QMX_TEST_UPDATE_ENDPOINT")) settings.endpoints = {endpoint};
  if (const char* pubkey = std::getenv("QMX_TEST_UPDATE_PUBKEY")) settings.pubkey = pubkey;
#endif
  update::Handover handover;
  handover.mark_clean_exit = [&shell] { shell.mark_clean_exit(); };
  update::register_update_commands(shell.commands, std::move(settings), std::move(handover));
}

}  // namespace

void wire_modules(Shell& shell) {
  register_shell_commands(shell);
  register_window_commands(shell);
  wire_update(shell);
}

}  // namespace vx
