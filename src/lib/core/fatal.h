// Fatal errors: a broken internal expectation ends the whole process at once.
//
// The hook installed by the statistics store records the error's place first;
// then the report goes to the error stream and the process ends with code 7,
// without unwinding, without exit handlers and without answering any command.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace vx {

constexpr int kFatalExitCode = 7;

struct FatalPlace {
  std::string file;  // base name only
  unsigned line = 0;
  unsigned column = 0;
};

// Runs before the report. It must never wait on a lock that the failing
// thread may hold: try the lock, skip when busy.
using FatalHook = std::function<void(const FatalPlace& place, std::string_view message)>;

// Installs a hook; the previous one is given back so the new one can chain to it.
FatalHook set_fatal_hook(FatalHook hook);

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// Turns std::terminate (an exception escaping a thread) into a fatal error.
void install_terminate_handler();

// Checks an internal expectation.
inline void expect(bool condition, std::string_view message,
                   std::source_location where = std::source_location::current()) {
  if (!condition) fatal(message, where);
}

}  // namespace vx
