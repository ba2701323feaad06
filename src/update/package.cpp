/*
 * Takes the installer out of an update package held in memory. Bytes that do not start like a ZIP
 * archive are handed on unchanged; otherwise installer_of finds the archive's single listed file,
 * checks its declared size against the limit and unpacks it with libzip. On failure `error` is set
 * and the bytes stay empty.
 */
#include "package.h"

#include <zip.h>

#include <cstring>
#include <memory>

#include "installer.h"

namespace vx::update {
namespace {

bool is_zip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "PK\x03\x04", 4) == 0;
}

// Only the last segment is tested for a leading dot: "a/.b" is skipped, ".a/b" counts. The test
// for a trailing slash ensures that a character follows the last one.
bool is_listed_file(const std::string& name) {
  if (name.empty() || name.back() == '/' || name.starts_with("__MACOSX/")) return false;
  std::size_t slash = name.rfind('/');
  return name[slash == std::string::npos ? 0 : slash + 1] != '.';
}

}  // namespace

Installer installer_of(std::vector<std::uint8_t> package, const std::string& file_name, std::uint64_t max_bytes) {
  Installer out;
  if (!is_zip(package)) {
    out.bytes = std::move(package);
    out.file_name = file_name;
    return out;
  }
  const std::string failed = "the installer could not be taken out of the update package: ";
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer in our hands: libzip reads straight from `package`, which must stay
  // unchanged while the archive is open.
  zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!zip) {
    out.error = failed + zip_error_strerror(&error);
    // An opened archive owns its source, so it is freed by hand only when opening failed.
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return out;
  }
  zip_error_fini(&error);
  // Closes the archive on each return below, without writing anything back.
  std::unique_ptr<zip_t, decltype(&zip_discard)> closer(zip, &zip_discard);
  zip_int64_t found = -1;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (!name || !is_listed_file(name)) continue;
    if (found >= 0) {
      out.error = failed + "it holds more than one file";
      return out;
    }
    found = i;
  }
  zip_stat_t st;
  if (found < 0 || zip_stat_index(zip, static_cast<zip_uint64_t>(found), 0, &st) != 0) {
    out.error = failed + "it holds no file";
    return out;
  }
  // Tested before the buffer is allocated, so the declared size cannot ask for more than the limit
  // allows.
  if (!(st.valid & ZIP_STAT_SIZE) || st.size > max_bytes) {
    out.error = failed + "the installer is larger than the limit of " + std::to_string(max_bytes) + " bytes";
    return out;
  }
  zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(found), 0);
  if (!file) {
    out.error = failed + zip_strerror(zip);
    return out;
  }
  // Read to the end (the CRC is checked there), never past the declared size.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.size) + 1);
  std::size_t used = 0;
  zip_int64_t n = 0;
  // The buffer has one spare byte. For a declared size of 100, a read that fills byte 101 shows
  // the file is longer, while a result of 0 after 100 bytes confirms its end.
  while (used < bytes.size() && (n = zip_fread(file, bytes.data() + used, bytes.size() - used)) > 0) {
    used += static_cast<std::size_t>(n);
  }
  // Fetched before zip_fclose, which frees the file and its error text.
  std::string why = n < 0 ? zip_file_strerror(file) : "";
  zip_fclose(file);
  if (n < 0 || used != st.size) {
    out.error = failed + (why.empty() ? "the installer's size does not match" : why);
    return out;
  }
  bytes.resize(used);
  out.bytes = std::move(bytes);
  // Drops folders from the entry's name: "x/app.run" becomes "app.run". st.name belongs to the
  // archive, which is still open here.
  out.file_name = installer_file_name(st.name);
  return out;
}

}  // namespace vx::update
