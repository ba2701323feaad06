// C-STORE of one Part 10 file to the configured node.
#pragma once

#include <cstdint>
#include <span>

#include "client.h"

namespace vx::dimse {

// Where the data set starts after the file meta group, walked element by
// element; Failure with the Part 10 message when there is none.
std::size_t data_set_offset(std::span<const std::uint8_t> file);

// Sends the file; returns when the peer stored it (success or warning).
void send_object(const Peer& peer, std::span<const std::uint8_t> file, const Settings& settings);

}  // namespace vx::dimse
