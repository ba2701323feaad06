// The gateway's answer: a 4-byte header, then rows of length-prefixed fields
// (0x05, a big-endian base-128 length, the data) ended by 0x04 and one more
// byte. No column names, no types: callers pick fields by position and content.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx::pacs {

using ByteField = std::span<const std::uint8_t>;
using ByteRow = std::vector<ByteField>;
using TextRow = std::vector<std::string>;

// Rows of fields that point into the answer (no copies); valid while it lives.
// Never fails: a cut answer yields what came before the cut. A row is never empty.
std::vector<ByteRow> split_gateway_rows(std::span<const std::uint8_t> answer);

// TIS-620 as the gateway writes Thai: 0xA1..0xFB become U+0E01..U+0E5B,
// every other byte the code point of the same number. Gives UTF-8.
std::string decode_tis620(ByteField field);

// split_gateway_rows with every field decoded to text.
std::vector<TextRow> decode_gateway_rows(std::span<const std::uint8_t> answer);

}  // namespace vx::pacs
