// The identifier rules the DICOM code applies to values from peers and
// from the page, taken from the shared PACS identifier rules.
#pragma once

#include <string>
#include <string_view>

namespace vx::dimse {

bool valid_uid(std::string_view uid);
// "UID ไม่ถูกต้อง: {}" with the value cut to 70 characters.
std::string uid_refused_text(std::string_view uid);

}  // namespace vx::dimse
