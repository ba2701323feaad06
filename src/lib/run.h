// The native start-up: assembles the host with everything the program
// registers in it and runs the event loop. Never returns.
#pragma once

namespace vx {

[[noreturn]] void run(int argc, char** argv);

}  // namespace vx
