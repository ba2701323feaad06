// The one-time start-up work inside the running event loop.
#pragma once

#include "shell.h"

namespace vx {

void setup(Shell& shell);

}  // namespace vx
