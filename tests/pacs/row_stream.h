// Writes the gateway's row stream, for tests: the inverse of the splitter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "answer.h"

namespace vx::pacs::testing {

// A field's length as the gateway writes it: big-endian base 128.
inline Bytes base128(std::uint64_t length) {
  Bytes groups{static_cast<std::uint8_t>(length & 0x7F)};
  for (length >>= 7; length; length >>= 7) groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (length & 0x7F)));
  return groups;
}

// UTF-8 text to TIS-620 (the Thai block and code points up to U+00FF only).
inline std::string tis620(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<std::uint8_t>(utf8[i]);
    char32_t c;
    if (lead < 0x80) {
      c = lead;
      i += 1;
    } else if ((lead >> 5) == 0x6) {
      c = ((lead & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      i += 2;
    } else {
      c = ((lead & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      i += 3;
    }
    out += static_cast<char>(c >= 0x0E01 && c <= 0x0E5B ? c - 0x0D60 : c);
  }
  return out;
}

// Header, then each row's fields and a row end (0x04 0x00).
inline Bytes row_stream(const std::vector<std::vector<std::string>>& rows) {
  Bytes out{'E', 'V', 'S', 1};
  for (const auto& row : rows) {
    for (const std::string& field : row) {
      out.push_back(0x05);
      Bytes length = base128(field.size());
      out.insert(out.end(), length.begin(), length.end());
      out.insert(out.end(), field.begin(), field.end());
    }
    out.push_back(0x04);
    out.push_back(0x00);
  }
  return out;
}

}  // namespace vx::pacs::testing
