#include "setup.h"

#include <system_error>

namespace vx {

void setup(Shell& shell) {
  // Statistics: load improve.json, count an unclean previous exit, set running.
  std::filesystem::path data_dir = shell.host.app_data_dir();
  if (!data_dir.empty() && shell.statistics.load_at_start) {
    shell.statistics.load_at_start(data_dir, shell.config.version);
  }

  shell.host.turn_off_accelerator_keys("main");

  // Files and links named on the command line wait for the page.
  std::error_code ec;
  std::filesystem::path base = std::filesystem::current_path(ec);
  if (ec) base.clear();
  const auto& args = shell.host.launch_args();
  std::vector<std::string> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  shell.opened.append(opened::launch_arguments(rest, base));
}

}  // namespace vx
