// The declared-character-set decoder on arbitrary bytes: the first byte
// picks the character set and the delimiters, the rest is the value. It
// never fails and always gives valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "character_sets.h"

using namespace vx::dimse;

namespace {

constexpr std::string_view kCharacterSets[] = {
    "",           "ISO_IR 100",      "ISO_IR 166",      "ISO_IR 192",     "GB18030",
    "ISO_IR 13",  "\\ISO 2022 IR 87", "ISO 2022 IR 13\\ISO 2022 IR 87",   "\\ISO 2022 IR 149",
    "ISO 2022 IR 149", "\\ISO 2022 IR 58", "\\ISO 2022 IR 159", "\\ISO 2022 IR 166", "ISO_IR 999",
};

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view character_set = kCharacterSets[data[0] % std::size(kCharacterSets)];
  auto delimiters = static_cast<Delimiters>((data[0] / std::size(kCharacterSets)) % 3);
  std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!valid_utf8(decode_declared_text(raw, character_set, delimiters))) std::abort();
  return 0;
}
