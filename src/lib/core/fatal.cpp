/*
 * Ends the process on a broken internal expectation. The first call to get in runs a copy of the
 * installed hook, writes one report to standard error and leaves through _exit. The terminate
 * handler feeds the same path, turning the active exception into the message. The hook slot is
 * shared between threads behind one mutex.
 */
#include "fatal.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

namespace vx {
namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

FatalHook& hook_slot() {
  // Allocated once and never deleted, so a fatal error during static destruction still finds a
  // valid hook.
  static FatalHook* hook = new FatalHook();
  return *hook;
}

std::string base_name(const char* path) {
  std::string p = path ? path : "";
  auto slash = p.find_last_of("/\\");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string thread_name() {
  char name[32] = {0};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == 0) return "<unnamed>";
  return name;
}

}  // namespace

FatalHook set_fatal_hook(FatalHook hook) {
  std::lock_guard lock(hook_mutex());
  FatalHook previous = std::move(hook_slot());
  hook_slot() = std::move(hook);
  return previous;
}

void fatal(std::string_view message, std::source_location where) {
  // A fatal error inside the hook itself must not loop.
  static std::atomic<bool> entered{false};
  if (!entered.exchange(true)) {
    FatalPlace place{base_name(where.file_name()), where.line(), where.column()};
    FatalHook hook;
    // Waiting here could hang the dying process. With the mutex busy the hook stays empty and the
    // report is still written; the copy lets the hook run with the mutex free.
    if (hook_mutex().try_lock()) {
      hook = hook_slot();
      hook_mutex().unlock();
    }
    if (hook) hook(place, message);
    std::string report = "thread '" + thread_name() + "' panicked at " + place.file + ":" +
                         std::to_string(place.line) + ":" + std::to_string(place.column) + ":\n" +
                         std::string(message) + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, report.data(), report.size());
    (void)ignored;
  }
  ::_exit(kFatalExitCode);
}

void install_terminate_handler() {
  std::set_terminate([] {
    std::string message = "terminate called";
    // Null when terminate was called with no exception in flight; the general message then stands.
    if (auto e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        message = std::string("uncaught exception: ") + ex.what();
      } catch (...) {
        message = "uncaught exception";
      }
    }
    fatal(message);
  });
}

}  // namespace vx
