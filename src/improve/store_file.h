// improve.json: the strict reader and the compact writer.
//
// The reader is stricter than general JSON libraries: a member given twice,
// a byte-order mark, a fraction or an exponent in a count all fail the read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records.h"

namespace vx::improve {

// The stored record, or nothing when the text is not a valid improve.json.
std::optional<Stored> parse_stored(std::string_view text);

// One compact JSON object with the members in their fixed order.
std::string serialize_stored(const Stored& stored);

}  // namespace vx::improve
