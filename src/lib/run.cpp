#include "run.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "dispatcher.h"
#include "fatal.h"
#include "host.h"
#include "setup.h"
#include "shell.h"
#include "shell_commands.h"
#include "wiring.h"

namespace vx {
namespace {

// Variables that would inject web-view arguments or open an inspector.
constexpr const char* kRemovedVariables[] = {
    "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
    "WEBKIT_INSPECTOR_SERVER",
    "WEBKIT_INSPECTOR_HTTP_SERVER",
};

constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

config::AppConfig build_config_on_big_stack() {
  struct Job {
    std::optional<config::AppConfig> result;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        static_cast<Job*>(data)->result = config::build_app_config();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("could not start the configuration thread");
  pthread_join(thread, nullptr);
  expect(job.result.has_value(), "the configuration was not built");
  return std::move(*job.result);
}

// Whether a process has ended. One that has ended but that nobody has reaped
// yet (its parent is gone and the system reaps at leisure) counts as ended
// once all its threads are gone: it then holds no file and no bus name.
bool has_ended(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream stat(dir + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return true;
  char state = text[close + 2];
  if (state != 'Z' && state != 'X') return false;
  std::error_code ec;
  auto tasks = std::filesystem::directory_iterator(dir + "/task", ec);
  return ec || std::distance(tasks, std::filesystem::directory_iterator()) <= 1;
}

// After a restart or an update, wait until the previous process has gone.
void wait_for_previous_process() {
  const char* text = std::getenv("QMX_WAIT_FOR_PID");
  if (!text) return;
  pid_t pid = static_cast<pid_t>(std::atol(text));
  unsetenv("QMX_WAIT_FOR_PID");
  for (int i = 0; pid > 0 && i < 200; ++i) {
    if (has_ended(pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

void run(int argc, char** argv) {
  for (const char* name : kRemovedVariables) {
    if (unsetenv(name) != 0) fatal(std::string("could not remove ") + name + " from the environment");
  }
  install_terminate_handler();
  wait_for_previous_process();

  std::vector<std::string> args(argv, argv + argc);
  config::AppConfig config = build_config_on_big_stack();
  std::unique_ptr<host::Host> host = host::create_host(config, args);
  // Lives until the process ends; commands on pool threads refer to it.
  auto* shell = new Shell(*host, config);
  wire_modules(*shell);

  host::Handlers handlers;
  handlers.invoke = [shell](Call call, host::Responder respond) { dispatch(*shell, std::move(call), std::move(respond)); };
  handlers.window_event = [shell](const host::WindowEvent& event) { on_window_event(*shell, event); };
  handlers.second_instance = [shell](std::vector<std::string> a, std::string cwd) { on_second_instance(*shell, a, cwd); };
  handlers.setup = [shell] { setup(*shell); };
  handlers.exit = [shell] { shell->mark_clean_exit(); };

  int code = host->run(std::move(handlers));
  std::fflush(nullptr);
  // No static destructors: pool threads may still be running.
  ::_exit(code);
}

}  // namespace vx
