// The ZIP reader's failures as the texts users see after "เปิดไฟล์ ZIP ไม่ได้: "
// and "อ่านไฟล์ใน ZIP ไม่ได้: ".
#pragma once

#include <zip.h>

#include <string>

namespace vx::zipfile {

inline constexpr const char* kIoErrorText = "i/o error";
inline constexpr const char* kNotFoundText = "specified file not found in archive";

// "i/o error", "invalid Zip archive: <why>", "unsupported Zip archive: <why>" or libzip's own text.
std::string reader_text(int zip_code, const std::string& libzip_text);
std::string reader_text(zip_error_t* error);

}  // namespace vx::zipfile
