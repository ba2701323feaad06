// Telling the UIDs in gateway rows apart: instance UIDs (studies, series,
// images) against standard UIDs (classes and syntaxes under the DICOM root).
#pragma once

#include <string_view>

namespace vx::pacs {

// Begins with "1.2.840.10008." and every group after that has at most 5 characters.
bool is_standard_uid(std::string_view value);

// Passes the UID rule, has at least four dots (five groups) and is not a standard UID.
bool is_instance_like_uid(std::string_view value);

}  // namespace vx::pacs
