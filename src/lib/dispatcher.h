// The single entry of the program's own commands.
#pragma once

#include "host.h"
#include "shell.h"

namespace vx {

// Matches the name, reads nothing itself, and runs the command where its kind
// says: inline and sync on the event loop, tasks on the blocking pool.
void dispatch(Shell& shell, Call call, host::Responder respond);

}  // namespace vx
