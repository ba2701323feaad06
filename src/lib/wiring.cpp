#include "wiring.h"

#include "shell_commands.h"

#ifdef VELUMIX_WITH_DIMSE
#include <chrono>
#include <future>
#include <thread>

#include "dimse_module.h"
#endif

namespace vx {
namespace {

#ifdef VELUMIX_WITH_DIMSE
// Whether a window exists, from any thread: the host answers on the event
// loop, so other threads ask it there and wait (briefly, in case the loop
// has already ended).
dimse::WindowExists window_exists_from_any_thread(Shell& shell) {
  const std::thread::id loop_thread = std::this_thread::get_id();
  return [&shell, loop_thread](const std::string& label) {
    if (std::this_thread::get_id() == loop_thread) return shell.host.has_window(label);
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> exists = answer->get_future();
    shell.host.post([&shell, answer, label] { answer->set_value(shell.host.has_window(label)); });
    if (exists.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
    return exists.get();
  };
}

void wire_dimse(Shell& shell) {
  dimse::Settings settings;
  if (!shell.config.implementation_uid.empty()) settings.implementation_uid = shell.config.implementation_uid;
  dimse::HostHooks hooks;
  hooks.window_exists = window_exists_from_any_thread(shell);
  hooks.post = [&shell](std::function<void()> fn) { shell.host.post(std::move(fn)); };
  hooks.events = &shell.host;
  // Lives as long as the process: commands on pool threads and receiver threads refer to it.
  auto* module = new dimse::Module(std::move(settings), std::move(hooks));
  shell.commands.set("dimse_echo", [module](Call& call) { return module->echo(call); });
  shell.commands.set("dimse_studies", [module](Call& call) { return module->studies(call); });
  shell.commands.set("dimse_series", [module](Call& call) { return module->series(call); });
  shell.commands.set("dimse_send", [module](Call& call) { return module->send(call); });
  shell.commands.set("dimse_image", [module](Call& call) { return module->image(call); });
  shell.commands.set("dimse_listen", [module](Call& call) { return module->listen(call); });
  shell.commands.set("dimse_received", [module](Call& call) { return module->received(call); });
  shell.commands.set("dimse_forget", [module](Call& call) { return module->forget(call); });
  shell.commands.set("dimse_take_received", [module](Call& call) { return module->take_received(call); });
  shell.window_cleanups.push_back([module](const std::string& label) { module->window_destroyed(label); });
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
