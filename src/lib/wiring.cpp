#include "wiring.h"

#include "shell_commands.h"

#ifdef VELUMIX_WITH_DIMSE
#include "dimse_commands.h"
#endif

namespace vx {
namespace {

#ifdef VELUMIX_WITH_DIMSE
void wire_dimse(Shell& shell) {
  // Lives as long as the process: commands on pool threads refer to it.
  auto* settings = new dimse::Settings();
  if (!shell.config.implementation_uid.empty()) settings->implementation_uid = shell.config.implementation_uid;
  shell.commands.set("dimse_echo", [settings](Call& call) { return dimse::dimse_echo(call, *settings); });
  shell.commands.set("dimse_studies", [settings](Call& call) { return dimse::dimse_studies(call, *settings); });
  shell.commands.set("dimse_series", [settings](Call& call) { return dimse::dimse_series(call, *settings); });
  shell.commands.set("dimse_send", [settings](Call& call) { return dimse::dimse_send(call, *settings); });
}
#endif

}  // namespace

void wire_modules(Shell& shell) {
  register_shell_commands(shell);
#ifdef VELUMIX_WITH_DIMSE
  wire_dimse(shell);
#endif
}

}  // namespace vx
