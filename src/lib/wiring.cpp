#include "wiring.h"

#include "improve.h"
#include "shell_commands.h"

namespace vx {

void wire_modules(Shell& shell) {
  register_shell_commands(shell);

  // Usage statistics and feedback: one instance for the process, never destroyed.
  improve::ServiceSettings service;
  service.url = shell.config.stats_url;
  auto* statistics = new improve::Statistics(shell.config.version, [service](const Json& body) {
    return improve::post_to_server(service, body);
  });
  shell.statistics.load_at_start = [statistics](const std::filesystem::path& dir, const std::string& version) {
    statistics->load_store(dir, version);
  };
  shell.statistics.mark_clean_exit = [statistics] { statistics->mark_clean_exit(); };
  shell.statistics.count_usage = [statistics](std::string_view key) { statistics->count_usage(key); };
  shell.statistics.count_environment = [statistics] { statistics->count_environment(); };
  improve::register_improve_commands(shell.commands, *statistics, shell.host);
}

}  // namespace vx
