// Study Root C-FIND on an open association.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "association.h"
#include "dataset.h"

namespace vx::dimse {

// Bounds on one query's answers, so a misbehaving peer cannot exhaust memory.
constexpr std::size_t MAX_FIND_RESULTS = 20000;
constexpr std::uint64_t MAX_FIND_BYTES = 64ull << 20;

// One C-FIND-RQ and its responses; the identifiers of the pending
// responses in arrival order. Throws Failure or ul::Error; the caller
// releases the association after success and closes it after a failure.
std::vector<Identifier> find_study_root(ul::Association& association, std::uint16_t message_id,
                                        const std::string& level, const std::vector<Key>& keys);

}  // namespace vx::dimse
