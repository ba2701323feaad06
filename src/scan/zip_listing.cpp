#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <string_view>

#include "local_headers.h"
#include "scan_parts.h"

namespace vx::scan {
namespace {

// Folder entries, macOS resource forks, hidden files and DICOMDIR are not worth reading.
bool is_listed_member(std::string_view name) {
  if (name.ends_with('/') || name.ends_with('\\')) return false;
  if (name.size() >= 9 && name.starts_with("__MACOSX/")) return false;
  auto slash = name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (!base.empty() && base.front() == '.') return false;
  return !(base.size() == 8 && strncasecmp(base.data(), "DICOMDIR", 8) == 0);
}

struct OpenedZip {
  zip_t* zip = nullptr;
  int fd = -1;  // our own descriptor of the file, for the local header checks
  ~OpenedZip() {
    if (zip) zip_discard(zip);
    if (fd >= 0) ::close(fd);
  }
};

void open_zip(int zip_fd, OpenedZip& out) {
  int fd = ::fcntl(zip_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  out.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  int error = 0;
  out.zip = zip_fdopen(fd, ZIP_RDONLY, &error);
  if (!out.zip) ::close(fd);  // on success the archive owns the descriptor
}

}  // namespace

std::vector<std::string> list_zip_entries(int fd, const std::string& zip_path, std::size_t limit) {
  std::vector<std::string> members;
  if (limit == 0) return members;
  OpenedZip opened;
  open_zip(fd, opened);
  zip_t* zip = opened.zip;
  if (!zip || opened.fd < 0) return members;
  const std::string prefix = path_text(zip_path) + "::zip::";
  zip_int64_t count = zip_get_num_entries(zip, 0);
  const auto offsets = zipfile::local_header_offsets(opened.fd);
  for (zip_int64_t i = 0; i < count && members.size() < limit; ++i) {
    // A member whose local header is bad is left out: its signature is
    // checked here, and opening the raw data (no password, no
    // decompression) reads the rest of it.
    if (!zipfile::member_header_intact(opened.fd, offsets, static_cast<std::uint64_t>(i),
                                       static_cast<std::uint64_t>(count))) {
      continue;
    }
    zip_file_t* raw = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENCRYPTED);
    if (!raw) {
      zip_error_clear(zip);
      continue;
    }
    zip_fclose(raw);
    const char* stored = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    if (!stored) continue;
    std::string_view name(stored);
    if (!is_listed_member(name)) continue;
    auto slash = name.rfind('/');
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    members.push_back(prefix + std::to_string(i) + "::zip::" + std::string(base));
  }
  return members;
}

}  // namespace vx::scan
