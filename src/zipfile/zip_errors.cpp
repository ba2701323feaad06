/*
 * Sorts libzip error codes into a few kinds of user text: damaged and unsupported archives keep
 * libzip's wording after a prefix, while I/O and not-found failures replace it with a fixed text.
 */
#include "zip_errors.h"

namespace vx::zipfile {

std::string reader_text(int zip_code, const std::string& libzip_text) {
  switch (zip_code) {
    case ZIP_ER_SEEK:
    case ZIP_ER_READ:
    case ZIP_ER_OPEN:
    case ZIP_ER_EOF:
    case ZIP_ER_TELL:
      return kIoErrorText;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return "invalid Zip archive: " + libzip_text;
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_OPNOTSUPP:
      return "unsupported Zip archive: " + libzip_text;
    // libzip reports an index beyond the last entry as ZIP_ER_INVAL, so that reads as not found.
    case ZIP_ER_NOENT:
    case ZIP_ER_INVAL:
      return kNotFoundText;
    default:
      return libzip_text;
  }
}

std::string reader_text(zip_error_t* error) {
  return reader_text(zip_error_code_zip(error), zip_error_strerror(error));
}

}  // namespace vx::zipfile
