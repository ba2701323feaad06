/*
 * Registers the shell's small commands and reacts to window events and later starts of the
 * program. Opened items pass through a queue: a later start appends them and tells one window, and
 * take_opened empties the queue and grants read access to the paths. A restart spawns the
 * successor first and only then asks the host to exit, with the old process id passed on in the
 * environment.
 */
#include "shell_commands.h"

#include <gio/gio.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "access.h"
#include "window_labels.h"

extern char** environ;

namespace vx {
namespace {

// Resolves the running executable through /proc. Bytes that are not UTF-8 are replaced, because
// the path goes out as JSON text; a failed read gives an empty string.
std::string program_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  std::string text = path.string();
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

}  // namespace

std::string start_again(const std::vector<std::string>& args) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "cannot find the program file: " + ec.message();
  // argv holds bare pointers into these strings, so the list must be complete before the pointers
  // are collected and must outlive the spawn call. With no arguments the program path stands in as
  // argv[0].
  std::vector<std::string> argv_text = args;
  if (argv_text.empty()) argv_text.push_back(exe.string());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The new process waits for this one to end before it claims the single
  // instance, so it never hands itself over to the process that is leaving.
  std::vector<std::string> env_text;
  // An inherited QMX_WAIT_FOR_PID is left out: this process may itself come from a restart, and
  // the new one must see only the id of the process it follows.
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("QMX_WAIT_FOR_PID=")) env_text.emplace_back(*e);
  }
  env_text.push_back("QMX_WAIT_FOR_PID=" + std::to_string(::getpid()));
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data());
  // posix_spawn returns the error number itself, so the text is made from rc and not from errno.
  if (rc != 0) return std::string("cannot start the program again: ") + std::strerror(rc);
  return {};
}

void register_shell_commands(Shell& shell) {
  shell.commands.set("quit_app", [&shell](Call&) {
    shell.host.request_exit(0);
    return Answer::null();
  });
  shell.commands.set("take_opened", [&shell](Call&) {
    std::vector<std::string> items = shell.opened.take();
    // What was handed to the program may be read by the page.
    for (const std::string& item : items) {
      // Links name no file, so only the paths get a read grant.
      if (!item.starts_with("velumix://")) access_grants().grant_read(item);
    }
    return Answer::json(items);
  });
  shell.commands.set("update_start_prompt", [&shell](Call& call) {
    if (call.label != "main") return Answer::json(false);
    // exchange gives the old value: the first call from main finds false and answers true, later
    // ones answer false. The label test above comes first, so another window cannot use up the one
    // true answer.
    return Answer::json(!shell.prompt_asked.exchange(true));
  });
  shell.commands.set("restart_app", [&shell](Call&) {
    // Exit is requested only after a successful spawn; on failure this process keeps running and
    // the page gets the error.
    std::string error = start_again(shell.host.launch_args());
    if (!error.empty()) return Answer::error(error);
    // The new process waits until this one, having closed its pages, has ended.
    shell.host.request_exit(0);
    return Answer::none();
  });
  shell.commands.set("program_file", [](Call&) { return Answer::json(program_path()); });
  shell.commands.set("open_guide", [&shell](Call&) {
    g_app_info_launch_default_for_uri(shell.config.guide_url.c_str(), nullptr, nullptr);
    return Answer::null();
  });
}

void on_second_instance(Shell& shell, const std::vector<std::string>& args, const std::string& cwd) {
  // The first argument is the program name. The size test keeps an empty list from being advanced
  // past its end.
  std::vector<std::string> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  std::vector<std::string> accepted = opened::launch_arguments(rest, cwd);
  // Queued before the event goes out, so a page that answers it with take_opened finds the items.
  // With no window to tell, they stay queued for a later take.
  shell.opened.append(accepted);
  std::string target = shell.target_window();
  if (target.empty()) return;
  shell.host.unminimize(target);
  shell.host.focus(target);
  if (!accepted.empty()) shell.host.emit_to(target, "qmx-opened", nullptr);
}

void on_window_event(Shell& shell, const host::WindowEvent& event) {
  switch (event.type) {
    case host::WindowEvent::Type::Focused:
      shell.set_last_focused(event.label);
      break;
    case host::WindowEvent::Type::Unfocused:
      break;
    case host::WindowEvent::Type::Destroyed: {
      // Per-window state is dropped before the other windows hear the "bye".
      for (const WindowCleanup& cleanup : shell.window_cleanups) cleanup(event.label);
      // The keys in this order: {"from":"app","pair":1,"message":{"type":"bye"}}.
      std::string bye = "{\"from\":\"app\",\"pair\":" + std::to_string(pair_of_label(event.label)) +
                        ",\"message\":{\"type\":\"bye\"}}";
      shell.host.emit_all_text("qmx-link", std::move(bye));
      break;
    }
  }
}

}  // namespace vx
