// C-ECHO: the connection test of the settings tab.
#pragma once

#include "client.h"

namespace vx::dimse {

// Throws Failure (or ul::Error) with the user's message unless the peer
// answered C-ECHO-RSP with status 0x0000.
void echo(const Peer& peer, const Settings& settings);

}  // namespace vx::dimse
