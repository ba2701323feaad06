// Commands that exist only in test builds, for the end-to-end tests of the
// bridge. A release build answers none of them.
#include <cstdint>

#include "args.h"
#include "dispatcher.h"
#include "fatal.h"
#include "runtime.h"

namespace vx {

#ifndef VELUMIX_TEST_HOOKS

bool dispatch_test_command(Shell&, Call&, host::Responder&) { return false; }

#else

namespace {

std::uint32_t fnv1a(const Bytes& data) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : data) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

Bytes pattern(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xff);
  return out;
}

}  // namespace

bool dispatch_test_command(Shell& shell, Call& call, host::Responder& respond) {
  if (!call.command.starts_with("test_")) return false;
  try {
    Args args(call);
    const std::string& name = call.command;
    if (name == "test_json") {
      respond(Answer::json({{"text", "ไทย"}, {"number", 42}, {"list", {1, 2, 3}}}));
    } else if (name == "test_null") {
      respond(Answer::null());
    } else if (name == "test_error") {
      respond(Answer::error("ข้อผิดพลาดทดสอบ"));
    } else if (name == "test_bytes") {
      std::uint64_t size = args.u64("size");
      blocking_pool().spawn([size, respond] { respond(Answer::bytes(pattern(size))); });
    } else if (name == "test_echo") {
      // A raw body in; its size and FNV-1a sum out.
      SharedBytes body = call.body ? call.body : share({});
      respond(Answer::json({{"size", body->size()}, {"sum", fnv1a(*body)}, {"headers", call.headers}}));
    } else if (name == "test_emit") {
      shell.host.emit_all(args.text("event"), call.args.value("payload", Json()));
      respond(Answer::null());
    } else if (name == "test_fatal") {
      blocking_pool().spawn([] { fatal("fatal error requested by a test"); });
    } else {
      respond(Answer::error("Command " + name + " not found"));
    }
  } catch (const ArgError& e) {
    respond(Answer::error(e.what()));
  }
  return true;
}

#endif

}  // namespace vx
