// The DIMSE command-set parser on arbitrary bytes: it may refuse them
// (Failure), never crash; a parsed command set gives its status text.
#include <cstdint>

#include "command.h"
#include "failure.h"

using namespace vx::dimse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    CommandSet c = parse_command_set(std::span<const std::uint8_t>(data, size));
    (void)status_text(c);
  } catch (const Failure&) {
  }
  return 0;
}
