// Text values of a data set that declares its Specific Character Set,
// decoded to UTF-8: single-byte sets, UTF-8, GB18030 and GBK as they are,
// and ISO 2022 code extensions by their escape sequences (G0 and G1
// switched per designation, back to the first value's sets at every
// delimiter), as Japanese, Korean and Chinese archives write them.
#pragma once

#include <string>
#include <string_view>

namespace vx::dimse {

// Which characters end a run of designated sets inside a value (besides
// line and tab controls, which always do).
enum class Delimiters {
  Values,      // "\" between values (LO, SH, CS and the rest)
  PersonName,  // "\", and "^" and "=" between components and groups (PN)
  None,        // free text, where "\" is a character (LT, ST, UT)
};

// Decodes the raw bytes of one element under the declared Specific
// Character Set (its whole text, values joined by "\"). Never fails: bytes
// that the declared sets cannot read become U+FFFD, and upper-half bytes
// with no set designated for them are read as Latin-1.
std::string decode_declared_text(std::string_view raw, std::string_view character_set, Delimiters delimiters);

}  // namespace vx::dimse
