// Commands that exist only in test builds, for the end-to-end tests of the
// bridge. A release build answers none of them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "args.h"
#include "dispatcher.h"
#include "fatal.h"
#include "runtime.h"

namespace vx {

#ifndef VELUMIX_TEST_HOOKS

bool dispatch_test_command(Shell&, Call&, host::Responder&) { return false; }

#else

namespace {

// FNV-1a over the bytes, eight at a time from one load; the bridge tests
// compare it with the page's own sum.
std::uint32_t fnv1a(std::span<const std::uint8_t> data) {
  constexpr std::uint32_t kPrime = 16777619u;
  std::uint32_t h = 2166136261u;
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    for (int k = 0; k < 8; ++k, word >>= 8) h = (h ^ static_cast<std::uint8_t>(word)) * kPrime;
  }
  for (; n > 0; --n, ++p) h = (h ^ *p) * kPrime;
  return h;
}

// The test pattern byte i is (7i + 3) mod 256: it repeats every 256 bytes,
// so one period is written and then doubled by block copies.
Bytes pattern(std::size_t size) {
  Bytes out(size);
  std::size_t filled = std::min<std::size_t>(size, 256);
  for (std::size_t i = 0; i < filled; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xff);
  while (filled < size) {
    std::size_t n = std::min(filled, size - filled);
    std::memcpy(out.data() + filled, out.data(), n);
    filled += n;
  }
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
      respond(Answer::json({{"size", call.body.size()}, {"sum", fnv1a(call.body.bytes())}, {"headers", call.headers}}));
    } else if (name == "test_sink") {
      // A raw body in; only its size out (the bridge benchmark).
      respond(Answer::json({{"size", call.body.size()}}));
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
