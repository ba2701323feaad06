// Percent-encoding of form values for the gateway's request bodies.
#pragma once

#include <string>
#include <string_view>

namespace vx::pacs {

// Every UTF-8 byte except ASCII letters, digits and "-._~/" becomes "%XX"
// (upper-case hex). A space is %20, never "+"; the slash stays as it is.
std::string form_encode(std::string_view text);

}  // namespace vx::pacs
